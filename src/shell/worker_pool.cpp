#include "shell/worker_pool.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarle::shell {

// Shared by the pool and its threads, so a thread still running a task after shutdown never
// touches freed memory. Threads are detached; the counts tell who is left.
struct WorkerPool::State {
  std::mutex mutex;
  std::condition_variable ready;  // a task was queued, or the pool is stopping
  std::condition_variable ended;  // a thread has left
  std::deque<std::function<void()>> queue;
  bool draining = false;  // run what is queued, then stop
  bool closed = false;    // start nothing more
  unsigned threads = 0;   // threads that have not left yet
  unsigned idle = 0;      // threads not running a task (starting, or waiting for work)
  unsigned core = 1;
  unsigned max = 1;
  std::chrono::milliseconds linger{0};
};

WorkerPool::WorkerPool(unsigned core_threads, unsigned max_threads,
                       std::chrono::milliseconds linger)
    : state_(std::make_shared<State>()) {
  state_->core = std::max(1U, core_threads);
  state_->max = std::max(state_->core, max_threads);
  state_->linger = linger;
  std::lock_guard lock(state_->mutex);
  for (unsigned i = 0; i < state_->core; ++i) start_thread(state_);
}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(state_->mutex);
  if (state_->closed) return;
  state_->draining = true;
  state_->ready.notify_all();
  state_->ended.wait(lock, [&] { return state_->threads == 0; });
}

// Called with the state's lock held.
void WorkerPool::start_thread(const std::shared_ptr<State>& state) {
  try {
    std::thread([state] { work(state); }).detach();
    ++state->threads;
    ++state->idle;
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch)
    // No thread to be had now: the queued work waits for one that is.
  }
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    // A dropped task is destroyed with the parameter, after the lock is released.
    if (state_->closed) return;
    state_->queue.push_back(std::move(task));
    if (state_->queue.size() > state_->idle && state_->threads < state_->max) {
      start_thread(state_);
    }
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
  return all_ended;
}

unsigned WorkerPool::threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

void WorkerPool::work(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    const bool woken = state->ready.wait_for(lock, state->linger, [&] {
      return state->closed || state->draining || !state->queue.empty();
    });
    const bool spare = !woken && state->threads > state->core;
    if (state->closed || (state->draining && state->queue.empty()) || spare) {
      --state->idle;
      --state->threads;
      state->ended.notify_all();
      return;
    }
    if (state->queue.empty()) continue;
    std::function<void()> task = std::move(state->queue.front());
    state->queue.pop_front();
    --state->idle;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "uncaught exception in background task: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "uncaught exception in background task\n");
    }
    // The task's captures go before the thread waits again.
    task = nullptr;
    lock.lock();
    ++state->idle;
  }
}

}  // namespace quarle::shell
