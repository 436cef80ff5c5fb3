#include "shell/service.hpp"

namespace quarle::shell {

util::Result<void> Service::setup(AppHandle& /*app*/, const nlohmann::json& /*config*/) {
  return {};
}

void Service::window_ready(Window& /*window*/) {}

void Service::run_event(AppHandle& /*app*/, RunEvent /*event*/) {}

}  // namespace quarle::shell
