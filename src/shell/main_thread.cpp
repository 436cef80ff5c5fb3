/*
 * Marks one thread as main and lets any thread queue work on the GLib default main context.
 * post_to_main moves each task into a heap std::function owned by a one-shot idle source.
 * run_posted calls it once and catches exceptions so none unwinds into GLib, and delete_posted
 * frees it when the source goes. After stop_posting_to_main, new posts are dropped.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "shell/fatal.hpp"

namespace quarle::shell {
namespace {

// A default id belongs to no thread, so on_main_thread stays false until mark_main_thread has run.
std::atomic<std::thread::id> g_main_id{};
std::atomic<bool> g_posting_stopped{false};

gboolean run_posted(gpointer data) {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "uncaught exception in main-thread task: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "uncaught exception in main-thread task\n");
  }
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
}

}  // namespace

void mark_main_thread() {
  g_main_id.store(std::this_thread::get_id());
}

bool on_main_thread() {
  return g_main_id.load() == std::this_thread::get_id();
}

void assert_main_thread(const char* where) {
  if (!on_main_thread()) fatal(std::string("called off the main thread: ") + where);
}

void post_to_main(std::function<void()> work) {
  if (g_posting_stopped.load()) return;
  // Ownership passes to the idle source and ends in delete_posted.
  auto holder = std::make_unique<std::function<void()>>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, holder.release(), delete_posted);
}

void stop_posting_to_main() {
  g_posting_stopped.store(true);
}

}  // namespace quarle::shell
