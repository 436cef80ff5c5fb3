/*
 * Backs Channel with one shared State per channel, so copies share the index counter and the
 * closed flag under one mutex. Each send takes its index under the lock and delivers it after
 * releasing the lock. Close, or destruction of the last copy, sends a single end message carrying
 * the number of indices handed out.
 */
#include "shell/channel.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace quarle::shell {

struct Channel::State {
  State(std::shared_ptr<ChannelSink> s, std::uint32_t i) : sink(std::move(s)), id(i) {}
  ~State() {
    try {
      end();
    } catch (...) {
      std::fputs("ending a channel failed\n", stderr);
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Takes the next index, or nothing once the channel is closed.
  std::optional<std::uint64_t> next_index() {
    std::lock_guard lock(mutex);
    if (is_closed) return std::nullopt;
    // Post-increment: the first message gets index 0, and sent counts every index handed out.
    return sent++;
  }

  void end() {
    std::uint64_t count = 0;
    {
      std::lock_guard lock(mutex);
      // A second close does nothing. After three sends the one end message is {end: true, index:
      // 3}.
      if (is_closed) return;
      is_closed = true;
      count = sent;
    }
    nlohmann::json message{{"end", true}, {"index", count}};
    sink->deliver(id, std::nullopt, JsonText{message.dump()});
  }

  std::shared_ptr<ChannelSink> sink;
  std::uint32_t id;
  std::mutex mutex;
  std::uint64_t sent = 0;
  bool is_closed = false;
};

Channel::Channel(std::shared_ptr<ChannelSink> sink, std::uint32_t id)
    : state_(std::make_shared<State>(std::move(sink), id)) {}

std::uint32_t Channel::id() const {
  return state_->id;
}

void Channel::send(const nlohmann::json& value) const {
  send_value(JsonText{value.dump()});
}

void Channel::send_bytes(Bytes bytes) const {
  send_value(std::move(bytes));
}

void Channel::send_value(PageValue value) const {
  if (const auto index = state_->next_index()) {
    state_->sink->deliver(state_->id, index, std::move(value));
  }
}

void Channel::close() const {
  state_->end();
}

bool Channel::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->is_closed;
}

}  // namespace quarle::shell
