/*
 * Default behaviour of every Service hook: setup succeeds, navigation is allowed, no page script
 * or command is offered, and invoke rejects every call it gets.
 */
#include "shell/service.hpp"

#include <utility>

#include "shell/invocation.hpp"

namespace quarle::shell {

util::Result<void> Service::setup(AppHandle& /*app*/, const nlohmann::json& /*config*/) {
  return {};
}

void Service::window_ready(Window& /*window*/) {}

void Service::run_event(AppHandle& /*app*/, RunEvent /*event*/) {}

bool Service::allow_navigation(Window& /*window*/, const util::Url& /*url*/) {
  return true;
}

std::string Service::page_script() const {
  return {};
}

bool Service::has_command(std::string_view /*command*/) const {
  return false;
}

void Service::invoke(Invocation invocation) {
  // The reply is moved into a local and rejected; for command "open" the text is "Command open not
  // found".
  auto reply = std::move(invocation.reply);
  reply.reject("Command " + invocation.command + " not found");
}

}  // namespace quarle::shell
