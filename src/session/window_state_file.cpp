/*
 * Reads the window state file and replaces files without ever leaving them half written.
 * load_window_state_file treats any read or parse failure as an empty cache. A save goes through
 * PendingFile: create makes a temporary file beside the target, write fills and flushes it, commit
 * closes it, renames it over the target and flushes the directory. replace_file runs these three
 * steps in order, and a PendingFile dropped at any point before a successful commit removes its
 * temporary file.
 */
#include "session/window_state_file.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "session/window_state_reader.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::session {

namespace fs = std::filesystem;

namespace {

util::Error errno_error(const std::string& what, const fs::path& path, int err) {
  return util::Error{what + " " + path.string() + ": " + std::strerror(err)};
}

// The path whose content a save replaces: a symbolic link's destination, else the path itself.
fs::path replacement_target(const fs::path& target) {
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    auto resolved = fs::weakly_canonical(target, ec);
    if (!ec) return resolved;
  }
  return target;
}

// Flushes a directory's entries (a completed rename) to the disk; best effort.
void sync_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

WindowStateCache load_window_state_file(const fs::path& file) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return {};
  // Owns the GLib buffer so it is freed on both the success and the parse-failure path.
  const util::GCharPtr owned(contents);
  auto cache = parse_window_state(std::string_view(contents, length));
  return cache ? std::move(*cache) : WindowStateCache{};
}

util::Result<PendingFile> PendingFile::create(const fs::path& requested) {
  const fs::path target = replacement_target(requested);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return util::fail("failed to create directory " + dir.string() + ": " + ec.message());

  // The temporary sits in the target's directory so the final rename stays on one filesystem;
  // g_mkstemp_full replaces the six Xs in buffer, which then holds the name actually created, such
  // as ".window-state.json.Ab12Cd".
  std::string name_template = (dir / (target.filename().string() + ".XXXXXX")).string();
  std::vector<char> buffer(name_template.begin(), name_template.end());
  buffer.push_back('\0');
  const int fd = g_mkstemp_full(buffer.data(), O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_error("failed to create a file in", dir, errno));
  PendingFile pending(target, fs::path(buffer.data()), fd);

  // A replaced file keeps its permissions, as it would if it were rewritten in place.
  struct stat existing{};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // On failure the PendingFile goes out of scope unreturned, which closes and removes the
    // temporary file.
    if (::fchmod(fd, existing.st_mode & 07777) != 0) {
      return std::unexpected(
          errno_error("failed to set the permissions of", pending.temporary_, errno));
    }
  }
  return pending;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      done_(std::exchange(other.done_, true)) {}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!done_) ::unlink(temporary_.c_str());
}

util::Result<void> PendingFile::write(std::string_view bytes) {
  if (fd_ < 0) return util::fail("failed to write " + temporary_.string() + ": file is closed");
  while (!bytes.empty()) {
    // write may take only part of the bytes; the loop resumes after the part written and retries
    // calls interrupted by a signal.
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error("failed to write", temporary_, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd_) != 0) return std::unexpected(errno_error("failed to write", temporary_, errno));
  return {};
}

util::Result<void> PendingFile::commit() {
  if (done_) return util::fail("failed to replace " + target_.string() + ": already done");
  // fd_ is cleared first so the destructor never closes it again after a failed close; done_ stays
  // false, so the temporary is still removed.
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) {
    return std::unexpected(errno_error("failed to write", temporary_, errno));
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return std::unexpected(errno_error("failed to replace", target_, errno));
  }
  done_ = true;
  // Runs only after a successful rename; its own failure is ignored and the replacement still
  // counts.
  sync_directory(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
  return {};
}

util::Result<void> replace_file(const fs::path& target, std::string_view bytes) {
  auto pending = PendingFile::create(target);
  if (!pending) return std::unexpected(pending.error());
  if (auto written = pending->write(bytes); !written) return written;
  return pending->commit();
}

}  // namespace quarle::session
