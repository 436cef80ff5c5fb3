// The dialogs' option records and how they set up the chooser: filter patterns and where it
// starts for a default path, judged against real folders.

#include "services/dialog_request.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/invocation.hpp"

namespace quarle::services {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Parsing goes through nlohmann's get, so the record's conversion reads camelCase keys such as
// defaultPath and skips unknown ones like "other".
TEST(DialogRequest, ReadsMembersIgnoresUnknownOnesAndNamesWhatIsWrong) {
  const auto open = json::parse(R"({"title": "Pick", "multiple": true, "directory": true,
      "recursive": true, "defaultPath": "/tmp", "pickerMode": "image", "canCreateDirectories": true,
      "fileAccessMode": "scoped", "other": [1],
      "filters": [{"name": "Images", "extensions": ["png", "jpg"]}]})")
                        .get<OpenDialogRequest>();
  EXPECT_EQ(open.title, "Pick");
  EXPECT_TRUE(open.multiple && open.directory && open.recursive);
  EXPECT_EQ(open.default_path, "/tmp");
  ASSERT_EQ(open.filters.size(), 1u);
  EXPECT_EQ(open.filters[0].name, "Images");

  // Absent members and a null title both leave the optional fields empty.
  const auto empty = json::object().get<SaveDialogRequest>();
  EXPECT_FALSE(empty.title || empty.default_path);
  const json null_title = {{"title", nullptr}};
  EXPECT_FALSE(null_title.get<SaveDialogRequest>().title);

  // Each input must throw; json_error_text turns the exception into the reason text, naming the
  // missing filter field, the wrong type or a document that is not an object.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"filters": [{"extensions": ["png"]}]})", "missing field `name`"},
      {R"({"filters": [{"name": "Images"}]})", "missing field `extensions`"},
      {R"({"defaultPath": 5})", "type must be string, but is number"},
      {R"({"multiple": "yes"})", "type must be boolean, but is string"},
      {R"([])", "invalid type: array, expected a record"},
  };
  for (const auto& [text, reason] : bad) {
    try {
      (void)json::parse(text).get<OpenDialogRequest>();
      // Reached only if parsing did not throw; ADD_FAILURE records it and lets the loop go on.
      ADD_FAILURE() << text;
    } catch (const std::exception& e) {
      EXPECT_EQ(shell::detail::json_error_text(e), reason) << text;
    }
  }
}

TEST(DialogRequest, FilterPatterns) {
  // An empty extension and "*" both match every file, and a dotted extension such as tar.gz is
  // kept whole.
  EXPECT_EQ(filter_patterns({"x", {"png", "", "*", "tar.gz"}}),
            (std::vector<std::string>{"*.png", "*", "*", "*.tar.gz"}));
}

TEST(DialogRequest, NormalisedPaths) {
  // Repeated slashes and "." parts collapse and a trailing slash goes, but ".." is kept as written
  // and the root stays "/".
  const std::pair<const char*, const char*> cases[] = {
      {"/a//b/./c/", "/a/b/c"}, {"./x", "x"}, {"/", "/"},
      {"a/../b", "a/../b"},     {"", ""},     {"//a", "/a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalise_path(in), out) << in;
}

TEST(DialogRequest, WhereTheChooserStarts) {
  // chooser_start checks real folders, so the cases need an existing folder and file.
  char pattern[] = "/tmp/quarle-chooser-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  fs::create_directory(root / "folder");
  std::ofstream(root / "file.png") << "x";
  struct Case {
    std::string path;
    std::optional<fs::path> folder;
    std::optional<std::string> name;
  };
  // An existing folder gives no name; an existing file splits into its folder and name; a missing
  // path still gives its parent, even a missing one, with its last part as the name; a bare
  // relative name gives no folder.
  const Case cases[] = {
      {(root / "folder").string() + "/", root / "folder", std::nullopt},
      {root.string() + "//./folder", root / "folder", std::nullopt},
      {(root / "file.png").string(), root, "file.png"},
      {(root / "missing" / "new.png").string(), root / "missing", "new.png"},
      {"/report.png", fs::path("/"), "report.png"},
      {"report.png", std::nullopt, "report.png"},
      {"/", fs::path("/"), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto start = chooser_start(c.path);
    EXPECT_EQ(start.folder, c.folder) << c.path;
    EXPECT_EQ(start.name, c.name) << c.path;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace quarle::services
