// The package-kind marker: found in the built program, rewritten in a copy by the packaging
// tool, and read back at run time.

#include "update/package_kind.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/child_process.hpp"

namespace quarle::update {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// A failed launch is recorded as a test failure and replaced by a default `ChildResult`, so the
// expectations that follow fail instead of dereferencing an empty result.
ChildResult run(std::vector<std::string> argv) {
  auto result = run_child({.argv = std::move(argv), .input = std::nullopt, .capture_output = true});
  EXPECT_TRUE(result.has_value());
  return result ? *result : ChildResult{};
}

// Codes are exact three-letter uppercase strings, so `app` is unknown. `PAC` maps to `Pacman`, yet
// its name is `unknown`.
TEST(PackageKind, CodesAndNames) {
  const struct {
    const char* code;
    PackageKind kind;
    const char* name;
  } cases[] = {
      {"DEB", PackageKind::Deb, "deb"},           {"RPM", PackageKind::Rpm, "rpm"},
      {"APP", PackageKind::AppImage, "appimage"}, {"PAC", PackageKind::Pacman, "unknown"},
      {"MSI", PackageKind::Msi, "msi"},           {"NSS", PackageKind::Nsis, "nsis"},
      {"XYZ", PackageKind::Unknown, "unknown"},   {"app", PackageKind::Unknown, "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package_kind_from_code(c.code), c.kind) << c.code;
    EXPECT_EQ(package_kind_name(c.kind), c.name) << c.code;
  }
  EXPECT_EQ(package_kind_marker_prefix(), "QUARLE_CLOUD_BUNDLE_KIND");
}

TEST(PackageKind, RewriteNeedsExactlyOneMarker) {
  const std::string marker = package_kind_marker_prefix();
  // The `\x7F` escape is closed off as its own literal, so the hex letters `E` and `F` that follow
  // are not absorbed into it.
  auto one = bytes(
      "\x7F"
      "ELF..." +
      marker + "APP\0tail");
  ASSERT_TRUE(set_package_kind_code(one, "RPM").has_value());
  EXPECT_EQ(std::string(one.begin(), one.end()),
            "\x7F"
            "ELF..." +
                marker + "RPM\0tail");
  // An unknown code is refused.
  EXPECT_FALSE(set_package_kind_code(one, "ABC").has_value());

  // The prefix is 24 characters, so its first 20 alone are no marker.
  auto none = bytes("no marker here " + marker.substr(0, 20));
  EXPECT_EQ(set_package_kind_code(none, "DEB").error().message, "no package kind marker found");
  auto two = bytes(marker + "APP" + marker + "DEB");
  // Two markers are ambiguous. The rewrite fails and the bytes stay unchanged.
  EXPECT_FALSE(set_package_kind_code(two, "DEB").has_value());
  EXPECT_EQ(std::string(two.begin(), two.end()), marker + "APP" + marker + "DEB");
  // The prefix alone, or followed by something that is not a code, is no marker.
  EXPECT_TRUE(find_package_kind_markers(bytes(marker + "ap" + marker)).empty());
}

TEST(PackageKind, TheProgramCarriesAppImageAndACopyCanBeRewritten) {
  const auto program = read_bytes(QUARLE_PROGRAM_PATH);
  const auto markers = find_package_kind_markers(program);
  ASSERT_EQ(markers.size(), 1U);
  // The code occupies bytes 24 to 26 after the marker's start, right after the 24-character
  // prefix.
  EXPECT_EQ(std::string(program.begin() + markers[0] + 24, program.begin() + markers[0] + 27),
            "APP");

  const fs::path copy =
      fs::temp_directory_path() / ("quarle-kind-probe-" + std::to_string(getpid()));
  // The probe prints the name of its own kind. It is copied so that the rewriting tool can change
  // the copy in place without touching the built file.
  fs::copy_file(QUARLE_PACKAGE_KIND_PROBE, copy, fs::copy_options::overwrite_existing);
  EXPECT_EQ(run({copy.string()}).output, "appimage\n");
  for (const auto& [code, name] :
       {std::pair{"DEB", "deb\n"}, {"RPM", "rpm\n"}, {"PAC", "unknown\n"}}) {
    EXPECT_TRUE(run({QUARLE_SET_PACKAGE_KIND, copy.string(), code}).succeeded()) << code;
    EXPECT_EQ(run({copy.string()}).output, name) << code;
  }
  EXPECT_FALSE(run({QUARLE_SET_PACKAGE_KIND, copy.string(), "ZIP"}).succeeded());
  fs::remove(copy);
  // A file without a marker is refused and left as it was.
  const fs::path plain =
      fs::temp_directory_path() / ("quarle-kind-plain-" + std::to_string(getpid()));
  // The temporary stream writes and closes at the end of the statement, before the tool reads the
  // file.
  std::ofstream(plain) << "no marker";
  EXPECT_FALSE(run({QUARLE_SET_PACKAGE_KIND, plain.string(), "DEB"}).succeeded());
  EXPECT_EQ(read_bytes(plain), bytes("no marker"));
  fs::remove(plain);
}

}  // namespace
}  // namespace quarle::update
