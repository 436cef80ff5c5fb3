/*
 * Checks two helpers: local_data_directory, which takes the data root from an XDG-style value or
 * falls back under a home path, and create_private_directory, which builds a directory tree. The
 * fixture gives each test a fresh temporary root and removes it afterwards.
 */
#include "app/web_data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace quarle::app {
namespace {

namespace fs = std::filesystem;

TEST(WebDataDirectory, UsesAnAbsoluteXdgDataHomeOnly) {
  const fs::path home = "/home/ada";
  EXPECT_EQ(local_data_directory("/tmp/d", home), fs::path("/tmp/d"));
  // A relative value is ignored just like an empty or null one, so the home-based fallback is
  // used.
  EXPECT_EQ(local_data_directory("relative/data", home), fs::path("/home/ada/.local/share"));
  EXPECT_EQ(local_data_directory("", home), fs::path("/home/ada/.local/share"));
  EXPECT_EQ(local_data_directory(nullptr, home), fs::path("/home/ada/.local/share"));
}

class PrivateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // way.
    root_ = fs::temp_directory_path() / ("quarle-dir-test-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PrivateDirectory, CreatesMissingParentsAndTheDirectoryForTheUserAlone) {
  const auto dir = root_ / "a" / "b" / "com.tessilar.quarle.cloud";
  ASSERT_TRUE(create_private_directory(dir).has_value());
  struct stat st{};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Masking with 0777 drops the file-type bits and leaves only the permission bits, which must be
  // owner-only.
  EXPECT_EQ(st.st_mode & 0777, 0700U);
  // Existing directories are kept as they are.
  ASSERT_TRUE(create_private_directory(dir).has_value());
}

TEST_F(PrivateDirectory, FailsWhenAFileIsInTheWay) {
  std::ofstream(root_ / "blocker") << "x";
  // The path runs through a regular file, so creation must fail, and the error text must name the
  // component that blocks it.
  const auto under_file = create_private_directory(root_ / "blocker" / "data");
  ASSERT_FALSE(under_file.has_value());
  EXPECT_NE(under_file.error().message.find("blocker"), std::string::npos);
  // A regular file at the target itself is also refused rather than accepted as the directory.
  EXPECT_FALSE(create_private_directory(root_ / "blocker").has_value());
}

}  // namespace
}  // namespace quarle::app
