/*
 * Builds and removes private scratch directories for an installation. default_work_dir_candidates
 * lists parent directories in order of preference; create_work_dir makes a fresh, randomly named
 * directory under one of them; remove_work_dir deletes it again afterwards.
 */
#include "update/work_dir.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/random.hpp"

namespace quarle::update {

namespace fs = std::filesystem;

std::vector<fs::path> default_work_dir_candidates(const fs::path& program_file) {
  std::vector<fs::path> candidates;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  // If the system temporary directory cannot be found, "/tmp" still comes first, so the list
  // always starts with one entry.
  candidates.push_back(ec ? fs::path("/tmp") : temp);
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_CACHE_HOME is skipped in favour of $HOME/.cache; when neither is usable, the
  // list has only two entries.
  if (cache != nullptr && fs::path(cache).is_absolute()) {
    candidates.emplace_back(cache);
  } else if (home != nullptr && *home != '\0') {
    candidates.push_back(fs::path(home) / ".cache");
  }
  // For a bare file name this is an empty path.
  candidates.push_back(program_file.parent_path());
  return candidates;
}

util::Result<fs::path> create_work_dir(const fs::path& parent, std::string_view prefix) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kAttempts = 1024;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::array<std::uint8_t, 6> random{};
    if (auto ok = util::fill_random(random); !ok) return std::unexpected(ok.error());
    std::string name(prefix);
    // Each random byte picks one of the 62 characters by remainder. For example, byte 200 gives
    // 200 % 62 = 14, which is 'O'.
    for (const auto byte : random) name += kAlphabet[byte % (sizeof kAlphabet - 1)];
    fs::path dir = parent / name;
    // mkdir fails with EEXIST when the name is already taken, so the existence check and the
    // creation happen in one step.
    if (::mkdir(dir.c_str(), 0700) == 0) {
      ::chmod(dir.c_str(), 0700);
      return dir;
    }
    // Any error other than a name collision ends the search at once.
    if (errno != EEXIST) return util::fail(dir.string() + ": " + std::strerror(errno));
  }
  return util::fail("too many temporary files exist");
}

void remove_work_dir(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace quarle::update
