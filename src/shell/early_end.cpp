#include "shell/early_end.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace quarle::shell {

void end_before_loop(const AppHandle& app, int code) {
  app.resources().clear();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace quarle::shell
