/*
 * Dispatches a call to the handler registered under its command name; unknown commands fall back
 * to the base Service.
 */
#include "shell/command_service.hpp"

#include <utility>

namespace quarle::shell {

bool CommandService::has_command(std::string_view command) const {
  return commands_.contains(command);
}

void CommandService::invoke(Invocation invocation) {
  const auto it = commands_.find(invocation.command);
  if (it == commands_.end()) {
    Service::invoke(std::move(invocation));
    return;
  }
  it->second(std::move(invocation));
}

void CommandService::add_command(std::string name, Handler handler) {
  // A repeated name replaces the earlier handler.
  commands_.insert_or_assign(std::move(name), std::move(handler));
}

}  // namespace quarle::shell
