/*
 * Answers the reserved channel plug-in. A fetch reads a numeric id from the channel-id header and
 * returns the message stored under that id in the calling page's channel queue, as bytes or as
 * serialized JSON.
 */
#include "web/channel_service.hpp"

#include <string>
#include <utility>
#include <variant>

#include "shell/invocation.hpp"
#include "web/bridge_names.hpp"
#include "web/bridge_request.hpp"

namespace quarle::web {

ChannelService::ChannelService() : Service(std::string(kChannelPlugin)) {}

// Only the exact name "fetch" matches.
bool ChannelService::has_command(std::string_view command) const {
  return command == "fetch";
}

void ChannelService::invoke(shell::Invocation invocation) {
  const auto header = invocation.header(kChannelIdHeader);
  const auto id = header ? parse_u32(*header) : std::nullopt;
  // An absent or non-numeric id and a call without a page get the same rejection.
  if (!id || !invocation.page) {
    invocation.reply.reject("missing channel id header");
    return;
  }
  // take removes the entry, so a second fetch of the same id is rejected with "data not found".
  auto value = invocation.page->channel_queue().take(*id);
  if (!value) {
    invocation.reply.reject("data not found");
    return;
  }
  if (auto* bytes = std::get_if<shell::Bytes>(&*value)) {
    invocation.reply.resolve_bytes(std::move(*bytes));
  } else {
    invocation.reply.resolve_serialized(std::move(std::get<shell::JsonText>(*value)));
  }
}

}  // namespace quarle::web
