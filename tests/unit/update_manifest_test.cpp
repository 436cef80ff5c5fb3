// The updater's pure logic: settings, endpoint templates, platform keys, version order and the
// release manifest parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/platform.hpp"
#include "update/release.hpp"
#include "update/settings.hpp"
#include "update/updater.hpp"
#include "util/semver.hpp"

namespace quarle::update {
namespace {

using nlohmann::json;

// Both spellings of each option must give the same settings, so one loop checks the two results.
// The hyphenated set also shows that a plain http endpoint is accepted once the insecure-transport
// flag is on.
TEST(UpdaterSettings, ReadsEveryOptionUnderEitherSpelling) {
  const auto camel = parse_updater_settings(json::parse(R"({
    "endpoints": ["https://releases.quarle.app/{{target}}/latest.json"], "pubkey": "K",
    "dangerousInsecureTransportProtocol": true, "dangerousAcceptInvalidCerts": true,
    "dangerousAcceptInvalidHostnames": true, "requireSignedVersion": true,
    "allowDowngrades": true, "windows": {"installMode": "passive"}})"));
  const auto hyphen = parse_updater_settings(json::parse(R"({
    "endpoints": ["http://releases.quarle.app/latest.json"], "pubkey": "K",
    "dangerous-insecure-transport-protocol": true, "dangerous-accept-invalid-certs": true,
    "dangerous-accept-invalid-hostnames": true, "require-signed-version": true,
    "allow-downgrades": true})"));
  // Loops over pointers to the two results so the same assertions run on each; the ASSERT stops at
  // a spelling that failed to parse and prints its error message.
  for (const auto* s : {&camel, &hyphen}) {
    ASSERT_TRUE(s->has_value()) << s->error().message;
    EXPECT_TRUE((*s)->dangerous_insecure_transport_protocol &&
                (*s)->dangerous_accept_invalid_certs && (*s)->dangerous_accept_invalid_hostnames &&
                (*s)->require_signed_version && (*s)->allow_downgrades);
    EXPECT_EQ((*s)->pubkey, "K");
  }
  // The URL parser percent-encodes the braces of a placeholder in the path.
  EXPECT_EQ(camel->endpoints,
            std::vector<std::string>{"https://releases.quarle.app/%7B%7Btarget%7D%7D/latest.json"});

  // With only endpoints and pubkey given, every dangerous and optional flag defaults to false.
  const auto defaults = parse_updater_settings(json::parse(R"({"endpoints": [], "pubkey": "K"})"));
  ASSERT_TRUE(defaults.has_value());
  EXPECT_FALSE(defaults->dangerous_insecure_transport_protocol ||
               defaults->dangerous_accept_invalid_certs ||
               defaults->dangerous_accept_invalid_hostnames || defaults->require_signed_version ||
               defaults->allow_downgrades);
}

// Each case must be refused; a null error means only the refusal is checked, not the message. The
// first two cases show that an http or ftp endpoint is refused without the insecure-transport
// flag, and that every endpoint is checked, not just the first. The duplicate case shows that the
// two spellings of one option count as the same field, which is reported under its camelCase name.
TEST(UpdaterSettings, RefusesBadSettings) {
  const struct {
    const char* config;
    const char* error;
  } cases[] = {
      {R"({"endpoints": ["http://releases.quarle.app/x.json"], "pubkey": "K"})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"endpoints": ["https://a.example/", "ftp://b.example/"], "pubkey": "K"})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"endpoints": ["https://a.example/"]})", "missing field `pubkey`"},
      {R"({"endpoints": ["not a url"], "pubkey": "K"})", nullptr},
      {R"({"pubkey": "K", "allowDowngrades": true, "allow-downgrades": false})",
       "duplicate field `allowDowngrades`"},
      {R"({"pubkey": "K", "requireSignedVersion": "yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"null", nullptr},
  };
  for (const auto& c : cases) {
    const auto settings = parse_updater_settings(json::parse(c.config));
    ASSERT_FALSE(settings.has_value()) << c.config;
    if (c.error != nullptr) {
      EXPECT_EQ(settings.error().message, c.error) << c.config;
    }
  }
}

// make_updater refuses settings with no endpoints. Once one endpoint is set, the user agent is
// "quarle-updater/" followed by the running version, here "quarle-updater/0.1.1".
TEST(MakeUpdater, NeedsAnEndpointAndNamesItsVersionInTheUserAgent) {
  UpdaterSettings settings;
  settings.pubkey = "K";
  const auto version = *util::SemVer::parse("0.1.1");
  const auto none = make_updater(settings, version, {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "Updater does not have any endpoints set.");

  settings.endpoints = {"https://releases.quarle.app/quarle/desktop/latest.json"};
  const auto updater = make_updater(settings, version, {});
  ASSERT_TRUE(updater.has_value());
  EXPECT_EQ(updater->user_agent, "quarle-updater/0.1.1");
}

// Both the raw {{name}} form and its percent-encoded form are replaced, in the path and the query
// alike. With a default PlatformIdentity of kind AppImage, target becomes linux, arch x86_64 and
// bundle_type appimage. The version is percent-encoded where it is put in, so the '+' of
// "1.2.3-rc.1+build.5" becomes %2B.
TEST(EndpointTemplate, FillsBothEncodingsOfEveryPlaceholder) {
  PlatformIdentity platform;
  platform.kind = PackageKind::AppImage;
  EXPECT_EQ(fill_endpoint_template("https://r.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/"
                                   "%7B%7Bbundle_type%7D%7D/%7B%7Bcurrent_version%7D%7D"
                                   "?v={{current_version}}&t={{target}}-{{arch}}-{{bundle_type}}",
                                   "1.2.3-rc.1+build.5", platform),
            "https://r.example/linux/x86_64/appimage/1.2.3-rc.1%2Bbuild.5"
            "?v=1.2.3-rc.1%2Bbuild.5&t=linux-x86_64-appimage");
  // Control characters and DEL in the version are encoded; a fixed URL stays as it is.
  EXPECT_EQ(fill_endpoint_template("https://r.example/{{current_version}}", "a\x01\x7F", platform),
            "https://r.example/a%01%7F");
  // A URL without placeholders comes back unchanged.
  EXPECT_EQ(fill_endpoint_template("https://releases.quarle.app/quarle/desktop/latest.json",
                                   "0.1.1", platform),
            "https://releases.quarle.app/quarle/desktop/latest.json");
  // A kind with no bundle name of its own, such as Pacman, fills bundle_type with "unknown".
  platform.kind = PackageKind::Pacman;
  EXPECT_EQ(fill_endpoint_template("https://r.example/{{bundle_type}}", "1.0.0", platform),
            "https://r.example/unknown");
}

// Candidates come in lookup order. AppImage, Deb and Rpm put their kind-specific key before the
// generic linux-x86_64 key, while Pacman and Unknown get the generic key alone.
TEST(PlatformKeys, KindSpecificKeyFirstForKnownKinds) {
  const struct {
    PackageKind kind;
    std::vector<std::string> keys;
  } cases[] = {
      {PackageKind::AppImage, {"linux-x86_64-appimage", "linux-x86_64"}},
      {PackageKind::Deb, {"linux-x86_64-deb", "linux-x86_64"}},
      {PackageKind::Rpm, {"linux-x86_64-rpm", "linux-x86_64"}},
      {PackageKind::Pacman, {"linux-x86_64"}},
      {PackageKind::Unknown, {"linux-x86_64"}},
  };
  for (const auto& c : cases) {
    PlatformIdentity platform;
    platform.kind = c.kind;
    // package_kind_name labels the failing case in the message.
    EXPECT_EQ(platform_key_candidates(platform), c.keys) << package_kind_name(c.kind);
  }
}

// The table expects that, without downgrades, an update is offered only when the offered version
// is strictly greater; with downgrades, it is offered whenever the two versions differ at all.
// Numeric prerelease identifiers compare as numbers (beta.2 < beta.11), a longer identifier list
// ranks above its own prefix (alpha < alpha.1), and a release ranks above its prereleases
// (1.4.0-beta.1 < 1.4.0).
TEST(VersionOrder, OffersOnlyNewerUnlessDowngradesAreAllowed) {
  const struct {
    const char* running;
    const char* offered;
    bool offer;
    bool offer_with_downgrades;
  } cases[] = {
      {"1.3.2", "1.4.0", true, true},
      {"1.4.0", "1.4.0", false, false},
      {"1.4.0", "1.3.9", false, true},
      {"1.4.0", "1.4.0-beta.1", false, true},
      {"1.4.0-beta.1", "1.4.0", true, true},
      {"1.4.0-beta.2", "1.4.0-beta.11", true, true},
      {"1.4.0-alpha", "1.4.0-alpha.1", true, true},
      // Build metadata only breaks an otherwise exact tie.
      {"1.4.0", "1.4.0+build.2", true, true},
      {"1.4.0+build.2", "1.4.0+build.10", true, true},
      {"1.4.0+build.2", "1.4.0+build.2", false, false},
      {"1.4.0+build.9", "1.3.9+build.99", false, true},
      {"1.4.0-rc.1+b.5", "1.4.0+b.1", true, true},
  };
  // Each pair is checked twice, with downgrades off and then on, and the message shows the
  // direction of the change.
  for (const auto& c : cases) {
    const auto running = *util::SemVer::parse(c.running);
    const auto offered = *util::SemVer::parse(c.offered);
    EXPECT_EQ(should_offer(running, offered, false), c.offer) << c.running << " -> " << c.offered;
    EXPECT_EQ(should_offer(running, offered, true), c.offer_with_downgrades)
        << c.running << " -> " << c.offered << " (downgrades allowed)";
  }
}

// parse_tag strips any number of leading lowercase 'v's, so "vv1.4.0-rc.1" reads as 1.4.0-rc.1. An
// uppercase 'V' is refused, and "v" alone leaves no version to parse.
TEST(VersionTag, LeadingVsAreDropped) {
  EXPECT_EQ(util::SemVer::parse_tag("v1.4.0")->to_string(), "1.4.0");
  EXPECT_EQ(util::SemVer::parse_tag("vv1.4.0-rc.1")->to_string(), "1.4.0-rc.1");
  EXPECT_FALSE(util::SemVer::parse_tag("V1.4.0").has_value());
  EXPECT_FALSE(util::SemVer::parse_tag("v").has_value());
}

// A complete per-platform entry, reused by the tests below.
constexpr const char* kEntry = R"({"url": "https://releases.quarle.app/p", "signature": "S"})";

// Wraps a comma-separated member list in braces to form a manifest object, so each case lists only
// the members it needs.
std::string manifest(const std::string& members) {
  return "{" + members + "}";
}

// Per-platform form: the tag "v1.4.0" is read without its 'v' and unknown members such as "extra"
// and "other" are ignored. When "platforms" is present, a top-level "url" is ignored and flat
// stays empty.
TEST(ReleaseManifest, ReadsBothForms) {
  const auto per_platform = parse_release_text(
      R"({"version": "v1.4.0", "notes": "Fixes", "pub_date": "2024-05-01T10:20:30.5+02:00",
          "platforms": {"linux-x86_64": )" +
      std::string(kEntry) + R"(, "darwin-aarch64": {"url": "https://x.example/", "signature": "T",
          "extra": 1}}, "url": "https://ignored.example/", "other": [1, {"a": 2}]})");
  ASSERT_TRUE(per_platform.has_value()) << per_platform.error().message;
  EXPECT_EQ(per_platform->version.to_string(), "1.4.0");
  EXPECT_EQ(per_platform->notes, "Fixes");
  ASSERT_TRUE(per_platform->pub_date.has_value());
  // Worked: 10:20:30.5 at +02:00 is 08:20:30.5 UTC. 2024-05-01T00:00:00Z is 1714521600, and adding
  // 30030 seconds gives 1714551630; the .5 fraction is kept as 500000000 nanoseconds.
  EXPECT_EQ(per_platform->pub_date->unix_seconds, 1714551630);
  EXPECT_EQ(per_platform->pub_date->nanoseconds, 500000000U);
  ASSERT_TRUE(per_platform->platforms.has_value());
  EXPECT_EQ(per_platform->platforms->at("linux-x86_64").url, "https://releases.quarle.app/p");
  EXPECT_FALSE(per_platform->flat.has_value());

  // Flat form: url and signature at the top level fill flat and leave platforms empty, and a null
  // notes reads as absent.
  const auto flat = parse_release_text(
      R"({"version": "2.0.0", "url": "https://releases.quarle.app/p", "signature": "S",
          "notes": null})");
  ASSERT_TRUE(flat.has_value()) << flat.error().message;
  EXPECT_FALSE(flat->platforms.has_value());
  EXPECT_EQ(flat->flat->signature, "S");
  EXPECT_FALSE(flat->notes.has_value());
}

// A platform named twice keeps its last entry, as the decoded value does; the keys of the first
// entry (which once stopped the program) play no part.
TEST(ReleaseManifest, APlatformNamedTwiceKeepsItsLastEntry) {
  const struct {
    std::string platforms;
    std::string url;
  } cases[] = {
      {R"({"linux-x86_64": {"other": 1}, "linux-x86_64": {"url": "https://r.example/b",
           "signature": "S"}})",
       "https://r.example/b"},
      {R"({"linux-x86_64": {"url": "https://r.example/a", "signature": "S", "signature": "T"},
           "linux-x86_64": {"url": "https://r.example/b", "signature": "S"}})",
       "https://r.example/b"},
      {R"({"linux-x86_64": {"url": "https://r.example/a", "signature": "S"},
           "linux-x86_64": {"signature": "S", "url": "https://r.example/c"}})",
       "https://r.example/c"},
  };
  // In the second case, a duplicate field inside an entry that is later replaced raises no error,
  // whereas a duplicate in the kept entry does (see NamesTheFieldAtFault). The third case shows
  // that member order within an entry does not matter.
  for (const auto& c : cases) {
    const auto release =
        parse_release_text(manifest(R"("version": "1.0.0", "platforms": )" + c.platforms));
    ASSERT_TRUE(release.has_value()) << c.platforms << ": " << release.error().message;
    EXPECT_EQ(release->platforms->at("linux-x86_64").url, c.url);
  }
  // The last entry is still checked.
  const auto missing = parse_release_text(manifest(
      R"("version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r.example/a",
         "signature": "S"}, "linux-x86_64": {"url": "https://r.example/b"}})"));
  // Here the replacing entry lacks a signature, so the error comes from it even though the earlier
  // entry was complete.
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "missing field `signature`");
}

// A non-empty error must match exactly, while an empty one only requires refusal. A flat manifest
// missing url or signature gets its own wording, distinct from the "missing field" message of a
// platform entry. pub_date errors carry the date parser's reason after "invalid value for
// `pub_date`: ". A version of "1.0" and a numeric version are refused as well.
TEST(ReleaseManifest, NamesTheFieldAtFault) {
  const struct {
    std::string body;
    std::string error;  // empty: any error
  } cases[] = {
      {manifest(R"("platforms": {})"), "missing field `version`"},
      {manifest(R"("version": "1.0.0", "signature": "S")"),
       "the `url` field was not set on the updater response"},
      {manifest(R"("version": "1.0.0", "url": "https://r.example/p")"),
       "the `signature` field was not set on the updater response"},
      {manifest(R"("version": "1.0.0", "version": "1.0.1", "platforms": {})"),
       "duplicate field `version`"},
      {manifest(R"("version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r.example/",
          "url": "https://r.example/", "signature": "S"}})"),
       "duplicate field `url`"},
      {manifest(R"("version": "1.0.0", "platforms": {"linux-x86_64": {"signature": "S"}})"),
       "missing field `url`"},
      {manifest(
           R"("version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r.example/"}})"),
       "missing field `signature`"},
      {manifest(R"("version": "1.0.0", "pub_date": "2024-13-01T00:00:00Z", "platforms": {})"),
       "invalid value for `pub_date`: the 'month' component is out of range"},
      {manifest(R"("version": "1.0.0", "pub_date": "2024-05-01 10:00:00Z", "platforms": {})"),
       "invalid value for `pub_date`: a character literal was not valid"},
      {manifest(R"("version": "1.0", "platforms": {})"), ""},
      {manifest(R"("version": 1, "platforms": {})"), ""},
      {manifest(R"("version": "1.0.0", "platforms": {"linux-x86_64": {"url": "no url",
          "signature": "S"}}})"),
       ""},
      {"[]", ""},
  };
  for (const auto& c : cases) {
    const auto release = parse_release_text(c.body);
    ASSERT_FALSE(release.has_value()) << c.body;
    if (!c.error.empty()) {
      EXPECT_EQ(release.error().message, c.error) << c.body;
    }
  }
}

// Nesting has a limit of 127 levels, the manifest's own object included: the reader keeps a
// path per level, and a body of a million "[" once took gigabytes.
TEST(ReleaseManifest, NestingBeyondTheLimitIsADecodingError) {
  // nested(n) builds a manifest whose own object is level 1 and whose "x" value holds n - 1 nested
  // arrays. So nested(127) reaches exactly 127 levels and nested(128) goes one level further.
  const auto nested = [](std::size_t levels) {
    return manifest(R"("version": "1.0.0", "url": "https://r.example/p", "signature": "S", "x": )" +
                    std::string(levels - 1, '[') + std::string(levels - 1, ']'));
  };
  EXPECT_TRUE(parse_release_text(nested(127)).has_value());
  // 300000 nested objects, each "{\"a\":" opening a level, with a final 1 closed by 300000 braces:
  // the depth limit must also apply through objects, not just arrays.
  std::string objects;
  for (int i = 0; i < 300000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(300000, '}');
  const std::string too_deep = "error decoding response body: recursion limit exceeded";
  const struct {
    std::string body;
    std::string error;  // empty: a parse error of the library
  } cases[] = {
      {nested(128), too_deep},
      {std::string(1000000, '[') + std::string(1000000, ']'), too_deep},
      {objects, too_deep},
      {std::string(1000000, '['), ""},
  };
  // decode_manifest is the decoding stage on its own. A million unclosed '[' only has to fail; its
  // message is not checked.
  for (const auto& c : cases) {
    const auto document = decode_manifest(c.body);
    ASSERT_FALSE(document.has_value()) << c.body.substr(0, 200);
    if (!c.error.empty()) {
      EXPECT_EQ(document.error().message, c.error) << c.body.substr(0, 200);
    }
  }
}

// Empty, non-JSON, truncated and trailing-text bodies all fail in decode_manifest, and each
// message starts with the same decoding prefix.
TEST(ReleaseManifest, UndecodableBodyIsADecodingError) {
  for (const char* body : {"", "not json", "{\"version\": \"1.0.0\"", "{} trailing"}) {
    const auto document = decode_manifest(body);
    ASSERT_FALSE(document.has_value()) << body;
    EXPECT_TRUE(document.error().message.starts_with("error decoding response body: "))
        << document.error().message;
  }
}

// Accepted inputs include lowercase 't' and 'z' and numeric offsets with a colon. An offset of
// -01:30 moves midnight to 01:30 UTC: 1714521600 + 5400 = 1714527000. 2000-02-29 is valid because
// 2000 is a leap year, and 23:59:59 that day gives 951868799, one second before 2000-03-01.
TEST(Rfc3339, AcceptsTheProfileAndRefusesTheRest) {
  const struct {
    const char* text;
    long long seconds;
  } good[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2000-02-29t23:59:59z", 951868799},
      {"2024-05-01T00:00:00-01:30", 1714527000},
  };
  for (const auto& g : good) {
    const auto t = parse_rfc3339(g.text);
    ASSERT_TRUE(t.has_value()) << g.text << ": " << t.error().message;
    EXPECT_EQ(t->unix_seconds, g.seconds) << g.text;
  }
  // Refused, in order: 29 February in a non-leap year, hour 24, no offset, a dot with no fraction
  // digits, a date alone, an offset without a colon, and trailing text.
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T00:00:00",
                          "2024-05-01T00:00:00.Z", "2024-05-01", "2024-05-01T00:00:00+0100",
                          "2024-05-01T00:00:00Zx"}) {
    EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace quarle::update
