#pragma once

#include <functional>

namespace quarle::shell {

// Records the calling thread as the main thread; called once, first thing at start-up.
void mark_main_thread();
bool on_main_thread();
// Aborts with a message when called off the main thread (a programming error).
void assert_main_thread(const char* where);

// Runs `work` on the main thread from the GLib main context, from any thread, never inline.
// Once the exit sequence has begun, `work` is dropped without running.
void post_to_main(std::function<void()> work);

// The exit sequence: nothing posted from now on runs.
void stop_posting_to_main();

}  // namespace quarle::shell
