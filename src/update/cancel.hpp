#pragma once

#include <atomic>
#include <memory>

namespace quarle::update {

// Shared between an update task and whoever may stop it; the task checks it between chunks.
struct Cancellation {
  std::atomic<bool> requested{false};
};
using CancelToken = std::shared_ptr<Cancellation>;

inline bool cancelled(const CancelToken& token) {
  return token && token->requested.load(std::memory_order_relaxed);
}

}  // namespace quarle::update
