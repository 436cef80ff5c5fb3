#pragma once

#include <memory>

#include "shell/channel.hpp"
#include "shell/page_link.hpp"

namespace quarle::web {

// Delivers channel messages to one page: small ones inside a script, larger ones (bytes from
// 1024, JSON from 8192 bytes) stored in the web view's channel data queue, from which the page
// fetches them with the channel fetch command. From any thread.
class PageChannels final : public shell::ChannelSink {
 public:
  explicit PageChannels(std::shared_ptr<shell::PageLink> page) : page_(std::move(page)) {}

  void deliver(std::uint32_t id, std::optional<std::uint64_t> index,
               shell::PageValue value) override;

 private:
  std::shared_ptr<shell::PageLink> page_;
};

}  // namespace quarle::web
