// Not compiled: proves that the include check notices an OS header in portable code.
#include <unistd.h>
#include <string>
