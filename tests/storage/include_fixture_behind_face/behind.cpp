// Not compiled: proves that the check of storage's face notices a layer above reaching behind it.
#include "storage/memo_data_file.h"
#include "storage/recovery_journal.h"
