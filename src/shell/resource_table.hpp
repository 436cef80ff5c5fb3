#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quarle::shell {

// Something held on behalf of a page or of the application until it is closed; closing it is
// destroying it.
class Resource {
 public:
  virtual ~Resource() = default;
};

// Resources by numeric id, one table per web view and one for the application. Thread-safe.
class ResourceTable {
 public:
  using Id = std::uint32_t;

  Id add(std::shared_ptr<Resource> resource);

  template <typename T>
  std::shared_ptr<T> get(Id id) const {
    return std::dynamic_pointer_cast<T>(find(id));
  }

  // Removes the entry; the resource closes when its last user lets go of it.
  bool close(Id id);
  // Closes every resource, most recent first.
  void clear();
  std::size_t size() const;

 private:
  std::shared_ptr<Resource> find(Id id) const;

  mutable std::mutex mutex_;
  std::map<Id, std::shared_ptr<Resource>> entries_;
  Id next_ = 0;
};

}  // namespace quarle::shell
