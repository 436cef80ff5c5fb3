#pragma once

#include "shell/service.hpp"

namespace quarle::web {

// The reserved plug-in through which a page fetches large channel messages: its one command,
// "fetch", takes the data id from the channel-id header and answers with the stored message,
// removing it from the web view's queue. The command needs no grant.
class ChannelService final : public shell::Service {
 public:
  ChannelService();

  bool has_command(std::string_view command) const override;
  void invoke(shell::Invocation invocation) override;
};

}  // namespace quarle::web
