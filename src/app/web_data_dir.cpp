/*
 * Finds the user's local data and home directories from the environment or password database, and
 * creates a directory that only the user can open.
 */
#include "app/web_data_dir.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace quarle::app {

std::filesystem::path local_data_directory(const char* xdg_data_home,
                                           const std::filesystem::path& home) {
  // A relative or empty XDG_DATA_HOME is ignored; for example "data" falls back to
  // home/.local/share.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') return xdg_data_home;
  return home / ".local" / "share";
}

std::filesystem::path home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  // With neither HOME nor a password entry, the root directory is used.
  return "/";
}

util::Result<void> create_private_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  // An existing directory is accepted as it is, and its permissions are not changed.
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path()) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) {
      return util::fail("failed to create directory " + dir.parent_path().string() + ": " +
                        ec.message());
    }
  }
  // Only the last component gets mode 0700; EEXIST is tolerated, and the check below rejects a
  // non-directory in its place.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return util::fail("failed to create directory " + dir.string() + ": " + std::strerror(errno));
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    return util::fail("failed to create directory " + dir.string() + ": not a directory");
  }
  return {};
}

}  // namespace quarle::app
