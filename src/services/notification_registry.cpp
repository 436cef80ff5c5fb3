/*
 * Holds the notification state shared across threads; every public method takes one mutex. A
 * Notify passes through sent, which issues a ticket, then shown or failed when the answer arrives;
 * shown moves the request into shown_ under its desktop id and answering sender. take_for_closing
 * removes shown entries and marks pending ones so that shown reports them for closing on arrival.
 * Desktop signals reach an entry only when both its id and its sender match.
 */
#include "services/notification_registry.hpp"

#include <algorithm>
#include <utility>

namespace quarle::services {

void NotificationRegistry::register_action_types(const std::vector<NotificationActionType>& types) {
  const std::lock_guard lock(mutex_);
  for (const auto& type : types) types_.insert_or_assign(type.id, type);
}

std::optional<NotificationActionType> NotificationRegistry::action_type(std::string_view id) const {
  const std::lock_guard lock(mutex_);
  const auto it = types_.find(id);
  if (it == types_.end()) return std::nullopt;
  return it->second;
}

void NotificationRegistry::add_listener(const std::string& event, shell::Channel channel) {
  const std::lock_guard lock(mutex_);
  listeners_[event].push_back(std::move(channel));
}

void NotificationRegistry::remove_listener(std::string_view event, std::uint32_t channel_id) {
  std::vector<shell::Channel> removed;  // ended outside the lock
  {
    const std::lock_guard lock(mutex_);
    const auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    auto& list = it->second;
    // stable_partition keeps the remaining channels at the front in their order; the removed ones
    // are moved out and ended when removed is destroyed after the lock is released.
    const auto gone = std::stable_partition(
        list.begin(), list.end(), [&](const shell::Channel& c) { return c.id() != channel_id; });
    removed.assign(std::make_move_iterator(gone), std::make_move_iterator(list.end()));
    list.erase(gone, list.end());
    // An emptied event is erased so that has_listener reports false for it.
    if (list.empty()) listeners_.erase(it);
  }
}

std::vector<shell::Channel> NotificationRegistry::listeners(std::string_view event) const {
  const std::lock_guard lock(mutex_);
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return {};
  // Returns copies of the channels, so callers use them without holding the lock.
  return it->second;
}

bool NotificationRegistry::has_listener(std::string_view event) const {
  const std::lock_guard lock(mutex_);
  return listeners_.contains(event);
}

std::uint64_t NotificationRegistry::sent(NotificationRequest request) {
  const std::lock_guard lock(mutex_);
  // Tickets start at 0 and only grow, so each Notify in a run gets its own.
  const std::uint64_t ticket = next_ticket_++;
  pending_.emplace(ticket, Pending{std::move(request)});
  return ticket;
}

bool NotificationRegistry::shown(std::uint64_t ticket, std::uint32_t desktop_id,
                                 std::string sender) {
  const std::lock_guard lock(mutex_);
  const auto it = pending_.find(ticket);
  // A ticket no longer pending returns true, so nothing is closed for it.
  if (it == pending_.end()) return true;
  Pending pending = std::move(it->second);
  pending_.erase(it);
  // take_for_closing marked it while it was on its way: it is not recorded, and the false result
  // tells the caller to close it.
  if (pending.close_on_arrival) return false;
  // A server that reuses an id has closed the notification that had it.
  shown_.insert_or_assign(desktop_id,
                          Shown{std::move(sender), std::move(pending.request), std::nullopt});
  return true;
}

void NotificationRegistry::failed(std::uint64_t ticket) {
  const std::lock_guard lock(mutex_);
  pending_.erase(ticket);
}

std::vector<std::uint32_t> NotificationRegistry::take_for_closing(
    const std::optional<std::vector<std::int32_t>>& ids) {
  const auto listed = [&](const NotificationRequest& request) {
    // With no list every request matches; with one, a request without an id never matches.
    if (!ids) return true;
    return request.id && std::find(ids->begin(), ids->end(), *request.id) != ids->end();
  };
  const std::lock_guard lock(mutex_);
  for (auto& [ticket, pending] : pending_) {
    // A pending notification has no desktop id to close yet, so it is marked instead.
    if (listed(pending.request)) pending.close_on_arrival = true;
  }
  std::vector<std::uint32_t> closing;
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (listed(it->second.request)) {
      closing.push_back(it->first);
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  return closing;
}

NotificationRegistry::Shown* NotificationRegistry::find_shown(std::string_view sender,
                                                              std::uint32_t desktop_id) {
  // Called with the mutex already held by the public method.
  const auto it = shown_.find(desktop_id);
  if (it == shown_.end() || it->second.sender != sender) return nullptr;
  return &it->second;
}

void NotificationRegistry::activation_token(std::string_view sender, std::uint32_t desktop_id,
                                            std::string token) {
  const std::lock_guard lock(mutex_);
  if (Shown* shown = find_shown(sender, desktop_id)) shown->token = std::move(token);
}

std::optional<NotificationRegistry::Action> NotificationRegistry::action_invoked(
    std::string_view sender, std::uint32_t desktop_id) {
  const std::lock_guard lock(mutex_);
  Shown* shown = find_shown(sender, desktop_id);
  if (shown == nullptr) return std::nullopt;
  // The token is handed out once; a later action without a new ActivationToken gets none.
  return Action{shown->request.record, std::exchange(shown->token, std::nullopt)};
}

void NotificationRegistry::closed(std::string_view sender, std::uint32_t desktop_id) {
  const std::lock_guard lock(mutex_);
  // Only the sender that showed it can remove the entry.
  if (find_shown(sender, desktop_id) != nullptr) shown_.erase(desktop_id);
}

std::size_t NotificationRegistry::shown_count() const {
  const std::lock_guard lock(mutex_);
  // Counts only notifications the desktop answered, not those still pending.
  return shown_.size();
}

}  // namespace quarle::services
