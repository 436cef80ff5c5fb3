/*
 * Releases resources, then ends the process at once with the code.
 */
#include "shell/early_end.hpp"

#include "shell/platform/process_end.hpp"

namespace quarle::shell {

void end_before_loop(const AppHandle& app, int code) {
  app.resources().clear();
  end_process_now(code);
}

}  // namespace quarle::shell
