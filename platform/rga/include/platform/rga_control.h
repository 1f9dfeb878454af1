// Test control of the RGA stand-in.
#pragma once

namespace platform {

// Makes every following blit fail with this result (0 lets blits through).
void rgaSetFailure(int result);
// Blits done so far.
int rgaBlitCount();

}  // namespace platform
