/*
 * Drives the external minisign tool through run() to make a password-free key pair and to sign
 * files, then returns file text as base64. Each call sends minisign's stdout and stderr to one log
 * file next to its outputs. When minisign does not exit with 0, that log goes into the returned
 * error.
 */
#include "harness/release_signing.hpp"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "harness/process.hpp"
#include "util/base64.hpp"

namespace quarle::harness {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string base64_of_file(const fs::path& path) {
  const std::string text = read_file(path);
  return util::base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The program name is put in front so that run() looks it up in PATH. Both streams share one log,
// so the failure message below carries everything minisign printed.
util::Result<void> minisign(std::vector<std::string> args, const fs::path& log) {
  args.insert(args.begin(), "minisign");
  ProcessOptions options;
  options.argv = std::move(args);
  options.stdout_path = log;
  options.stderr_path = log;
  auto status = run(options, 120s);
  if (!status) return std::unexpected(status.error());
  if (!status->exited_with(0)) {
    // A death by signal goes through describe() the same way as a nonzero exit code, so both cases
    // fail here.
    return util::fail("minisign " + status->describe() + ": " + read_file(log));
  }
  return {};
}

}  // namespace

std::string SigningKey::pubkey() const {
  return base64_of_file(public_key);
}

util::Result<SigningKey> make_signing_key(const fs::path& dir, const std::string& name) {
  SigningKey key{dir / (name + ".pub"), dir / (name + ".key")};
  if (auto ok =
          minisign({"-G", "-W", "-f", "-p", key.public_key.string(), "-s", key.secret_key.string()},
                   dir / (name + ".log"));
      !ok) {
    return std::unexpected(ok.error());
  }
  return key;
}

util::Result<std::string> sign_release_file(const SigningKey& key, const fs::path& file,
                                            const std::string& trusted_comment, bool legacy) {
  // The signature is written next to the signed file under a fixed name, and the return statement
  // reads it back from there.
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> args = {"-S",           "-s", key.secret_key.string(), "-m",
                                   file.string(),  "-x", signature.string(),      "-t",
                                   trusted_comment};
  // -l selects the legacy signature in place of the prehashed one that is made otherwise.
  if (legacy) args.emplace_back("-l");
  if (auto ok = minisign(std::move(args), file.string() + ".sign.log"); !ok) {
    return std::unexpected(ok.error());
  }
  return base64_of_file(signature);
}

}  // namespace quarle::harness
