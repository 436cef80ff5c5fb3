// Signature checking against keys and signatures made by the real minisign tool.

#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/child_process.hpp"
#include "util/base64.hpp"

namespace quarle::update {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so no newline translation alters the key or signature text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The updater receives both the public key and the signature as base64 of their file text.
std::string b64(const std::string& text) {
  return util::base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// A failed ASSERT returns from this helper only. The caller keeps running with the test already
// marked failed.
void run(std::vector<std::string> argv) {
  auto result = run_child({.argv = std::move(argv), .input = std::nullopt, .capture_output = true});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_TRUE(result->succeeded()) << "minisign failed";
}

// Two throwaway key pairs and a package, made once for the suite.
class Minisign : public ::testing::Test {
 protected:
  // Generates key pairs a and b once per suite, unencrypted (-W) and overwriting (-f), in a folder
  // named after the process id. Then writes the package that every later signature covers.
  static void SetUpTestSuite() {
    dir_ =
        new fs::path(fs::temp_directory_path() / ("quarle-minisign-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    for (const char* name : {"a", "b"}) {
      run({"minisign", "-G", "-W", "-f", "-p", (*dir_ / (std::string(name) + ".pub")).string(),
           "-s", (*dir_ / (std::string(name) + ".key")).string()});
    }
    write_text(*dir_ / "package", kPackage);
  }
  static void TearDownTestSuite() {
    // The static path was heap-allocated in SetUpTestSuite and is freed only after its folder is
    // removed.
    fs::remove_all(*dir_);
    delete dir_;
  }

  // Signs the package with key `key` ("a" or "b"); the signature file's base64 text.
  static std::string sign(const char* key, const std::string& trusted_comment, bool legacy) {
    // Every call overwrites the same signature file, so each result is read back before the next
    // signing.
    const fs::path sig = *dir_ / "package.minisig";
    std::vector<std::string> argv = {"minisign", "-S",
                                     "-s",       (*dir_ / (std::string(key) + ".key")).string(),
                                     "-m",       (*dir_ / "package").string(),
                                     "-x",       sig.string(),
                                     "-t",       trusted_comment};
    // -l signs the message itself rather than its hash, which the parser reports as not prehashed.
    if (legacy) argv.push_back("-l");
    run(argv);
    return read_text(sig);
  }
  static std::string pubkey(const char* key) {
    return b64(read_text(*dir_ / (std::string(key) + ".pub")));
  }

  static constexpr const char* kPackage = "the new program, version 1.4.0";
  static fs::path* dir_;
};
fs::path* Minisign::dir_ = nullptr;

// Both signature forms by key a over the exact package verify against version 1.4.0, even with the
// signed version required.
TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheRightKey) {
  for (const bool legacy : {false, true}) {
    const std::string sig = sign("a", "timestamp:1700000000\tfile:package\tversion:1.4.0", legacy);
    const auto parsed = parse_minisign_signature(sig);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->prehashed, !legacy);
    const auto ok = verify_update_signature(pubkey("a"), b64(sig), bytes(kPackage), "1.4.0", true);
    EXPECT_TRUE(ok.has_value()) << (legacy ? "legacy: " : "prehashed: ") << ok.error().message;
  }
  // A leading "v" on either side does not count.
  const std::string tagged = sign("a", "version:v1.4.0", false);
  // The trusted comment says "v1.4.0" and the announced version is "1.4.0", yet they match.
  EXPECT_TRUE(verify_update_signature(pubkey("a"), b64(tagged), bytes(kPackage), "1.4.0", true));
}

TEST_F(Minisign, RefusesWhatWasNotSignedByTheKeyForThisPackageAndVersion) {
  const std::string good = sign("a", "timestamp:1\tversion:1.4.0", false);
  const std::string good_legacy = sign("a", "timestamp:1\tversion:1.4.0", true);
  const std::string other_key = sign("b", "timestamp:1\tversion:1.4.0", false);
  const std::string v141 = sign("a", "timestamp:1\tfile:package\tversion:1.4.1", false);
  const std::string unversioned = sign("a", "timestamp:1\tfile:package", false);

  // Only the trusted comment changes; 13 is the length of "version:1.4.0". The signature line
  // stays intact, so only the global signature over the comment can catch the edit.
  std::string tampered_comment = good;
  const auto at = tampered_comment.find("version:1.4.0");
  tampered_comment.replace(at, 13, "version:1.4.9");

  const struct {
    const char* what;
    std::string signature;
    std::string package;
    bool require_version;
    std::string error;
  } cases[] = {
      {"other key", other_key, kPackage, false, kUnexpectedKeyId},
      {"tampered package", good, std::string(kPackage) + "!", false, kVerificationFailed},
      {"tampered package, legacy", good_legacy, "The new program, version 1.4.0", false,
       kVerificationFailed},
      {"tampered trusted comment", tampered_comment, kPackage, false, kVerificationFailed},
      {"signed for 1.4.1", v141, kPackage, false,
       "The update was signed for version 1.4.1 but the update endpoint announced version 1.4.0. "
       "The endpoint response may have been tampered with to force installing a different "
       "release."},
      {"no version, required", unversioned, kPackage, true,
       "The update signature does not specify the version it was signed for, which "
       "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
       "`requireSignedVersion`."},
  };
  for (const auto& c : cases) {
    const auto result = verify_update_signature(pubkey("a"), b64(c.signature), bytes(c.package),
                                                "1.4.0", c.require_version);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().message, c.error) << c.what;
  }
  // Without the requirement, a signature whose trusted comment has no version field is accepted.
  EXPECT_TRUE(
      verify_update_signature(pubkey("a"), b64(unversioned), bytes(kPackage), "1.4.0", false));
}

TEST_F(Minisign, RefusesMalformedKeysAndSignatures) {
  const std::string sig = sign("a", "version:1.4.0", false);
  const std::string key = read_text(*dir_ / "a.pub");
  // Replaces the text of the given zero-based line and keeps its newline. A signature's lines are
  // the untrusted comment, the base64 signature, the trusted comment and the global signature.
  auto with_line = [](std::string text, std::size_t index, const std::string& replacement) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.replace(start, text.find('\n', start) - start, replacement);
  };
  // The algorithm bytes of the signature line, changed from "ED" to "EX".
  const std::string sig_line =
      sig.substr(sig.find('\n') + 1, sig.find('\n', sig.find('\n') + 1) - sig.find('\n') - 1);
  const auto raw = util::base64_decode(sig_line);
  ASSERT_TRUE(raw.has_value());
  std::vector<std::uint8_t> unknown_alg = *raw;
  // The bytes are re-encoded as valid base64, so only the algorithm check can reject them.
  unknown_alg[1] = 'X';

  EXPECT_EQ(
      parse_minisign_signature(with_line(sig, 1, util::base64_encode(unknown_alg))).error().message,
      kUnsupportedAlgorithm);
  // The cases are a first line without its prefix, a trusted comment without its prefix, a
  // signature line too short, a global signature that is not base64, and text cut off before the
  // trusted comment.
  for (const std::string& bad :
       {with_line(sig, 0, "a comment"), with_line(sig, 2, "comment"), with_line(sig, 1, "RWQ="),
        with_line(sig, 3, "!!!!"), sig.substr(0, sig.find("trusted comment"))}) {
    EXPECT_EQ(parse_minisign_signature(bad).error().message, kInvalidEncoding) << bad;
  }
  // A key with too short a key line, or with only its comment line, is refused the same way.
  for (const std::string& bad : {with_line(key, 1, "RWQ="), key.substr(0, key.find('\n'))}) {
    EXPECT_EQ(parse_minisign_public_key(bad).error().message, kInvalidEncoding) << bad;
  }

  // A signature whose base64 decodes to bytes that are not UTF-8 text.
  const std::string not_text = b64("\xff\xfe signature");
  // The text is valid base64 but decodes to non-UTF-8 bytes. The message quotes the base64 text as
  // given.
  EXPECT_EQ(verify_update_signature(pubkey("a"), not_text, bytes(kPackage), "1.4.0", false)
                .error()
                .message,
            "The signature " + not_text +
                " could not be decoded, please check if it is a valid base64 string. The "
                "signature must be the contents of the `.sig` file generated by the "
                "quarle-bundle bundler, as a string.");
  EXPECT_FALSE(
      verify_update_signature(pubkey("a"), "not base64!", bytes(kPackage), "1.4.0", false));
}

// Fields are split by tabs only, and the first "version:" field wins. With a space separator the
// field starts with "timestamp", so no version is found.
TEST(SignedVersion, FirstVersionFieldOfTheTrustedComment) {
  EXPECT_EQ(signed_version("timestamp:1\tfile:x\tversion:1.4.1\tversion:2.0.0"), "1.4.1");
  EXPECT_EQ(signed_version("version:1.0.0"), "1.0.0");
  EXPECT_EQ(signed_version("timestamp:1 version:1.0.0"), std::nullopt);
  EXPECT_EQ(signed_version(""), std::nullopt);
}

}  // namespace
}  // namespace quarle::update
