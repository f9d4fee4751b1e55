// Not compiled: proves that the include check notices storage reaching up into the widget layer.
#include <string>

#include "ui/memo.h"
