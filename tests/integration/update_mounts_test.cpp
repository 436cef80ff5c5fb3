// Replacing the AppImage where file systems differ: memory file systems mounted in this test's
// own mount namespace (the sealed run gives each test one) decide which work directory
// candidate lies on the program's device, and a full one makes the write fail.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "harness/process.hpp"
#include "update/install.hpp"
#include "update/work_dir.hpp"

namespace quarle::update {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// A real ELF program.
std::string harness_elf() {
  return harness::read_file("/bin/true");
}

std::vector<fs::path> work_dirs(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().starts_with("quarle_cloud_upd_")) found.push_back(e.path());
  }
  return found;
}

class Mounts : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / "mounts";
    fs::create_directories(root_);
  }
  void TearDown() override {
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it)
      ::umount2(it->c_str(), MNT_DETACH);
    for (const char* name : {"TMPDIR", "XDG_CACHE_HOME"}) {
      if (saved_env_.contains(name)) ::setenv(name, saved_env_[name].c_str(), 1);
    }
  }

  // A fresh memory file system at root/`name`.
  fs::path tmpfs(const std::string& name, const std::string& size = "16m") {
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    if (::mount("quarle-test", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      ADD_FAILURE() << "mount " << dir << ": " << std::strerror(errno);
    }
    mounted_.push_back(dir);
    return dir;
  }

  void set_env(const char* name, const fs::path& value) {
    if (const char* old = std::getenv(name)) saved_env_.emplace(name, old);
    ::setenv(name, value.c_str(), 1);
  }

  // The program file in `dir`.
  fs::path program_in(const fs::path& dir) {
    const fs::path program = dir / "Quarle_Cloud.AppImage";
    std::ofstream(program) << "old program";
    fs::permissions(program, fs::perms(0755));
    return program;
  }

  fs::path root_;
  std::vector<fs::path> mounted_;
  std::map<std::string, std::string> saved_env_;
};

// The work directory is kept (its removal skipped) so the test can see where the old file went.
util::Result<void> keep_work_dir(InstallStep s) {
  if (s == InstallStep::RemoveWorkDir) return util::fail("kept for the test");
  return {};
}

TEST_F(Mounts, WorkDirectoryOnAnotherFileSystemIsSkippedForTheNextCandidate) {
  const fs::path elsewhere = tmpfs("elsewhere");
  const fs::path app_fs = tmpfs("app");
  fs::create_directories(app_fs / "cache");
  fs::create_directories(app_fs / "bin");
  fs::create_directories(elsewhere / "cache");
  const auto payload = bytes(harness_elf());
  set_env("TMPDIR", elsewhere);

  // The system temporary directory is elsewhere; the cache directory is on the app's device.
  set_env("XDG_CACHE_HOME", app_fs / "cache");
  InstallTarget target{PackageKind::AppImage, program_in(app_fs / "bin"), {}, keep_work_dir};
  ASSERT_EQ(default_work_dir_candidates(target.program_file),
            (std::vector<fs::path>{elsewhere, app_fs / "cache", app_fs / "bin"}));
  ASSERT_TRUE(install_update(payload, target).has_value());
  EXPECT_TRUE(work_dirs(elsewhere).empty());
  ASSERT_EQ(work_dirs(app_fs / "cache").size(), 1U);
  EXPECT_EQ(harness::read_file(work_dirs(app_fs / "cache")[0] / "current_app.AppImage"),
            "old program");
  EXPECT_EQ(bytes(harness::read_file(target.program_file)), payload);

  // Both elsewhere: the program's own directory holds the saved copy.
  set_env("XDG_CACHE_HOME", elsewhere / "cache");
  target.program_file = program_in(app_fs / "bin");
  ASSERT_TRUE(install_update(payload, target).has_value());
  EXPECT_TRUE(work_dirs(elsewhere).empty());
  EXPECT_TRUE(work_dirs(elsewhere / "cache").empty());
  ASSERT_EQ(work_dirs(app_fs / "bin").size(), 1U);
  EXPECT_EQ(harness::read_file(work_dirs(app_fs / "bin")[0] / "current_app.AppImage"),
            "old program");
}

TEST_F(Mounts, NoCandidateOnTheProgramsDevice) {
  const fs::path elsewhere = tmpfs("elsewhere");
  const fs::path app_fs = tmpfs("app");
  InstallTarget target{PackageKind::AppImage, program_in(app_fs), {elsewhere, root_}, {}};
  const auto result = install_update(bytes(harness_elf()), target);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "temp directory is not on the same mount point as the app");
  EXPECT_EQ(harness::read_file(target.program_file), "old program");
  EXPECT_TRUE(work_dirs(elsewhere).empty());
}

TEST_F(Mounts, FullFileSystemWhileWritingPutsTheOldProgramBack) {
  const fs::path small = tmpfs("small", "256k");
  InstallTarget target{PackageKind::AppImage, program_in(small), {small}, {}};
  std::string big_elf = harness_elf();
  big_elf.resize(1024 * 1024, '\0');
  const auto result = install_update(bytes(big_elf), target);
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().message.find(std::strerror(ENOSPC)), std::string::npos)
      << result.error().message;
  EXPECT_EQ(harness::read_file(target.program_file), "old program");
  struct stat st {};
  ASSERT_EQ(::stat(target.program_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755U);
  EXPECT_TRUE(work_dirs(small).empty());
}

}  // namespace
}  // namespace quarle::update
