#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace quarle::update {

// Where an installation may keep its files, in order: the system temporary directory, the
// user's cache directory (XDG_CACHE_HOME, else ~/.cache), the directory of the program file.
std::vector<std::filesystem::path> default_work_dir_candidates(
    const std::filesystem::path& program_file);

// Creates a new directory `parent`/`prefix` + 6 random letters or digits (mode 0700), drawing
// another name while one exists.
util::Result<std::filesystem::path> create_work_dir(const std::filesystem::path& parent,
                                                    std::string_view prefix);

// Removes a directory and its content; errors are ignored.
void remove_work_dir(const std::filesystem::path& dir);

}  // namespace quarle::update
