#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "shell/page_value.hpp"

namespace quarle::shell {

// Channel messages too large to send by script wait here until the page fetches them: one
// queue per web view, thread-safe. A new entry takes the counter's value and advances it,
// skipping ids whose entry is still pending. `Id` is an unsigned integer type; the program
// uses 32 bits.
template <typename Id>
class BasicChannelDataQueue {
 public:
  explicit BasicChannelDataQueue(Id first_id = 0) : next_(first_id) {}

  // Stores `value` under a fresh id; nothing when every id is pending.
  std::optional<Id> store(PageValue value) {
    std::lock_guard lock(mutex_);
    if (pending_.size() > std::size_t{std::numeric_limits<Id>::max()}) return std::nullopt;
    while (pending_.contains(next_)) ++next_;
    const Id id = next_++;
    pending_.emplace(id, std::move(value));
    return id;
  }

  // Removes and returns the entry; nothing when it was never stored or was already taken.
  std::optional<PageValue> take(Id id) {
    std::lock_guard lock(mutex_);
    const auto it = pending_.find(id);
    if (it == pending_.end()) return std::nullopt;
    PageValue value = std::move(it->second);
    pending_.erase(it);
    return value;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Id, PageValue> pending_;
  Id next_;
};

using ChannelDataQueue = BasicChannelDataQueue<std::uint32_t>;

}  // namespace quarle::shell
