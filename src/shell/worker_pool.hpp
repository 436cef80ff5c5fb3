#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quarle::shell {

// A fixed set of threads running background tasks in submission order. Tasks never touch GTK:
// what must reach a window is posted to the main thread. Tasks hold what they use by shared
// ownership, so a task may outlive the pool.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Finishes the queued tasks, then joins; after shutdown() it only lets go.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; after shutdown() the task is dropped without running.
  void submit(std::function<void()> task);

  // Ends the pool without waiting on work that may not end: no queued or later task starts,
  // and running tasks get up to `grace` to finish. Threads still busy then are left to end on
  // their own. True when every thread has ended.
  bool shutdown(std::chrono::milliseconds grace);

 private:
  struct State;
  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
};

}  // namespace quarle::shell
