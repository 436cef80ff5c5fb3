#include "app/run.hpp"
#include "shell/rendering_path.hpp"

int main() {
  // Before GTK starts: it reads the rendering variables once.
  quarle::shell::choose_rendering_path();
  quarle::app::run();
}
