// What a screen or sub-screen tells its caller when it returns: whether the
// caller's own picture is still on the screen or must be drawn again. The
// main menu, the managers and every screen that calls another speak it.
#pragma once

namespace ktal {

enum ScreenResult : int {
  kScreenChanged = 0,  // the callee drew over the caller: draw again
  kScreenIntact = 1,   // the caller's picture is as it left it
};

}  // namespace ktal
