#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "update/byte_buffer.hpp"
#include "update/cancel.hpp"
#include "update/http_client.hpp"
#include "update/install.hpp"
#include "update/platform.hpp"
#include "update/rfc3339.hpp"
#include "update/settings.hpp"
#include "util/error.hpp"
#include "util/semver.hpp"

namespace quarle::update {

// Asks the release host about newer versions of this program.
struct Updater {
  UpdaterSettings settings;
  util::SemVer running_version;
  PlatformIdentity platform;
  std::string user_agent;
};

// A newer (or, with allowDowngrades, different) version that the release host offers. It
// carries everything the download, verification and installation need.
struct UpdateOffer {
  std::string running_version;  // canonical semantic-version text
  std::string offered_version;  // canonical semantic-version text
  std::optional<DateTime> publish_time;
  std::optional<std::string> release_notes;
  std::string platform_key;
  std::string package_url;
  std::string signature;
  std::string manifest_json;  // the manifest as received

  TlsOptions tls;
  std::string user_agent;
  std::string pubkey;
  bool require_signed_version = false;
  PackageKind kind = PackageKind::Unknown;
  std::filesystem::path program_file;
};

// Fails with "Updater does not have any endpoints set." when there is no endpoint.
util::Result<Updater> make_updater(UpdaterSettings settings, util::SemVer running_version,
                                   PlatformIdentity platform);

// Asks each endpoint in turn; nullopt when there is nothing newer to offer. Blocking: run it on
// a worker. Everything it uses is copied in, so the caller may go away while it runs.
util::Result<std::optional<UpdateOffer>> check_release(const Updater& updater,
                                                       const CancelToken& cancel = {});

// Chunk length and, when the server sent one, the total length.
using ProgressCallback = std::function<void(std::size_t, std::optional<std::uint64_t>)>;
using CompleteCallback = std::function<void()>;

// Downloads the offered package into memory (nothing is written to disk).
util::Result<ByteBuffer> download_package(const UpdateOffer& offer,
                                          const ProgressCallback& on_progress,
                                          const CompleteCallback& on_complete,
                                          const CancelToken& cancel = {});

// Downloads, verifies the signature and installs. Blocking, like check_release.
util::Result<void> fetch_and_install(const UpdateOffer& offer, const ProgressCallback& on_progress,
                                     const CompleteCallback& on_complete,
                                     const CancelToken& cancel = {});

// The version comparison of the check: newer, or (with `allow_downgrades`) any difference.
bool should_offer(const util::SemVer& running, const util::SemVer& offered, bool allow_downgrades);

}  // namespace quarle::update
