#pragma once

namespace quarle::shell {

// Events of the event loop that services receive, in registration order.
enum class RunEvent {
  Ready,  // the loop has started; delivered once
  Exit,   // the loop is ending; delivered once, last
};

// Exit code of an end that is followed by a relaunch.
inline constexpr int kRelaunchExitCode = 2147483647;

}  // namespace quarle::shell
