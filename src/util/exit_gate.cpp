/*
 * Counts the passes held out by the process's single ExitGate. A mutex guards the count and the
 * closed flag, and a condition variable wakes close() when the count reaches zero.
 */
#include "util/exit_gate.hpp"

#include <utility>

namespace quarle::util {

// The moved-from pass gets a null gate, so only one of the two passes releases.
ExitGate::Pass::Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}

ExitGate::Pass::~Pass() {
  if (gate_ != nullptr) gate_->release();
}

std::optional<ExitGate::Pass> ExitGate::hold() {
  std::lock_guard lock(mutex_);
  if (closed_) return std::nullopt;
  ++held_;
  return Pass(this);
}

void ExitGate::close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  // wait unlocks the mutex while it sleeps, so destructors of passes can still call release.
  released_.wait(lock, [&] { return held_ == 0; });
}

void ExitGate::release() {
  std::lock_guard lock(mutex_);
  if (--held_ == 0) released_.notify_all();
}

ExitGate& exit_gate() {
  static ExitGate gate;
  return gate;
}

}  // namespace quarle::util
