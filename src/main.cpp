#include "app/run.hpp"
#include "shell/rendering_path.hpp"
#include "shell/web_sandbox.hpp"

int main() {
  // Before GTK starts: it reads the rendering variables once.
  quarle::shell::choose_rendering_path();
  // Runs while GTK starts; the first page load takes its answer.
  quarle::shell::start_sandbox_check();
  quarle::app::run();
}
