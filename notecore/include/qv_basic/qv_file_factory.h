// The engine's basic services in one include: constants and shared records,
// the note-file container and durable file I/O, and the utilities.
#pragma once

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
