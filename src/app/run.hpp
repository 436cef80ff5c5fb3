#pragma once

namespace quarle::app {

// The program's entry: assembles the application and runs it on the calling (main) thread.
// Does not return; the process ends from inside the event loop.
[[noreturn]] void run();

}  // namespace quarle::app
