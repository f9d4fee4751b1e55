// Not compiled: proves that the include check notices portable code reaching into the Win32 backend.
#include <string>

#include "ui/win32/peer.h"
