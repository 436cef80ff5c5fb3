// What the file-system scope admits after dialogs picked files and folders, with paths that
// try to leave a picked folder through "..", symbolic links or look-alike names.

#include "services/fs_scope.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/fs_path.hpp"

namespace quarle::services {
namespace {

namespace fs = std::filesystem;

class FsScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarle-fs-scope-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // Resolved, so that expectations compare with what the scope stores.
    root = fs::canonical(pattern);
    fs::create_directories(root / "in" / "a");
    fs::create_directories(root / "out");
    std::ofstream(root / "out" / "secret") << "s";
    fs::create_directory_symlink(root / "out", root / "in" / "link");
    fs::create_symlink(root / "out" / "secret", root / "in" / "file-link");
    fs::create_directory_symlink(root / "in", root / "alias");
  }
  void TearDown() override { fs::remove_all(root); }

  bool allows(const FsScope& scope, const std::string& relative) const {
    return scope.allows(write_target((root / relative).string()));
  }

  fs::path root;
};

TEST_F(FsScopeTest, FoldersReachTheirEntriesOrEverythingBelow) {
  struct Case {
    const char* path;
    bool children;     // picked "in" without recursive
    bool descendants;  // picked "in" with recursive
  };
  const Case cases[] = {
      {"in", true, true},
      {"in/x.txt", true, true},
      {"in/a/b.txt", false, true},
      {"in/a/../x.txt", true, true},
      {"in/./x.txt", true, true},
      {"in/../out/x.txt", false, false},
      {"in/a/../../out/secret", false, false},
      {"in/link/secret", false, false},     // a link inside leads out
      {"in/link/../in/x.txt", true, true},  // ".." after a link is taken from its target
      {"alias/x.txt", true, true},          // a link to the folder leads in
      {"inside.txt", false, false},         // a look-alike name next to it
      {"in-other/x.txt", false, false},
      {"", false, false},
  };
  FsScope children;
  children.allow_folder(root / "in", false);
  FsScope descendants;
  descendants.allow_folder(root / "in", true);
  for (const auto& c : cases) {
    EXPECT_EQ(allows(children, c.path), c.children) << c.path;
    EXPECT_EQ(allows(descendants, c.path), c.descendants) << c.path;
  }
}

TEST_F(FsScopeTest, AFileReachesItselfOnly) {
  FsScope scope;
  scope.allow_file(root / "in" / "report.png");
  scope.allow_file(root / "alias" / "a" / "other.png");  // stored through the link's target
  for (const char* path :
       {"in/report.png", "alias/report.png", "in/a/../report.png", "in/a/other.png"}) {
    EXPECT_TRUE(allows(scope, path)) << path;
  }
  for (const char* path :
       {"in", "in/report.png/x", "in/report.pn", "in/a/report.png", "in/x.png"}) {
    EXPECT_FALSE(allows(scope, path)) << path;
  }
}

TEST_F(FsScopeTest, ALinkAsTheLastComponentIsKeptNotFollowed) {
  // The target keeps the link's own name (opening it refuses to follow it), so a picked link
  // never admits the file it points at.
  FsScope scope;
  scope.allow_file(root / "in" / "file-link");
  EXPECT_EQ(write_target((root / "in" / "file-link").string()), root / "in" / "file-link");
  EXPECT_TRUE(allows(scope, "in/file-link"));
  EXPECT_FALSE(allows(scope, "out/secret"));
}

TEST_F(FsScopeTest, NothingIsAdmittedByAnEmptyScopeOrARelativePath) {
  FsScope scope;
  EXPECT_FALSE(allows(scope, "in/x.txt"));
  scope.allow_folder(root, true);
  EXPECT_FALSE(scope.allows("in/x.txt"));
  EXPECT_FALSE(scope.allows(write_target("in/x.txt")));
  scope.allow_file("relative.txt");  // not a path a chooser returns; adds nothing
  EXPECT_EQ(scope.entries().size(), 1u);
}

TEST_F(FsScopeTest, TheRootFolderReachesEverything) {
  FsScope scope;
  scope.allow_folder("/", true);
  EXPECT_TRUE(allows(scope, "out/secret"));
  FsScope children;
  children.allow_folder("/", false);
  EXPECT_TRUE(children.allows("/x"));
  EXPECT_FALSE(children.allows("/x/y"));
}

}  // namespace
}  // namespace quarle::services
