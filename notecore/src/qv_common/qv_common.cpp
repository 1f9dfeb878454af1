#include "qv_common/qv_common.h"

#include "qv_basic/qv_utility.h"

QvCommon::~QvCommon() { free_cimage(MAINLAYERCIMAGE); }
