// Not compiled: proves that storage_includes.cmake notices an OS header in portable code.
#include <string>
#include <unistd.h>
