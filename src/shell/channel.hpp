#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "shell/page_value.hpp"

namespace quarle::shell {

// Carries channel messages to one page; the bridge provides it with every call.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;

  // Delivers `value` to the page's callback `id`: wrapped as {message, index} when `index` is
  // given (a channel the page made), bare otherwise. From any thread.
  virtual void deliver(std::uint32_t id, std::optional<std::uint64_t> index, PageValue value) = 0;
};

// A channel the page made and passed in an argument record ("__CHANNEL__:" + id): native code
// sends it any number of messages, from any thread, and the page receives them in order.
// Copies share one channel. Closing it, or letting go of its last copy, sends the end message
// ({end: true, index: messages sent}); nothing is sent after that.
//
// Small messages travel inside a script; larger ones (bytes from 1024, JSON from 8192 bytes)
// wait in the web view's channel data queue until the page fetches them.
class Channel {
 public:
  Channel(std::shared_ptr<ChannelSink> sink, std::uint32_t id);

  std::uint32_t id() const;
  void send(const nlohmann::json& value) const;
  void send_bytes(Bytes bytes) const;
  void close() const;
  bool closed() const;

 private:
  struct State;
  void send_value(PageValue value) const;
  std::shared_ptr<State> state_;
};

}  // namespace quarle::shell
