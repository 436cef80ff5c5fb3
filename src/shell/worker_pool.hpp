#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quarle::shell {

// Threads running background tasks in submission order. Tasks never touch GTK: what must reach a
// window is posted to the main thread. Tasks hold what they use by shared ownership, so a task may
// outlive the pool.
//
// The pool keeps `core_threads` threads and grows up to `max_threads` while every thread is busy,
// so that tasks that block for long (a download, a launcher being watched, a command waiting for
// a dialog) never hold up the others; a spare thread ends after `linger` without work.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned core_threads, unsigned max_threads = 0,
                      std::chrono::milliseconds linger = std::chrono::seconds(10));
  // Finishes the queued tasks, then waits for every thread; after shutdown() it only lets go.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; after shutdown() the task is dropped without running.
  void submit(std::function<void()> task);

  // Ends the pool without waiting on work that may not end: no queued or later task starts,
  // and running tasks get up to `grace` to finish. Threads still busy then are left to end on
  // their own. True when every thread has ended.
  bool shutdown(std::chrono::milliseconds grace);

  // Threads that have not ended yet.
  unsigned threads() const;

 private:
  struct State;
  static void start_thread(const std::shared_ptr<State>& state);
  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace quarle::shell
