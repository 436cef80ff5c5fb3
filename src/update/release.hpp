#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/rfc3339.hpp"
#include "util/error.hpp"
#include "util/semver.hpp"

namespace quarle::update {

// A release manifest as decoded JSON, with the keys of every object in the order they were
// written (repeats included), so that a key given twice can be refused.
struct ManifestDocument {
  nlohmann::json value;
  // JSON pointer of an object ("" for the top level) -> its keys in document order.
  std::map<std::string, std::vector<std::string>> object_keys;
};

// Decodes the body of a manifest response; fails with the JSON decoding error.
util::Result<ManifestDocument> decode_manifest(std::string_view body);

struct PlatformEntry {
  std::string url;  // serialised URL
  std::string signature;
};

// What a manifest announces.
struct Release {
  util::SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Per-platform form: the entries by platform key. Flat form: nullopt, and `flat` serves all.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> flat;
};

// Turns a decoded manifest into a release; the errors name the field at fault.
util::Result<Release> parse_release(const ManifestDocument& document);

// Both steps on a body, for callers that do not tell the two kinds of failure apart.
util::Result<Release> parse_release_text(std::string_view body);

}  // namespace quarle::update
