/*
 * Checks the configured endpoints for a release, decides whether to offer it, then downloads,
 * verifies and installs the package. make_updater builds the Updater once, and check_release uses
 * it to produce an UpdateOffer that copies everything the later steps need. download_package and
 * fetch_and_install therefore read only the offer. A caller runs check_release first and passes
 * its offer on; an empty result means there is no update.
 */
#include "update/updater.hpp"

#include <cstdint>

#include "update/http_status.hpp"
#include "update/minisign.hpp"
#include "update/release.hpp"
#include "util/url.hpp"

namespace quarle::update {
namespace {

constexpr char kUserAgentName[] = "quarle-updater/";

// The candidates in list notation: ["a", "b"].
std::string key_list(const std::vector<std::string>& keys) {
  // Two candidates give ["linux-x86_64-deb", "linux-x86_64"].
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\"" + keys[i] + "\"";
  }
  return out + "]";
}

struct Fetched {
  long status = 0;
  std::string body;
};

util::Result<Fetched> fetch_manifest(const Updater& updater, const std::string& url,
                                     const CancelToken& cancel) {
  Fetched fetched;
  HttpGetRequest request{
      .url = url,
      .user_agent = updater.user_agent,
      .accept = "application/json",
      .tls = {updater.settings.dangerous_accept_invalid_certs,
              updater.settings.dangerous_accept_invalid_hostnames},
      .cancel = cancel,
  };
  HttpGetHandlers handlers{
      // Only a 2xx body is read; 204 has none.
      .on_head = [](const HttpResponseHead& head) { return head.status / 100 == 2; },
      .on_chunk =
          [&](std::span<const std::uint8_t> chunk) {
            fetched.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return true;
          },
  };
  auto head = http_get(request, handlers);
  if (!head) return std::unexpected(head.error());
  // The status is kept even when the body was declined, so the caller can tell 204 and non-2xx
  // responses apart.
  fetched.status = head->status;
  return fetched;
}

}  // namespace

bool should_offer(const util::SemVer& running, const util::SemVer& offered, bool allow_downgrades) {
  const auto order = offered.compare_all(running);
  // With downgrades allowed, any different version is offered; otherwise only a greater one is,
  // and an equal version never is. Running 1.2.0 and offered 1.1.0, the release is offered only
  // with allow_downgrades.
  return allow_downgrades ? order != 0 : order > 0;
}

util::Result<Updater> make_updater(UpdaterSettings settings, util::SemVer running_version,
                                   PlatformIdentity platform) {
  // Without endpoints, check_release would have nothing to try.
  if (settings.endpoints.empty()) return util::fail("Updater does not have any endpoints set.");
  Updater updater;
  updater.user_agent = kUserAgentName + running_version.to_string();
  updater.settings = std::move(settings);
  updater.running_version = std::move(running_version);
  updater.platform = std::move(platform);
  return updater;
}

util::Result<std::optional<UpdateOffer>> check_release(const Updater& updater,
                                                       const CancelToken& cancel) {
  const std::string running_text = updater.running_version.to_string();
  std::optional<util::Error> last_error;
  std::optional<Release> release;
  std::string manifest_json;

  for (const auto& endpoint : updater.settings.endpoints) {
    const std::string filled = fill_endpoint_template(endpoint, running_text, updater.platform);
    auto url = util::Url::parse(filled);
    // A template that fills to an unparsable URL ends the whole check instead of moving on to the
    // next endpoint.
    if (!url) return std::unexpected(url.error());

    auto fetched = fetch_manifest(updater, url->href(), cancel);
    if (!fetched) {
      // A cancelled request stops the check at once; any other transport failure is remembered and
      // the next endpoint is tried.
      if (cancelled(cancel)) return std::unexpected(fetched.error());
      last_error = fetched.error();
      continue;
    }
    // A non-2xx status moves on without touching last_error, so an error from an earlier endpoint
    // still stands. A 204 means the server has no update.
    if (fetched->status / 100 != 2) continue;
    if (fetched->status == 204) return std::optional<UpdateOffer>();

    auto document = decode_manifest(fetched->body);
    // An undecodable body ends the check at once, whereas a body that decodes but fails
    // parse_release lets the next endpoint be tried.
    if (!document) return std::unexpected(document.error());
    auto parsed = parse_release(*document);
    if (!parsed) {
      last_error = parsed.error();
      continue;
    }
    // A success clears any earlier endpoint's error.
    last_error.reset();
    release = std::move(*parsed);
    manifest_json = std::move(fetched->body);
    break;
  }
  // An error is returned whenever the last recorded one was not cleared by a success. The generic
  // message appears only when every endpoint gave a non-2xx status and none gave an error.
  if (last_error) return std::unexpected(*last_error);
  if (!release) return util::fail("Could not fetch a valid release JSON from the remote");

  if (!should_offer(updater.running_version, release->version, updater.settings.allow_downgrades)) {
    return std::optional<UpdateOffer>();
  }

  const auto candidates = platform_key_candidates(updater.platform);
  const PlatformEntry* entry = nullptr;
  std::string platform_key;
  for (const auto& key : candidates) {
    // A flat manifest serves the first candidate, so platform_key becomes that key. Otherwise the
    // first candidate present in platforms wins: a deb build finds "linux-x86_64" when no "-deb"
    // entry exists.
    if (release->flat) {
      entry = &*release->flat;
    } else if (release->platforms) {
      if (const auto it = release->platforms->find(key); it != release->platforms->end()) {
        entry = &it->second;
      }
    }
    if (entry != nullptr) {
      platform_key = key;
      break;
    }
  }
  if (entry == nullptr) {
    return util::fail("None of the fallback platforms `" + key_list(candidates) +
                      "` were found in the response `platforms` object");
  }

  UpdateOffer offer;
  offer.running_version = running_text;
  offer.offered_version = release->version.to_string();
  offer.publish_time = release->pub_date;
  offer.release_notes = release->notes;
  offer.platform_key = platform_key;
  offer.package_url = entry->url;
  offer.signature = entry->signature;
  // The raw body is kept as received, alongside the parsed fields.
  offer.manifest_json = std::move(manifest_json);
  offer.tls = {updater.settings.dangerous_accept_invalid_certs,
               updater.settings.dangerous_accept_invalid_hostnames};
  offer.user_agent = updater.user_agent;
  offer.pubkey = updater.settings.pubkey;
  offer.require_signed_version = updater.settings.require_signed_version;
  offer.kind = updater.platform.kind;
  offer.program_file = updater.platform.program_file;
  return std::optional<UpdateOffer>(std::move(offer));
}

util::Result<ByteBuffer> download_package(const UpdateOffer& offer,
                                          const ProgressCallback& on_progress,
                                          const CompleteCallback& on_complete,
                                          const CancelToken& cancel) {
  ByteBuffer buffer;
  std::optional<std::uint64_t> total;
  HttpGetRequest request{
      .url = offer.package_url,
      .user_agent = offer.user_agent,
      .accept = "application/octet-stream",
      .tls = offer.tls,
      .cancel = cancel,
  };
  HttpGetHandlers handlers{
      .on_head =
          [&](const HttpResponseHead& head) {
            if (head.status / 100 != 2) return false;
            total = head.content_length;
            // The declared length is mapped at once (bounded, since the header is only the
            // server's word); the buffer grows past it if the body is longer.
            constexpr std::uint64_t kMaxReserve = std::uint64_t{4} << 30;
            if (total) buffer.reserve(static_cast<std::size_t>(std::min(*total, kMaxReserve)));
            return true;
          },
      .on_chunk =
          [&](std::span<const std::uint8_t> chunk) {
            // Returning false from either handler ends the transfer, and a failed append does so.
            // Progress reports each chunk's size together with the declared total, if there is
            // one.
            if (!buffer.append(chunk)) return false;
            if (on_progress) on_progress(chunk.size(), total);
            return true;
          },
  };
  auto head = http_get(request, handlers);
  if (!head) return std::unexpected(head.error());
  // When on_head declined a non-2xx response, the result still carries that status, and it becomes
  // the error here. on_complete runs only after a full 2xx body.
  if (head->status / 100 != 2) {
    return util::fail("`Download request failed with status: " + http_status_text(head->status) +
                      "`");
  }
  if (on_complete) on_complete();
  return buffer;
}

util::Result<void> fetch_and_install(const UpdateOffer& offer, const ProgressCallback& on_progress,
                                     const CompleteCallback& on_complete,
                                     const CancelToken& cancel) {
  auto package = download_package(offer, on_progress, on_complete, cancel);
  if (!package) return std::unexpected(package.error());
  // The signature is checked against the offered version before anything is installed, and its
  // failure is returned unchanged.
  if (auto ok = verify_update_signature(offer.pubkey, offer.signature, *package,
                                        offer.offered_version, offer.require_signed_version);
      !ok) {
    return ok;
  }
  // This is the last point where cancellation stops the update before install_update is called.
  if (cancelled(cancel)) return util::fail("the update was cancelled");
  InstallTarget target;
  target.kind = offer.kind;
  target.program_file = offer.program_file;
  return install_update(*package, target);
}

}  // namespace quarle::update
