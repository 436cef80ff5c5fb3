/*
 * Finds the per-user configuration directory, in the order XDG_CONFIG_HOME when absolute, then
 * $HOME/.config, then the account's home plus .config, and the application's subdirectory named by
 * its identifier. The path-building functions take every input as a parameter;
 * current_app_config_directory reads the environment and the account database to supply them.
 */
#include "session/window_state_location.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quarle::session {

namespace {

bool non_empty(const char* value) {
  return value != nullptr && *value != '\0';
}

// The home directory of the process's account, or none.
std::optional<std::string> account_home_directory() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit, so a fixed size is used instead.
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  // A nonzero return is an error and a null result means the uid has no entry; both, like an empty
  // home field, give no directory.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || !non_empty(found->pw_dir)) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> user_config_directory(const char* xdg_config_home,
                                                           const char* home,
                                                           const char* account_home) {
  // A relative XDG_CONFIG_HOME is ignored: with "cfg" and HOME "/h" the result is "/h/.config".
  if (non_empty(xdg_config_home) && xdg_config_home[0] == '/') {
    return std::filesystem::path(xdg_config_home);
  }
  if (non_empty(home)) return std::filesystem::path(home) / ".config";
  if (non_empty(account_home)) return std::filesystem::path(account_home) / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> app_config_directory(const char* xdg_config_home,
                                                          const char* home,
                                                          const char* account_home,
                                                          std::string_view identifier) {
  auto dir = user_config_directory(xdg_config_home, home, account_home);
  if (!dir) return std::nullopt;
  return *dir / identifier;
}

std::optional<std::filesystem::path> current_app_config_directory(std::string_view identifier) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // The account record is consulted only when the environment names no home.
  std::optional<std::string> account;
  if (!non_empty(home)) account = account_home_directory();
  return app_config_directory(xdg, home, account ? account->c_str() : nullptr, identifier);
}

}  // namespace quarle::session
