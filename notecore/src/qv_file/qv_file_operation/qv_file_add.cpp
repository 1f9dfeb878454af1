#include "qv_file/qv_file_operation/qv_file_add.h"
