#include "shell/stack_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace quarle::shell {
namespace {

void* trampoline(void* arg) {
  // Nothing may escape into the C thread start; `work` reports its own outcome.
  try {
    (*static_cast<std::function<void()>*>(arg))();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the work reports its own outcome
  }
  return nullptr;
}

}  // namespace

util::Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return util::fail(std::strerror(rc));
  pthread_t thread{};
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  if (rc == 0) rc = pthread_create(&thread, &attr, trampoline, &work);
  pthread_attr_destroy(&attr);
  if (rc != 0) return util::fail(std::strerror(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace quarle::shell
