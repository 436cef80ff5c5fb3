// scripts/release.sh run as a release manager runs it, with a throwaway key; what it writes is
// read the way an installation reads it: the manifest with the updater's parser and platform
// keys, each package's signature with the updater's verifier and with minisign itself.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/process.hpp"
#include "harness/release_signing.hpp"
#include "update/minisign.hpp"
#include "update/payload.hpp"
#include "update/platform.hpp"
#include "update/release.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quarle::harness::read_file;
using quarle::update::PackageKind;

constexpr char kBaseUrl[] = "https://releases.example.org/quarle/desktop/0.1.1";

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct ScriptRun {
  quarle::harness::ExitStatus status;
  std::string output;
};

class ReleaseScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside the repository, as the script demands of a secret key.
    std::string pattern = (fs::temp_directory_path() / "quarle-release-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    auto key = quarle::harness::make_signing_key(dir_, "release");
    ASSERT_TRUE(key) << key.error().message;
    key_ = *key;

    // The built package and its release record, with the throwaway key as the updater's key.
    packages_ = dir_ / "packages";
    fs::create_directories(packages_);
    info_ = nlohmann::json::parse(read_file(QUARLE_RELEASE_INFO));
    info_["pubkey"] = key_.pubkey();
    deb_name_ = info_["packages"]["deb"].get<std::string>();
    fs::copy_file(QUARLE_DEB_PATH, packages_ / deb_name_);
    write_info();
  }

  void TearDown() override { fs::remove_all(dir_); }

  void write_info() { write_file(packages_ / "release.json", info_.dump(2)); }

  // An AppImage of this version beside the Debian package (any ELF file serves the signing).
  std::string add_appimage() {
    const std::string name =
        "Quarle_Cloud-" + info_["version"].get<std::string>() + "-x86_64.AppImage";
    info_["packages"]["appimage"] = name;
    write_info();
    fs::copy_file("/bin/true", packages_ / name);
    return name;
  }

  ScriptRun release(std::vector<std::string> args) {
    args.insert(args.begin(), QUARLE_RELEASE_SCRIPT);
    quarle::harness::ProcessOptions options;
    options.argv = std::move(args);
    options.stdout_path = dir_ / "release.log";
    options.stderr_path = dir_ / "release.log";
    auto status = quarle::harness::run(options, 120s);
    EXPECT_TRUE(status) << (status ? "" : status.error().message);
    return {status ? *status : quarle::harness::ExitStatus{true, 0, 9},
            read_file(dir_ / "release.log")};
  }

  ScriptRun release_with_key(const fs::path& key, const std::string& base_url = kBaseUrl) {
    return release(
        {"--key", key.string(), "--base-url", base_url, "--packages", packages_.string()});
  }

  quarle::update::Release parsed_manifest() {
    auto release = quarle::update::parse_release_text(read_file(packages_ / "latest.json"));
    EXPECT_TRUE(release) << (release ? "" : release.error().message);
    return release ? *release : quarle::update::Release{};
  }

  // The entry that an installation of `kind` takes, as the updater chooses it.
  static const quarle::update::PlatformEntry* entry_for(const quarle::update::Release& release,
                                                        PackageKind kind, std::string* key) {
    quarle::update::PlatformIdentity platform;
    platform.kind = kind;
    for (const auto& candidate : quarle::update::platform_key_candidates(platform)) {
      if (!release.platforms) return nullptr;
      if (auto it = release.platforms->find(candidate); it != release.platforms->end()) {
        *key = candidate;
        return &it->second;
      }
    }
    return nullptr;
  }

  void expect_signature_accepted(const quarle::update::PlatformEntry& entry,
                                 const std::string& file) {
    const auto data = bytes_of(packages_ / file);
    auto ok = quarle::update::verify_update_signature(key_.pubkey(), entry.signature, data,
                                                      info_["version"].get<std::string>(),
                                                      /*require_version=*/true);
    EXPECT_TRUE(ok) << file << ": " << (ok ? "" : ok.error().message);

    // The signature file written beside the package is what the manifest carries, and
    // minisign itself accepts it.
    quarle::harness::ProcessOptions verify;
    verify.argv = {"minisign", "-V",
                   "-p",       key_.public_key.string(),
                   "-m",       (packages_ / file).string(),
                   "-x",       (packages_ / (file + ".minisig")).string()};
    verify.stdout_path = dir_ / "minisign.log";
    verify.stderr_path = dir_ / "minisign.log";
    auto status = quarle::harness::run(verify, 60s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited_with(0)) << read_file(dir_ / "minisign.log");
  }

  fs::path dir_;
  fs::path packages_;
  quarle::harness::SigningKey key_;
  nlohmann::json info_;
  std::string deb_name_;
};

TEST_F(ReleaseScript, DebianPackageAloneGetsItsOwnPlatformKey) {
  const auto run = release_with_key(key_.secret_key, std::string(kBaseUrl) + "/");
  ASSERT_TRUE(run.status.exited_with(0)) << run.output;

  const auto manifest = nlohmann::json::parse(read_file(packages_ / "latest.json"));
  EXPECT_EQ(manifest["version"], info_["version"]);
  EXPECT_EQ(manifest["notes"], info_["notes"]);
  const auto release = parsed_manifest();
  ASSERT_TRUE(release.pub_date.has_value());
  ASSERT_TRUE(release.platforms.has_value());
  EXPECT_EQ(release.platforms->size(), 1u);

  std::string key;
  const auto* entry = entry_for(release, PackageKind::Deb, &key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(key, "linux-x86_64-deb");
  EXPECT_EQ(entry->url, std::string(kBaseUrl) + "/" + deb_name_);
  expect_signature_accepted(*entry, deb_name_);
  EXPECT_TRUE(quarle::update::is_deb_payload(bytes_of(packages_ / deb_name_)));

  // An AppImage installation is not offered the Debian package.
  EXPECT_EQ(entry_for(release, PackageKind::AppImage, &key), nullptr);
}

TEST_F(ReleaseScript, EachKindBuiltGetsItsEntry) {
  const std::string appimage = add_appimage();
  const auto run = release_with_key(key_.secret_key);
  ASSERT_TRUE(run.status.exited_with(0)) << run.output;

  const auto release = parsed_manifest();
  ASSERT_TRUE(release.platforms.has_value());
  EXPECT_EQ(release.platforms->size(), 2u);
  const struct {
    PackageKind kind;
    std::string key;
    std::string file;
  } cases[] = {{PackageKind::Deb, "linux-x86_64-deb", deb_name_},
               {PackageKind::AppImage, "linux-x86_64-appimage", appimage}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::string key;
    const auto* entry = entry_for(release, c.kind, &key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(entry->url, std::string(kBaseUrl) + "/" + c.file);
    expect_signature_accepted(*entry, c.file);
  }
}

TEST_F(ReleaseScript, RefusesWhatWouldPublishABrokenRelease) {
  // A key inside the repository's tree.
  const fs::path in_repo = fs::path(QUARLE_SOURCE_DIR) / "build" / "release-test-key.key";
  fs::create_directories(in_repo.parent_path());
  fs::copy_file(key_.secret_key, in_repo, fs::copy_options::overwrite_existing);
  const auto repo_run = release_with_key(in_repo);
  fs::remove(in_repo);
  EXPECT_FALSE(repo_run.status.exited_with(0));
  EXPECT_NE(repo_run.output.find("inside the repository"), std::string::npos) << repo_run.output;

  // A key that is not the one whose public half the program carries.
  auto other = quarle::harness::make_signing_key(dir_, "other");
  ASSERT_TRUE(other);
  const auto other_run = release_with_key(other->secret_key);
  EXPECT_FALSE(other_run.status.exited_with(0));
  EXPECT_NE(other_run.output.find("does not match the updater's public key"), std::string::npos)
      << other_run.output;

  // Addresses the updater could not or should not download from.
  for (const std::string url : {"http://releases.example.org/x", "releases.example.org",
                                "https://releases.example.org/x?v=1"}) {
    const auto run = release_with_key(key_.secret_key, url);
    EXPECT_FALSE(run.status.exited_with(0)) << url;
    EXPECT_NE(run.output.find("base URL must be an https address"), std::string::npos)
        << run.output;
  }

  // Nothing of this version was built.
  fs::remove(packages_ / deb_name_);
  const auto empty_run = release_with_key(key_.secret_key);
  EXPECT_FALSE(empty_run.status.exited_with(0));
  EXPECT_NE(empty_run.output.find("none of the packages"), std::string::npos) << empty_run.output;

  // None of the refused runs left a manifest.
  EXPECT_FALSE(fs::exists(packages_ / "latest.json"));
}

}  // namespace
