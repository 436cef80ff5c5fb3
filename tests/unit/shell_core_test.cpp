/*
 * Tests small shell pieces: invoke keys, the resource table, the relaunch target, running work on
 * a thread with a given stack, and the worker pool. Destroying a pool must run every queued task.
 * After shutdown, however, no further task may start, and a task still running may outlive the
 * pool.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/invoke_key.hpp"
#include "shell/relaunch.hpp"
#include "shell/resource_table.hpp"
#include "shell/stack_thread.hpp"
#include "shell/worker_pool.hpp"

namespace quarle::shell {
namespace {

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> seen;
  // Fifty keys must all differ; any repeat would shrink the set below 50.
  for (int i = 0; i < 50; ++i) {
    const auto key = make_invoke_key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 20U);
    EXPECT_EQ(key->find_first_not_of(alphabet), std::string::npos) << *key;
    seen.insert(*key);
  }
  EXPECT_EQ(seen.size(), 50U);
}

// Logs its id when destroyed, so the log shows when the table released the last owner.
struct Probe : Resource {
  explicit Probe(std::vector<int>& log, int id) : log(log), id(id) {}
  ~Probe() override { log.push_back(id); }
  std::vector<int>& log;
  int id;
};

TEST(ResourceTable, ClosesOnRequestAndEverythingAtTheEnd) {
  std::vector<int> closed;
  ResourceTable table;
  const auto a = table.add(std::make_shared<Probe>(closed, 1));
  const auto b = table.add(std::make_shared<Probe>(closed, 2));
  const auto c = table.add(std::make_shared<Probe>(closed, 3));
  EXPECT_NE(a, b);
  EXPECT_EQ(table.get<Probe>(b)->id, 2);

  // A user that still holds the resource keeps it alive past its closing.
  auto held = table.get<Probe>(a);
  // Closing succeeds once. A second close of the same id fails, and lookups then return null.
  EXPECT_TRUE(table.close(a));
  EXPECT_FALSE(table.close(a));
  EXPECT_EQ(table.get<Probe>(a), nullptr);
  EXPECT_TRUE(closed.empty());
  // Destruction waits until the outside holder lets go.
  held.reset();
  EXPECT_EQ(closed, std::vector<int>{1});

  table.clear();
  // 1 was already closed. clear destroyed 3 before 2, the reverse of the order they were added.
  EXPECT_EQ(closed, (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(table.size(), 0U);
  EXPECT_EQ(table.get<Probe>(c), nullptr);
}

TEST(Relaunch, TargetIsTheAppImageOrTheExecutableWithTheOriginalArguments) {
  // NUL-separated like a process command line. sizeof - 1 drops only the literal's terminator, so
  // the last argument keeps its NUL and the empty argument survives.
  constexpr char kRaw[] = "/usr/bin/quarle-cloud\0--flag\0\0two words\0";
  const std::string cmdline(kRaw, sizeof kRaw - 1);
  const auto plain = relaunch_target_from(nullptr, "/usr/bin/quarle-cloud", cmdline);
  EXPECT_EQ(plain.program, "/usr/bin/quarle-cloud");
  EXPECT_EQ(plain.arguments, (std::vector<std::string>{"--flag", "", "two words"}));

  // A non-null first argument replaces the executable as the program, while the arguments stay the
  // same.
  const auto appimage = relaunch_target_from("/home/u/Quarle.AppImage", "/tmp/.mount/exe", cmdline);
  EXPECT_EQ(appimage.program, "/home/u/Quarle.AppImage");
  EXPECT_EQ(appimage.arguments.size(), 3U);

  // An empty first argument is treated like null. A command line holding only the program gives no
  // arguments.
  EXPECT_EQ(relaunch_target_from("", "/exe", std::string_view("/exe\0", 5)).program, "/exe");
  EXPECT_TRUE(
      relaunch_target_from(nullptr, "/exe", std::string_view("/exe\0", 5)).arguments.empty());
}

TEST(StackThread, RunsTheWorkOnAThreadWithTheRequestedStack) {
  std::size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  // Asks for 8 MiB and records, from inside the work, the real stack size and whether it runs on
  // another thread.
  const auto ok = run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
  });
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, 8U * 1024 * 1024);
}

TEST(WorkerPool, RunsEveryTaskBeforeItIsDestroyed) {
  std::atomic<int> done{0};
  {
    WorkerPool pool(3);
    for (int i = 0; i < 200; ++i) pool.submit([&] { ++done; });
    // The throwing task sits between the others, and all 250 must still run.
    pool.submit([] { throw std::runtime_error("a failing task does not stop the pool"); });
    for (int i = 0; i < 50; ++i) pool.submit([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 250);
}

// At exit the pool neither waits for a task that may never end nor starts another; a task still
// running outlives the pool without touching what the pool freed.
TEST(WorkerPool, ShutdownStartsNothingMoreAndLeavesARunningTaskBehind) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool open = false;
    bool done = false;
  };
  auto gate = std::make_shared<Gate>();
  std::atomic<int> late{0};
  {
    WorkerPool pool(1);
    // Blocks the single worker until the gate opens. The gate is shared, so it outlives the pool.
    pool.submit([gate] {
      std::unique_lock lock(gate->mutex);
      gate->running = true;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->open; });
      gate->done = true;
      gate->changed.notify_all();
    });
    {
      std::unique_lock lock(gate->mutex);
      gate->changed.wait(lock, [&] { return gate->running; });
    }
    pool.submit([&] { ++late; });  // queued behind the running task

    // The first task is still blocked, so shutdown must time out after 20 ms and return false.
    // Neither the queued task nor one submitted afterwards may ever run.
    EXPECT_FALSE(pool.shutdown(std::chrono::milliseconds(20)));
    pool.submit([&] { ++late; });
  }
  // The pool is gone; the task finishes afterwards and its thread ends cleanly.
  std::unique_lock lock(gate->mutex);
  gate->open = true;
  gate->changed.notify_all();
  ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate->done; }));
  lock.unlock();
  // Gives a wrongly started late task time to run before late is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(late.load(), 0);
}

TEST(WorkerPool, ShutdownJoinsThreadsThatAreIdle) {
  WorkerPool pool(2);
  std::atomic<int> done{0};
  pool.submit([&] { ++done; });
  while (done.load() == 0) std::this_thread::yield();
  EXPECT_TRUE(pool.shutdown(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace quarle::shell
