// The file-system commands' inputs: option records, byte bodies, path headers and file URLs,
// and where the base directories lie.

#include "services/fs_options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/base_directory.hpp"
#include "services/fs_path.hpp"

namespace quarle::services {
namespace {

using nlohmann::json;

// Returns the error message, or a fixed marker on success. A comparison with an expected message
// then fails visibly instead of reading a missing error.
std::string error_of(const auto& result) {
  return result ? std::string("(no error)") : result.error().message;
}

TEST(WriteFileFlags, DefaultsAndMembers) {
  // An absent header, the literal texts "null" and "undefined", an empty record, and a record with
  // an unknown key plus a null append all give the defaults. Unknown keys are therefore ignored,
  // and a null member counts as absent.
  for (const std::optional<std::string_view> header :
       {std::optional<std::string_view>(), std::optional<std::string_view>("null"),
        std::optional<std::string_view>("undefined"), std::optional<std::string_view>("{}"),
        std::optional<std::string_view>(R"({"unknown": 1, "append": null})")}) {
    auto flags = write_file_flags(header);
    ASSERT_TRUE(flags) << error_of(flags);
    EXPECT_FALSE(flags->append);
    EXPECT_TRUE(flags->create);
    EXPECT_FALSE(flags->create_new);
    EXPECT_EQ(flags->mode, 0666u);
    EXPECT_FALSE(flags->base_dir);
  }
  // JSON numbers are decimal, so mode 384 is octal 0600, and base directory 21 maps to Home.
  auto flags = write_file_flags(
      R"({"append": true, "create": false, "createNew": true, "mode": 384, "baseDir": 21})");
  ASSERT_TRUE(flags) << error_of(flags);
  EXPECT_TRUE(flags->append);
  EXPECT_FALSE(flags->create);
  EXPECT_TRUE(flags->create_new);
  EXPECT_EQ(flags->mode, 0600u);
  EXPECT_EQ(flags->base_dir, BaseDir::Home);
}

TEST(WriteFileFlags, MalformedOptions) {
  const std::string all =
      "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
      "20, 21, 22 or 23";
  // Each header must produce this exact message. The mode has to fit in twelve bits, 0 to 4095.
  // The base directory has to be an integer from 1 to 23, and the message lists every accepted
  // value.
  const std::pair<const char*, std::string> cases[] = {
      {"{", "the options are not JSON"},
      {"[]", "invalid type: array, expected a record"},
      {R"({"append": "yes"})", "invalid type for `append`: expected a boolean, found string"},
      {R"({"mode": 4096})",
       "invalid mode: invalid value: 4096, expected an integer from 0 to 4095"},
      {R"({"mode": -1})", "invalid mode: invalid value: -1, expected an integer from 0 to 4095"},
      {R"({"baseDir": 0})", "invalid value: 0, expected one of " + all},
      {R"({"baseDir": 24})", "invalid value: 24, expected one of " + all},
      {R"({"baseDir": "Home"})", "invalid type: \"Home\", expected one of " + all},
  };
  for (const auto& [header, message] : cases)
    EXPECT_EQ(error_of(write_file_flags(header)), message);
}

// This takes parsed JSON rather than header text. A null value yields read-only defaults, and 12
// maps to Temp.
TEST(FileOpenFlags, DefaultsAndMembers) {
  auto defaults = file_open_flags(nullptr);
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(defaults->read);
  EXPECT_FALSE(defaults->write || defaults->append || defaults->truncate || defaults->create ||
               defaults->create_new);
  auto flags = file_open_flags(json{
      {"read", false}, {"write", true}, {"truncate", true}, {"create", true}, {"baseDir", 12}});
  ASSERT_TRUE(flags) << error_of(flags);
  EXPECT_FALSE(flags->read);
  EXPECT_TRUE(flags->write && flags->truncate && flags->create);
  EXPECT_EQ(flags->base_dir, BaseDir::Temp);
  // A number where a boolean is expected is a type error; it is not read as truthy.
  EXPECT_EQ(error_of(file_open_flags(json{{"write", 1}})),
            "invalid type for `write`: expected a boolean, found number");
}

// Only arrays of integers from 0 to 255 become bytes. An out-of-range integer is reported with its
// value. Fractions, strings and non-arrays all get the generic unexpected-body message.
TEST(BytesToWrite, ArraysOfBytesOnly) {
  auto hi = bytes_to_write(json::parse("[104, 105]"));
  ASSERT_TRUE(hi);
  EXPECT_EQ(std::string(hi->begin(), hi->end()), "hi");
  EXPECT_TRUE(bytes_to_write(json::array())->empty());
  const std::pair<const char*, const char*> cases[] = {
      {"[300]", "invalid byte in the data to write: 300"},
      {"[1, -1]", "invalid byte in the data to write: -1"},
      {"[1.5]", "unexpected invoke body"},
      {"[\"a\"]", "unexpected invoke body"},
      {"{}", "unexpected invoke body"},
      {"\"hi\"", "unexpected invoke body"},
  };
  for (const auto& [body, message] : cases)
    EXPECT_EQ(error_of(bytes_to_write(json::parse(body))), message) << body;
}

// Headers are percent-decoded first. A file URL inside is then decoded again as a URL: "%2520"
// becomes "%20" and then a space. Relative paths pass through unchanged.
TEST(FsPaths, HeadersAndFileUrls) {
  const std::pair<std::optional<std::string_view>, std::string> good[] = {
      {"%2Ftmp%2Fa%20b.txt", "/tmp/a b.txt"},
      {"/tmp/%C3%A9.txt", "/tmp/\xC3\xA9.txt"},
      {"file%3A%2F%2F%2Ftmp%2Fa%2520b.txt", "/tmp/a b.txt"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"relative.txt", "relative.txt"},
  };
  for (const auto& [header, path] : good) {
    auto decoded = path_from_header(header);
    ASSERT_TRUE(decoded) << error_of(decoded);
    EXPECT_EQ(*decoded, path);
  }
  // Decoded bytes must form valid UTF-8, so a lone 0xFF is refused. A file URL may name no host,
  // or localhost only.
  const std::pair<std::optional<std::string_view>, std::string> bad[] = {
      {std::nullopt, "missing file path"},
      {"/tmp/%FF.txt", "path is not a valid UTF-8"},
      {"file:///tmp/%FF", "path is not a valid UTF-8"},
      {"file://example.org/etc/hosts",
       "file URL with a host other than localhost: file://example.org/etc/hosts"},
  };
  for (const auto& [header, message] : bad) EXPECT_EQ(error_of(path_from_header(header)), message);
}

// Plain folders come straight from the UserDirs fields, and Resource maps to the executable
// folder. The App* kinds append the identifier passed in. Logs sit under the app data folder, and
// Font and Executable are built from data and home.
TEST(BaseDirectories, MapToTheDesktopsFoldersAndTheApplicationsOwn) {
  UserDirs dirs;
  dirs.home = "/home/u";
  dirs.config = "/home/u/.config";
  dirs.data = "/home/u/.local/share";
  dirs.cache = "/home/u/.cache";
  dirs.temp = "/tmp";
  dirs.pictures = "/home/u/Pictures";
  dirs.executable_folder = "/opt/q";
  const std::pair<BaseDir, const char*> cases[] = {
      {BaseDir::Home, "/home/u"},
      {BaseDir::Picture, "/home/u/Pictures"},
      {BaseDir::Temp, "/tmp"},
      {BaseDir::Resource, "/opt/q"},
      {BaseDir::AppConfig, "/home/u/.config/com.example.app"},
      {BaseDir::AppData, "/home/u/.local/share/com.example.app"},
      {BaseDir::AppLocalData, "/home/u/.local/share/com.example.app"},
      {BaseDir::AppCache, "/home/u/.cache/com.example.app"},
      {BaseDir::AppLog, "/home/u/.local/share/com.example.app/logs"},
      {BaseDir::Font, "/home/u/.local/share/fonts"},
      {BaseDir::Executable, "/home/u/.local/bin"},
  };
  for (const auto& [dir, path] : cases) {
    auto found = base_directory(dir, dirs, "com.example.app");
    ASSERT_TRUE(found) << base_dir_name(dir) << ": " << error_of(found);
    EXPECT_EQ(found->string(), path) << base_dir_name(dir);
  }
  // Kinds with no UserDirs field fail with a message naming the folder.
  EXPECT_EQ(error_of(base_directory(BaseDir::Audio, dirs, "x")),
            "this desktop has no Audio folder");
  EXPECT_EQ(error_of(base_directory(BaseDir::Runtime, dirs, "x")),
            "this desktop has no Runtime folder");
  // Every integer from 1 to kBaseDirCount must map back to the enum value with that number, so the
  // enum numbering matches the JSON values.
  for (int n = 1; n <= kBaseDirCount; ++n) EXPECT_EQ(static_cast<int>(*base_dir_from_json(n)), n);
}

}  // namespace
}  // namespace quarle::services
