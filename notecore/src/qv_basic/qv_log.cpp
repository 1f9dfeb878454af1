// The note engine's own log helpers sit here; the engine logs through the
// stroke library's logging unit.
#include "tools/ulog.h"
