// The updater against a real HTTPS release host on loopback, under its real host name: the
// endpoint loop, the manifest request, the download with its progress, and a whole update from
// check to installed file, signed with the real minisign tool.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/process.hpp"
#include "harness/release_signing.hpp"
#include "harness/temp_home.hpp"
#include "harness/test_host.hpp"
#include "update/updater.hpp"

namespace quarle::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every manifest and package URL below starts with this, so each request carries the release
// host's name; the first test checks that name in the Host header.
const std::string kRelease = std::string("https://") + QUARLE_RELEASE_HOST_VALUE;

// Runs a command to its end; true when it exited with 0.
bool run_ok(std::vector<std::string> argv) {
  // An empty status, meaning the command could not be run or waited for within 60 seconds, counts
  // as failure just like a non-zero exit.
  harness::ProcessOptions options;
  options.argv = std::move(argv);
  const auto status = harness::run(options, 60s);
  return status && status->exited_with(0);
}

// Unwraps a Result, or throws its error message so that setup code can chain harness calls without
// checking each one; gtest reports an exception thrown in a test body as a failure of that test.
template <typename T>
T take(util::Result<T> result) {
  if (!result) throw std::runtime_error(result.error().message);
  return std::move(*result);
}

// One platform entry of a manifest. The url and signature are pasted in without escaping, so they
// must not contain quotes or backslashes.
std::string entry(const std::string& url, const std::string& signature) {
  return R"({"url": ")" + url + R"(", "signature": ")" + signature + R"("})";
}

class ReleaseHost : public testing::Test {
 protected:
  // The home directory comes first because updater() places the program file in its scratch
  // directory, which is created here since nothing else creates it.
  void SetUp() override {
    home = std::make_unique<harness::TempHome>(take(harness::TempHome::create("quarle-update")));
    fs::create_directories(home->scratch());
    host = take(harness::TestHost::start());
  }

  // A placeholder key is filled in when the settings carry none; only the last test sets a real
  // key and checks a signature. `running` must parse as a SemVer, because the parse result is
  // dereferenced unchecked.
  Updater updater(std::vector<std::string> endpoints, const std::string& running = "1.3.2",
                  UpdaterSettings settings = {}) {
    settings.endpoints = std::move(endpoints);
    if (settings.pubkey.empty()) settings.pubkey = "unused";
    PlatformIdentity platform;
    platform.kind = PackageKind::AppImage;
    platform.program_file = home->scratch() / "Quarle_Cloud.AppImage";
    return take(make_updater(settings, *util::SemVer::parse(running), platform));
  }

  // Only the path is kept, with the query dropped, in the order the host recorded the requests.
  // This shows which endpoints the updater's loop actually reached.
  std::vector<std::string> paths_requested() const {
    std::vector<std::string> paths;
    for (const auto& r : host->requests()) paths.push_back(r.path);
    return paths;
  }

  std::unique_ptr<harness::TempHome> home;
  std::unique_ptr<harness::TestHost> host;
};

TEST_F(ReleaseHost, CheckAsksWithItsHeadersAndFilledTemplateAndBuildsTheOffer) {
  const std::string body = R"({"version": "v1.4.0", "notes": "Faster", "pub_date":
      "2024-05-01T10:00:00Z", "platforms": {"linux-x86_64": )" +
                           entry(kRelease + "/pkg/1.4.0.AppImage", "SIG") + "}}";
  // Only the built-in endpoint's path gets a reply. A single request is recorded, so the templated
  // second endpoint is never tried once the first one yields a release.
  host->reply("/quarle/desktop/latest.json", harness::Reply::json(body));

  const auto offer = check_release(
      updater({QUARLE_UPDATE_ENDPOINT,
               kRelease + "/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}"},
              "1.3.2+build.7"));
  ASSERT_TRUE(offer.has_value()) << offer.error().message;
  ASSERT_TRUE(offer->has_value());
  // The manifest's leading "v" is dropped from the offered version.
  EXPECT_EQ((*offer)->offered_version, "1.4.0");
  // The build metadata "+build.7" is kept, both here and in the User-Agent header checked below.
  EXPECT_EQ((*offer)->running_version, "1.3.2+build.7");
  // The AppImage key was tried first and missed.
  EXPECT_EQ((*offer)->platform_key, "linux-x86_64");
  EXPECT_EQ((*offer)->package_url, kRelease + "/pkg/1.4.0.AppImage");
  EXPECT_EQ((*offer)->signature, "SIG");
  EXPECT_EQ((*offer)->release_notes, "Faster");
  // Parsed from the manifest's pub_date field.
  EXPECT_EQ((*offer)->publish_time->unix_seconds, 1714557600);
  // The raw manifest body is kept unchanged.
  EXPECT_EQ((*offer)->manifest_json, body);

  const auto requests = host->requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].host, QUARLE_RELEASE_HOST_VALUE);
  EXPECT_EQ(requests[0].header("User-Agent"), "quarle-updater/1.3.2+build.7");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");

  // The same with the templated endpoint alone: both placeholder encodings are filled.
  host->clear_requests();
  // With target and arch filled in, the templated endpoint resolves to this path; its query gets
  // the running version and bundle type.
  host->reply("/linux/x86_64/latest.json", harness::Reply::json(body));
  const auto templated = check_release(updater(
      {kRelease + "/{{target}}/{{arch}}/latest.json?v={{current_version}}&k={{bundle_type}}"},
      "1.3.2+build.7"));
  ASSERT_TRUE(templated.has_value()) << templated.error().message;
  ASSERT_EQ(host->requests().size(), 1U);
  // "+" in the version is sent encoded, so that it does not read as a space.
  EXPECT_EQ(host->requests()[0].query, "v=1.3.2%2Bbuild.7&k=appimage");
}

TEST_F(ReleaseHost, EndpointLoop) {
  const std::string valid = R"({"version": "1.4.0", "platforms": {"linux-x86_64-appimage": )" +
                            entry(kRelease + "/appimage", "S1") + R"(, "linux-x86_64": )" +
                            entry(kRelease + "/generic", "S2") + "}}";
  // A flat manifest that has a url but no signature. It is a release error, not a transport or
  // decode error.
  const std::string unsigned_flat = R"({"version": "1.4.0", "url": ")" + kRelease + R"(/p"})";
  // Nothing listens on this port: a connection error.
  const std::string refused = std::string("https://") + QUARLE_RELEASE_HOST_VALUE + ":1/a.json";
  const std::string a = kRelease + "/a.json";
  const std::string b = kRelease + "/b.json";

  const struct {
    const char* what;
    std::vector<std::string> endpoints;
    harness::Reply reply_a;
    harness::Reply reply_b;
    std::string running;
    std::string offered_key;  // an offer with this platform key; empty: no offer
    std::string error;        // the check fails with an error that starts with this
    // The paths the test host saw. The refused endpoint never shows up here, because it never
    // connects.
    std::vector<std::string> asked;
  } cases[] = {
      {"500, then valid",
       {a, b},
       harness::Reply::text("boom", 500),
       harness::Reply::json(valid),
       "1.3.2",
       "linux-x86_64-appimage",
       "",
       {"/a.json", "/b.json"}},
      {"204 ends the loop",
       {a, b},
       harness::Reply::with_status(204),
       harness::Reply::json(valid),
       "1.3.2",
       "",
       "",
       {"/a.json"}},
      {"transport error remembered past a 404",
       {refused, b},
       {},
       harness::Reply::with_status(404),
       "1.3.2",
       "",
       "error sending request for url (" + refused + "): ",
       {"/b.json"}},
      {"transport error forgotten after a valid release",
       {refused, b},
       {},
       harness::Reply::json(valid),
       "1.3.2",
       "linux-x86_64-appimage",
       "",
       {"/b.json"}},
      {"bad JSON ends the loop",
       {a, b},
       harness::Reply::json("{\"version\": "),
       harness::Reply::json(valid),
       "1.3.2",
       "",
       "error decoding response body: ",
       {"/a.json"}},
      {"release error remembered",
       {a, b},
       harness::Reply::json(unsigned_flat),
       harness::Reply::with_status(404),
       "1.3.2",
       "",
       "the `signature` field was not set on the updater response",
       {"/a.json", "/b.json"}},
      {"release error forgotten",
       {a, b},
       harness::Reply::json(unsigned_flat),
       harness::Reply::json(valid),
       "1.3.2",
       "linux-x86_64-appimage",
       "",
       {"/a.json", "/b.json"}},
      {"nothing valid anywhere",
       {a, b},
       harness::Reply::with_status(404),
       harness::Reply::text("x", 503),
       "1.3.2",
       "",
       "Could not fetch a valid release JSON from the remote",
       {"/a.json", "/b.json"}},
      {"same version", {a}, harness::Reply::json(valid), {}, "1.4.0", "", "", {"/a.json"}},
      {"pre-release of the running version",
       {a},
       harness::Reply::json(R"({"version": "1.4.0-beta.1", "url": ")" + kRelease + R"(/p",
           "signature": "S"})"),
       {},
       "1.4.0",
       "",
       "",
       {"/a.json"}},
      {"no matching platform",
       {a},
       harness::Reply::json(R"({"version": "2.0.0", "platforms": {"darwin-aarch64": )" +
                            entry(kRelease + "/mac", "S") + "}}"),
       {},
       "1.3.2",
       "",
       "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were "
       "found in the response `platforms` object",
       {"/a.json"}},
  };
  // Requests are cleared and both replies are set again for each case, so nothing carries over
  // from the previous case. A default-constructed reply is set for paths that the case never
  // reaches.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host->clear_requests();
    host->reply("/a.json", c.reply_a);
    host->reply("/b.json", c.reply_b);
    const auto result = check_release(updater(c.endpoints, c.running));
    if (!c.error.empty()) {
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(result.error().message.starts_with(c.error)) << result.error().message;
    } else {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      // "No offer" is a success holding an empty optional, as with the same-version and
      // pre-release cases, not an error.
      EXPECT_EQ(result->has_value(), !c.offered_key.empty());
      if (result->has_value()) {
        EXPECT_EQ((*result)->platform_key, c.offered_key);
      }
    }
    EXPECT_EQ(paths_requested(), c.asked);
  }
}

TEST_F(ReleaseHost, DownloadReportsStatusLengthAndProgress) {
  // 3 MiB plus 17 bytes, large enough that the body arrives in more than one chunk, which is
  // checked below.
  std::string package(3 * 1024 * 1024 + 17, '\0');
  // The byte pattern varies along the body, so a lost, repeated or reordered chunk changes the
  // comparison.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 + i / 9);
  host->reply("/pkg", harness::Reply{200, {{"Content-Type", "application/octet-stream"}}, package});
  host->reply("/gone", harness::Reply::text("no", 404));
  host->reply("/odd", harness::Reply::with_status(599));

  UpdateOffer offer;
  offer.user_agent = "quarle-updater/1.3.2";
  offer.package_url = kRelease + "/pkg";
  std::size_t received = 0;
  std::size_t chunks = 0;
  std::vector<std::optional<std::uint64_t>> totals;
  int completed = 0;
  const auto body = download_package(
      offer,
      [&](std::size_t length, std::optional<std::uint64_t> total) {
        // Progress must never be reported after the completion callback has run.
        EXPECT_EQ(completed, 0) << "progress after completion";
        received += length;
        ++chunks;
        totals.push_back(total);
      },
      [&] { ++completed; });
  ASSERT_TRUE(body.has_value()) << body.error().message;
  EXPECT_EQ(std::string(body->begin(), body->end()), package);
  EXPECT_EQ(received, package.size());
  EXPECT_GT(chunks, 1U);
  // Every progress call reports the full length as its total, taken from the response.
  for (const auto& t : totals) EXPECT_EQ(t, package.size());
  EXPECT_EQ(completed, 1);
  // The request is looked up after the download has finished, so a short wait is enough.
  const auto request = host->wait_for_request("/pkg", 1s);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->header("Accept"), "application/octet-stream");
  EXPECT_EQ(request->header("User-Agent"), "quarle-updater/1.3.2");

  // A known status carries its reason phrase. 599 has none, so the message says "<unknown status
  // code>".
  for (const auto& [path, error] :
       {std::pair{"/gone", "`Download request failed with status: 404 Not Found`"},
        {"/odd", "`Download request failed with status: 599 <unknown status code>`"}}) {
    offer.package_url = kRelease + path;
    completed = 0;
    const auto failed = download_package(offer, {}, [&] { ++completed; });
    ASSERT_FALSE(failed.has_value()) << path;
    EXPECT_EQ(failed.error().message, error);
    EXPECT_EQ(completed, 0);
  }

  // The manifest cannot make the client read a local file.
  offer.package_url = "file:///etc/hostname";
  const auto local = download_package(offer, {}, {});
  ASSERT_FALSE(local.has_value());
  EXPECT_TRUE(local.error().message.starts_with("error sending request for url (file:///"))
      << local.error().message;
}

TEST_F(ReleaseHost, InvalidCertificatesOnlyWhenAllowed) {
  // A second host whose certificate no trusted authority signed.
  const fs::path dir = home->scratch();
  // A one-day self-signed certificate for the release host's real name, so only trust fails and
  // not the name check.
  ASSERT_TRUE(run_ok({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                      "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                      std::string("/CN=") + QUARLE_RELEASE_HOST_VALUE, "-addext",
                      std::string("subjectAltName=DNS:") + QUARLE_RELEASE_HOST_VALUE, "-keyout",
                      (dir / "self.key").string(), "-out", (dir / "self.pem").string()}));
  harness::TestHostOptions options;
  // Port 0 lets the system pick a free port, which is read back with port() below.
  options.port = 0;
  options.certificate = dir / "self.pem";
  options.key = dir / "self.key";
  auto untrusted = take(harness::TestHost::start(options));
  untrusted->reply("/latest.json", harness::Reply::json(R"({"version": "9.0.0", "url": ")" +
                                                        kRelease + R"(/p", "signature": "S"})"));
  const std::string endpoint = std::string("https://") + QUARLE_RELEASE_HOST_VALUE + ":" +
                               std::to_string(untrusted->port()) + "/latest.json";

  // With default settings the untrusted certificate makes the request fail at the transport level.
  const auto refused = check_release(updater({endpoint}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("error sending request for url"))
      << refused.error().message;

  UpdaterSettings lax;
  lax.dangerous_accept_invalid_certs = true;
  const auto accepted = check_release(updater({endpoint}, "1.3.2", lax));
  ASSERT_TRUE(accepted.has_value()) << accepted.error().message;
  // The manifest offers 9.0.0, which is newer than the default running version 1.3.2, so accepting
  // the certificate produces an offer.
  EXPECT_TRUE(accepted->has_value());
}

// A whole update: check, download, verification and installation of a signed ELF package.
TEST_F(ReleaseHost, UpdateInstallsOnlyAVerifiedPackage) {
  const fs::path dir = home->scratch();
  // Two independent key pairs. Only the "release" key's public half goes into the settings.
  const auto key = take(harness::make_signing_key(dir, "release"));
  const auto other = take(harness::make_signing_key(dir, "other"));
  fs::create_directories(dir / "site");
  fs::copy_file("/bin/true", dir / "site/Quarle_Cloud_1.4.0.AppImage");
  const auto good = take(harness::sign_release_file(key, dir / "site/Quarle_Cloud_1.4.0.AppImage",
                                                    "timestamp:1\tversion:1.4.0"));
  // Both signatures cover the same file with the same trusted comment text, so the signing key is
  // the only difference between the two passes.
  const auto foreign = take(harness::sign_release_file(
      other, dir / "site/Quarle_Cloud_1.4.0.AppImage", "timestamp:1\tversion:1.4.0", true));
  host->serve_directory("/files/", dir / "site");

  const fs::path program = dir / "Quarle_Cloud.AppImage";
  UpdaterSettings settings;
  settings.pubkey = key.pubkey();
  settings.require_signed_version = true;
  // The foreign signature is tried first; the program file is rewritten at the start of each pass,
  // so the good pass starts from the old program again.
  for (const auto& [signature, error] :
       {std::pair{foreign,
                  std::string("The signature was created with a different key than the one "
                              "provided")},
        {good, std::string()}}) {
    SCOPED_TRACE(error);
    std::ofstream(program) << "old program";
    fs::permissions(program, fs::perms(0755));
    host->reply("/quarle/desktop/latest.json",
                harness::Reply::json(
                    R"({"version": "1.4.0", "platforms": {"linux-x86_64-appimage": )" +
                    entry(kRelease + "/files/Quarle_Cloud_1.4.0.AppImage", signature) + "}}"));
    // The updater's program file is scratch/Quarle_Cloud.AppImage, the same path as `program`, so
    // this is the file being replaced.
    const auto offer = take(check_release(updater({QUARLE_UPDATE_ENDPOINT}, "1.3.2", settings)));
    ASSERT_TRUE(offer.has_value());
    const auto installed = fetch_and_install(*offer, {}, {});
    if (!error.empty()) {
      ASSERT_FALSE(installed.has_value());
      EXPECT_EQ(installed.error().message, error);
      // A signature from the wrong key leaves the installed file untouched.
      EXPECT_EQ(harness::read_file(program), "old program");
    } else {
      ASSERT_TRUE(installed.has_value()) << installed.error().message;
      EXPECT_EQ(harness::read_file(program), harness::read_file("/bin/true"));
      // Running the new file shows that the installed copy is complete and executable.
      EXPECT_TRUE(run_ok({program.string()}));
    }
  }
}

}  // namespace
}  // namespace quarle::update
