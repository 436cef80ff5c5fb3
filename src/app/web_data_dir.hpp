#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace quarle::app {

// $XDG_DATA_HOME when it is set and absolute, else ~/.local/share.
std::filesystem::path local_data_directory(const char* xdg_data_home,
                                           const std::filesystem::path& home);

// The current user's home directory ($HOME, else the password database).
std::filesystem::path home_directory();

// Creates `dir` if missing: its missing parents as usual, the directory itself readable by the
// user alone, since it holds the sign-in cookies of the pages.
util::Result<void> create_private_directory(const std::filesystem::path& dir);

}  // namespace quarle::app
