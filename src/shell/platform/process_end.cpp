#include "shell/platform/process_end.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#define QUARLE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARLE_LEAK_CHECK 1
#endif
#endif
#ifdef QUARLE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace quarle::shell {

void end_process_now(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
#ifdef QUARLE_LEAK_CHECK
  // Reports (and ends the process with the sanitizer's exit code) only when leak detection is on.
  __lsan_do_leak_check();
#endif
  ::_exit(code);
}

}  // namespace quarle::shell
