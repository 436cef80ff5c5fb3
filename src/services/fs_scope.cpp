/*
 * Keeps the list of paths the dialogs admitted and answers whether a resolved target falls within
 * one. Picked files are stored in their write_target form and folders in their resolved_path form,
 * each with a Reach. allows compares the target with each entry component by component, and every
 * access to the list holds the mutex, so entries can be added while another thread checks.
 */
#include "services/fs_scope.hpp"

#include <algorithm>
#include <utility>

#include "services/fs_path.hpp"

namespace quarle::services {
namespace {

// Whether `folder` is `path` or one of its ancestors, component by component.
bool is_within(const std::filesystem::path& folder, const std::filesystem::path& path) {
  // std::mismatch stops at the first differing component, so "/a/b" contains "/a/b/c" but not
  // "/a/bc"; a path shorter than folder ends the scan before folder's end.
  const auto [end_folder, end_path] =
      std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end_folder == folder.end();
}

bool entry_admits(const FsScope::Entry& entry, const std::filesystem::path& target) {
  // Every reach admits the entry's own path.
  if (target == entry.path) return true;
  switch (entry.reach) {
    case FsScope::Reach::File:
      return false;
    case FsScope::Reach::Children:
      // Only direct entries: "/d/x" for "/d", not "/d/x/y"; has_filename rejects "/d/", whose
      // parent_path is also "/d".
      return target.has_filename() && target.parent_path() == entry.path;
    case FsScope::Reach::Descendants:
      return is_within(entry.path, target);
  }
  return false;
}

}  // namespace

void FsScope::allow_file(const std::filesystem::path& picked) {
  auto resolved = write_target(picked.native());
  if (!resolved.empty()) add({std::move(resolved), Reach::File});
}

void FsScope::allow_folder(const std::filesystem::path& picked, bool recursive) {
  auto resolved = resolved_path(picked.native());
  if (!resolved.empty())
    add({std::move(resolved), recursive ? Reach::Descendants : Reach::Children});
}

bool FsScope::allows(const std::filesystem::path& target) const {
  // Failed resolutions come back empty and are refused here, before the lock.
  if (target.empty() || !target.is_absolute()) return false;
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(entries_,
                             [&](const Entry& entry) { return entry_admits(entry, target); });
}

std::vector<FsScope::Entry> FsScope::entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller reads it without holding the lock.
  return entries_;
}

void FsScope::add(Entry entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

}  // namespace quarle::services
