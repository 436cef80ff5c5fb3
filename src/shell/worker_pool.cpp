#include "shell/worker_pool.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>

namespace quarle::shell {

// Shared by the pool and its threads, so a thread still running a task after shutdown never
// touches freed memory.
struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable ready;  // a task was queued, or the pool is stopping
  std::condition_variable ended;  // a thread has left
  std::deque<std::function<void()>> queue;
  bool draining = false;  // run what is queued, then stop
  bool closed = false;    // start nothing more
  unsigned threads = 0;   // threads that have not left yet
};

WorkerPool::WorkerPool(unsigned threads) : state_(std::make_shared<State>()) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    {
      std::lock_guard lock(state_->mutex);
      ++state_->threads;
    }
    threads_.emplace_back([state = state_] { work(state); });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->draining = true;
  }
  state_->ready.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    // A dropped task is destroyed with the parameter, after the lock is released.
    if (state_->closed) return;
    state_->queue.push_back(std::move(task));
  }
  state_->ready.notify_one();
}

bool WorkerPool::shutdown(std::chrono::milliseconds grace) {
  std::deque<std::function<void()>> dropped;
  bool all_ended = false;
  {
    std::unique_lock lock(state_->mutex);
    state_->closed = true;
    dropped.swap(state_->queue);
    state_->ready.notify_all();
    all_ended = state_->ended.wait_for(lock, grace, [&] { return state_->threads == 0; });
  }
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    if (all_ended) {
      t.join();
    } else {
      t.detach();
    }
  }
  return all_ended;
}

void WorkerPool::work(const std::shared_ptr<State>& state) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(state->mutex);
      state->ready.wait(lock,
                        [&] { return state->closed || state->draining || !state->queue.empty(); });
      if (state->closed || state->queue.empty()) {
        --state->threads;
        state->ended.notify_all();
        return;
      }
      task = std::move(state->queue.front());
      state->queue.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "uncaught exception in background task: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "uncaught exception in background task\n");
    }
    // The task's captures go before the thread waits again.
    task = nullptr;
  }
}

}  // namespace quarle::shell
