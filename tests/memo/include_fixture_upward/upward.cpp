// Not compiled: proves that the include check notices memo/ reaching up into storage.
#include <string>

#include "storage/memo_file.h"
