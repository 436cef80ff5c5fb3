// Replacing the AppImage: the old program file is moved aside into a work directory on the same
// file system, the new one is written in its place, and any failure moves the old one back.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "update/install.hpp"
#include "update/payload.hpp"
#include "update/work_dir.hpp"
#include "util/exit_gate.hpp"

namespace quarle::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWorkDirPrefix = "quarle_cloud_upd_";
constexpr char kSavedName[] = "current_app.AppImage";

std::string os_error(const fs::path& path, int error) {
  return path.string() + ": " + std::strerror(error) + " (os error " + std::to_string(error) + ")";
}

util::Result<void> step(const InstallTarget& target, InstallStep s) {
  return target.before_step ? target.before_step(s) : util::Result<void>{};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

util::Result<void> write_all(int fd, const void* data, std::size_t size, const fs::path& path) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return util::fail(os_error(path, errno));
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Creates the new program file (it must not exist: the old one has been moved away), fills it
// through `fill`, syncs it and gives it `mode`.
template <typename Fill>
util::Result<void> write_program_file(const InstallTarget& target, mode_t mode, Fill&& fill) {
  if (auto ok = step(target, InstallStep::WritePayload); !ok) return ok;
  Fd fd(::open(target.program_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
  if (fd.get() < 0) return util::fail(os_error(target.program_file, errno));
  if (auto ok = fill(fd.get()); !ok) return ok;
  if (::fsync(fd.get()) != 0) return util::fail(os_error(target.program_file, errno));
  if (auto ok = step(target, InstallStep::SetPermissions); !ok) return ok;
  if (::fchmod(fd.get(), mode) != 0) return util::fail(os_error(target.program_file, errno));
  if (::close(fd.release()) != 0) return util::fail(os_error(target.program_file, errno));
  return {};
}

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string archive_message(archive* a) {
  const char* message = archive_error_string(a);
  return message != nullptr ? message : "the archive could not be read";
}

// Unpacks the first regular file named *.AppImage; nullopt when the archive has none.
util::Result<bool> unpack_appimage(std::span<const std::uint8_t> payload,
                                   const InstallTarget& target, mode_t mode) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return util::fail("the archive reader could not be created");
  archive* a = reader.get();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_memory(a, payload.data(), payload.size()) != ARCHIVE_OK) {
    return util::fail(archive_message(a));
  }
  archive_entry* entry = nullptr;
  while (true) {
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return false;
    if (r < ARCHIVE_WARN) return util::fail(archive_message(a));
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    if (fs::path(name).extension() != ".AppImage") continue;
    auto written = write_program_file(target, mode, [&](int fd) -> util::Result<void> {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      while (true) {
        const int rb = archive_read_data_block(a, &block, &size, &offset);
        if (rb == ARCHIVE_EOF) return {};
        if (rb < ARCHIVE_WARN) return util::fail(archive_message(a));
        // Sparse entries: the holes stay zero.
        if (::lseek(fd, offset, SEEK_SET) < 0)
          return util::fail(os_error(target.program_file, errno));
        if (auto ok = write_all(fd, block, size, target.program_file); !ok) return ok;
      }
    });
    if (!written) return std::unexpected(written.error());
    return true;
  }
}

// Moves the program file into a fresh work directory on its own file system; returns the
// directory.
util::Result<fs::path> move_out(const InstallTarget& target, dev_t device) {
  const auto candidates = target.work_dir_candidates.empty()
                              ? default_work_dir_candidates(target.program_file)
                              : target.work_dir_candidates;
  for (const auto& parent : candidates) {
    // A candidate where no directory can be made is skipped like one on another device.
    if (!step(target, InstallStep::CreateWorkDir)) continue;
    auto dir = create_work_dir(parent, kWorkDirPrefix);
    if (!dir) continue;
    struct stat st{};
    if (::stat(dir->c_str(), &st) != 0 || st.st_dev != device) {
      remove_work_dir(*dir);
      continue;
    }
    if (auto ok = step(target, InstallStep::MoveOut); !ok) {
      remove_work_dir(*dir);
      return std::unexpected(ok.error());
    }
    if (::rename(target.program_file.c_str(), (*dir / kSavedName).c_str()) != 0) {
      const int error = errno;
      remove_work_dir(*dir);
      if (error == EXDEV) continue;
      return util::fail(os_error(target.program_file, error));
    }
    return *dir;
  }
  return util::fail("temp directory is not on the same mount point as the app");
}

}  // namespace

util::Result<void> install_appimage(std::span<const std::uint8_t> payload,
                                    const InstallTarget& target) {
  if (auto ok = step(target, InstallStep::ReadMetadata); !ok) return ok;
  struct stat st{};
  if (::stat(target.program_file.c_str(), &st) != 0) {
    return util::fail(os_error(target.program_file, errno));
  }
  const mode_t mode = st.st_mode & 07777;

  const AppImagePayload kind = appimage_payload_kind(payload);
  if (kind == AppImagePayload::Invalid) return util::fail("invalid updater binary format");

  // From moving the old file out to putting one file in place, the process must not end: it
  // would leave the program file missing or half-written.
  const auto pass = util::exit_gate().hold();
  if (!pass) return util::fail("the update was cancelled", util::ErrorKind::Cancelled);

  auto work_dir = move_out(target, st.st_dev);
  if (!work_dir) return std::unexpected(work_dir.error());
  const fs::path saved = *work_dir / kSavedName;

  util::Result<void> result;
  if (kind == AppImagePayload::Archive) {
    auto found = unpack_appimage(payload, target, mode);
    if (!found) {
      result = std::unexpected(found.error());
    } else if (!*found) {
      result = util::fail("binary for the current target not found in the archive");
    }
  } else {
    result = write_program_file(target, mode, [&](int fd) {
      return write_all(fd, payload.data(), payload.size(), target.program_file);
    });
  }

  if (!result) {
    // Put the old program back over whatever part of the new one was written. If that fails
    // too, the work directory (which still holds it) is left alone.
    if (::rename(saved.c_str(), target.program_file.c_str()) != 0) {
      return util::fail(os_error(saved, errno));
    }
    remove_work_dir(*work_dir);
    return result;
  }
  if (step(target, InstallStep::RemoveWorkDir)) remove_work_dir(*work_dir);
  return {};
}

}  // namespace quarle::update
