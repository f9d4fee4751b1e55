// Not compiled: proves that the include check notices portable code reaching into the Qt backend.
#include <string>

#include "ui/qt/qt_peer.h"
