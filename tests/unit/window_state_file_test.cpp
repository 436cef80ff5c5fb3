/*
 * Covers loading and atomic replacement of the window-state file. load_window_state_file turns any
 * unreadable or invalid file into an empty cache. replace_file writes to a temporary file in the
 * target's directory and then renames it, and PendingFile exposes the steps create, write and
 * commit. The helpers read files back, report permission bits and list stray names. They show that
 * a kill, a failure or a drop before commit leaves the old file and at most one complete temporary
 * file.
 */
#include "session/window_state_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quarle::session {
namespace {

namespace fs = std::filesystem;

// A missing file leaves the stream failed, so the result is an empty string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// 07777 keeps the permission bits plus setuid, setgid and sticky. EXPECT rather than ASSERT lets a
// failed stat be reported and still return 0 from the zeroed struct.
unsigned mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Names in `dir` other than `keep`: left-over temporary files.
std::vector<std::string> strays(const fs::path& dir, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != keep) names.push_back(e.path().filename().string());
  }
  return names;
}

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quarle-state-file-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // A fixed 022 mask makes the expected modes hold whatever mask the runner has: 0777 & ~022 =
    // 0755 for directories and 0644 for new files. TearDown puts the caller's mask back.
    old_mask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_mask_);
    fs::remove_all(root_);
  }
  fs::path root_;
  mode_t old_mask_ = 0;
};

TEST_F(StateFile, LoadsAGoodFileAndTreatsAnyOtherAsAbsent) {
  const auto file = root_ / ".window-state.json";
  // No file yet gives an empty cache, not an error.
  EXPECT_TRUE(load_window_state_file(file).empty());

  write_text(file, R"({"main": [1, 2, 3, 4, 5, 6, false, true, true, false]})");
  const auto cache = load_window_state_file(file);
  ASSERT_EQ(cache.size(), 1U);
  // In the array form fields are positional, and the sixth value is prev_y.
  EXPECT_EQ(cache.at("main").prev_y, 6);

  // Three values are too few for a record, so the whole file counts as absent.
  write_text(file, R"({"main": [1, 2, 3]})");
  EXPECT_TRUE(load_window_state_file(file).empty());
  // A directory where the file should be cannot be read.
  EXPECT_TRUE(load_window_state_file(root_).empty());
}

TEST_F(StateFile, ReplacingCreatesMissingDirectoriesAndLeavesNoTemporaryFile) {
  const auto dir = root_ / "a" / "com.tessilar.quarle.cloud";
  const auto file = dir / ".window-state.json";
  ASSERT_TRUE(replace_file(file, "{}").has_value());
  EXPECT_EQ(read_text(file), "{}");
  // Intermediate directories are created as well, and under the 022 mask they get 0755.
  EXPECT_EQ(mode_of(root_ / "a"), 0755U);
  EXPECT_EQ(mode_of(dir), 0755U);
  EXPECT_EQ(mode_of(file), 0644U);
  // The rename consumed the temporary file, so only the target's name remains.
  EXPECT_TRUE(strays(dir, ".window-state.json").empty());

  // A replaced file keeps the permissions it had.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(replace_file(file, "{\n}").has_value());
  EXPECT_EQ(read_text(file), "{\n}");
  EXPECT_EQ(mode_of(file), 0600U);
  EXPECT_TRUE(strays(dir, ".window-state.json").empty());
}

TEST_F(StateFile, AKillBetweenWritingAndRenamingLeavesThePreviousFile) {
  const auto file = root_ / ".window-state.json";
  write_text(file, "previous");

  // Forking lets the kill end only the child, and the test process survives to inspect the
  // directory.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto pending = PendingFile::create(file);
    // Exit code 1 marks a failed create or write, and 2 marks a raise that did not kill. Either
    // one makes the WIFSIGNALED check below fail.
    if (!pending || !pending->write("new content that never lands")) ::_exit(1);
    ::raise(SIGKILL);  // the process dies before commit(), with no clean-up of its own
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);

  EXPECT_EQ(read_text(file), "previous");
  // The new content sits, complete, in the temporary file that the kill left behind.
  const auto left = strays(root_, ".window-state.json");
  // Exactly one stray: the temporary file is made in the target's own directory.
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(read_text(root_ / left[0]), "new content that never lands");

  // The next save goes through all the same.
  ASSERT_TRUE(replace_file(file, "next").has_value());
  EXPECT_EQ(read_text(file), "next");
}

TEST_F(StateFile, FailuresKeepTheOldFileAndCleanUp) {
  // The directory cannot be created: a file stands in its way.
  write_text(root_ / "blocker", "x");
  // The parent path goes through a regular file, so creating the directory fails before any
  // temporary file exists.
  const auto blocked = replace_file(root_ / "blocker" / ".window-state.json", "{}");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_NE(blocked.error().message.find("blocker"), std::string::npos);
  // The blocking file's content is left untouched.
  EXPECT_EQ(read_text(root_ / "blocker"), "x");

  // The rename fails: a non-empty directory has the file's name.
  const auto target = root_ / "state";
  fs::create_directories(target / "inside");
  // The target is a non-empty directory, so the final rename cannot replace it.
  const auto renamed = replace_file(target, "{}");
  ASSERT_FALSE(renamed.has_value());
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  const auto left = strays(root_, "state");
  // Besides "state", only "blocker" is left, so the temporary file from the failed rename was
  // removed.
  EXPECT_EQ(left, std::vector<std::string>{"blocker"});

  // Dropped without commit, the temporary file goes.
  {
    auto pending = PendingFile::create(root_ / "dropped");
    ASSERT_TRUE(pending.has_value());
    ASSERT_TRUE(pending->write("x").has_value());
    // After write and before commit, the content exists only under the temporary path.
    EXPECT_TRUE(fs::exists(pending->temporary_path()));
  }
  // Dropping without commit never creates the target.
  EXPECT_FALSE(fs::exists(root_ / "dropped"));
  // One name besides "state" is "blocker" alone, so the dropped temporary file was deleted.
  EXPECT_EQ(strays(root_, "state").size(), 1U);
}

TEST_F(StateFile, ALinkedFileIsReplacedAtTheLinksDestination) {
  fs::create_directories(root_ / "dotfiles");
  write_text(root_ / "dotfiles" / "state.json", "old");
  fs::create_directories(root_ / "config");
  fs::create_symlink(root_ / "dotfiles" / "state.json", root_ / "config" / ".window-state.json");

  ASSERT_TRUE(replace_file(root_ / "config" / ".window-state.json", "new").has_value());
  // The link itself stays a link. Only the file it points to gets the new content.
  EXPECT_TRUE(fs::is_symlink(root_ / "config" / ".window-state.json"));
  EXPECT_EQ(read_text(root_ / "dotfiles" / "state.json"), "new");
}

}  // namespace
}  // namespace quarle::session
