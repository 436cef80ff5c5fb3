#include "shell/resource_table.hpp"

#include <ranges>
#include <vector>

namespace quarle::shell {

ResourceTable::Id ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Ids come from a wrapping counter; one still in use is skipped.
  while (entries_.contains(next_)) ++next_;
  const Id id = next_++;
  entries_.emplace(id, std::move(resource));
  return id;
}

bool ResourceTable::close(Id id) {
  std::shared_ptr<Resource> closing;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    closing = std::move(it->second);
    entries_.erase(it);
  }
  // The resource is destroyed here, outside the lock, unless someone still uses it.
  return true;
}

void ResourceTable::clear() {
  std::vector<std::shared_ptr<Resource>> closing;
  {
    std::lock_guard lock(mutex_);
    closing.reserve(entries_.size());
    for (auto& entry : std::ranges::reverse_view(entries_))
      closing.push_back(std::move(entry.second));
    entries_.clear();
  }
  for (auto& r : closing) r.reset();
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::shared_ptr<Resource> ResourceTable::find(Id id) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

}  // namespace quarle::shell
