#include "shell/service.hpp"

namespace quarle::shell {

util::Result<void> Service::setup(AppHandle& /*app*/, const nlohmann::json& /*config*/) {
  return {};
}

void Service::window_ready(Window& /*window*/) {}

void Service::run_event(AppHandle& /*app*/, RunEvent /*event*/) {}

bool Service::allow_navigation(Window& /*window*/, const util::Url& /*url*/) {
  return true;
}

}  // namespace quarle::shell
