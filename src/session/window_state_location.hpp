#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quarle::session {

// The user's configuration directory from the environment's values (null for unset):
// $XDG_CONFIG_HOME when it is absolute, else the home directory ($HOME when non-empty, else the
// account record's) joined with ".config". None when no home directory is known.
std::optional<std::filesystem::path> user_config_directory(const char* xdg_config_home,
                                                           const char* home,
                                                           const char* account_home);

// The application's configuration directory: the user's one joined with the identifier.
std::optional<std::filesystem::path> app_config_directory(const char* xdg_config_home,
                                                          const char* home,
                                                          const char* account_home,
                                                          std::string_view identifier);

// The same, from this process's environment and account record.
std::optional<std::filesystem::path> current_app_config_directory(std::string_view identifier);

}  // namespace quarle::session
