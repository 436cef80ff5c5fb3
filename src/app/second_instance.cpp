#include "app/second_instance.hpp"

#include "app/main_window.hpp"
#include "shell/window_geometry.hpp"

namespace quarle::app {

void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& /*argv*/,
                        const std::string& /*cwd*/) {
  app.post([app] {
    shell::Window* window = app.window(kMainWindowLabel);
    if (window == nullptr) return;
    auto geometry = shell::WindowGeometry::of(*window);
    // Each request is best effort; focus is honoured only for a shown, unminimised window.
    (void)geometry->deiconify();  // NOLINT(bugprone-unused-return-value)
    (void)geometry->focus();      // NOLINT(bugprone-unused-return-value)
  });
}

}  // namespace quarle::app
