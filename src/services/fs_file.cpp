/*
 * Opens and writes files through POSIX calls for the file-system commands. open_fd adds O_CLOEXEC
 * and O_NOFOLLOW to every open and retries on EINTR, and creation_flags turns the create,
 * createNew, truncate and append options into open flags. write_whole_file opens, writes until no
 * bytes remain and closes through a FileHandle. open_file instead returns a shared FileHandle on
 * which write_once performs single writes. Each error message carries strerror's text and the
 * errno number, and open and write_whole_file errors also name the path as shown.
 */
#include "services/fs_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace quarle::services {
namespace {

std::string system_message(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

util::Result<int> open_fd(const std::filesystem::path& target, const std::string& shown, int flags,
                          unsigned mode) {
  int fd = -1;
  // open can be interrupted by a signal before it completes, so it is retried until it returns a
  // result or a different error.
  do {
    fd = ::open(target.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return util::fail("failed to open file at path: " + shown +
                      " with error: " + system_message(errno));
  }
  return fd;
}

// The creation and truncation flags shared by both commands.
int creation_flags(bool create, bool create_new, bool truncate, bool append) {
  int flags = 0;
  // createNew takes precedence over create. O_EXCL makes open fail when the file already exists,
  // and truncation is dropped because the file is new.
  if (create_new) {
    flags |= O_CREAT | O_EXCL;
  } else if (create) {
    flags |= O_CREAT;
  }
  if (truncate && !create_new) flags |= O_TRUNC;
  if (append) flags |= O_APPEND;
  return flags;
}

}  // namespace

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

util::Result<void> write_whole_file(const std::filesystem::path& target, const std::string& shown,
                                    const WriteFileFlags& flags, std::span<const std::byte> data) {
  // write_file truncates unless it appends. append=false gives O_WRONLY|O_TRUNC, plus O_CREAT when
  // create is set; append=true gives O_APPEND without truncation.
  const int open_flags =
      O_WRONLY | creation_flags(flags.create, flags.create_new, !flags.append, flags.append);
  auto fd = open_fd(target, shown, open_flags, flags.mode);
  if (!fd) return std::unexpected(fd.error());
  // The handle closes the descriptor on every return below, including the error returns.
  const FileHandle file(*fd);
  while (!data.empty()) {
    const ssize_t n = ::write(file.fd(), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that accepts zero bytes is reported as EIO, so the loop cannot spin forever.
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      return util::fail("failed to write bytes to file at path: " + shown +
                        " with error: " + system_message(error));
    }
    // A short write only advances the span: writing 10 bytes when 4 are accepted leaves 6 for the
    // next round.
    data = data.subspan(std::size_t(n));
  }
  return {};
}

util::Result<std::shared_ptr<FileHandle>> open_file(const std::filesystem::path& target,
                                                    const std::string& shown,
                                                    const FileOpenFlags& flags) {
  // Appending implies write access, and read plus write gives O_RDWR. For example, {read: true,
  // append: true} opens with O_RDWR|O_APPEND.
  const bool writes = flags.write || flags.append;
  int access = O_RDONLY;
  if (writes) access = flags.read ? O_RDWR : O_WRONLY;
  // Creating or truncating a file needs write access, as it does for the standard library.
  if (!writes && (flags.truncate || flags.create || flags.create_new)) {
    // The request is refused as EINVAL before any open call, so nothing is created or truncated.
    return util::fail("failed to open file at path: " + shown +
                      " with error: " + system_message(EINVAL));
  }
  auto fd =
      open_fd(target, shown,
              access | creation_flags(flags.create, flags.create_new, flags.truncate, flags.append),
              flags.mode);
  if (!fd) return std::unexpected(fd.error());
  return std::make_shared<FileHandle>(*fd);
}

util::Result<std::size_t> write_once(const FileHandle& file, std::span<const std::byte> data) {
  ssize_t n = 0;
  do {
    n = ::write(file.fd(), data.data(), data.size());
  } while (n < 0 && errno == EINTR);
  // A partial count is a success here; the caller must deal with fewer bytes than it gave.
  if (n < 0)
    return util::fail("failed to write bytes to file with error: " + system_message(errno));
  return std::size_t(n);
}

}  // namespace quarle::services
