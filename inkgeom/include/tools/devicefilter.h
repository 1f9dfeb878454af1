// Which input devices the probe keeps, by their names.
#pragma once

// True when the device named `name` may be the pen digitiser: the name
// contains "Wacom" or "i2c" and none of "key", "gsensor", "rockchip"
// (case-sensitive). A null name is refused.
bool isAcceptedInputDeviceName(const char* name);
