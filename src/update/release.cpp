/*
 * Decodes a release manifest in two steps. decode_manifest parses the JSON while KeyRecorder notes
 * every object's keys in written order under its JSON pointer, and parse_release then walks those
 * keys to build a Release. Walking in document order means the first faulty field written is the
 * one reported. It also lets a repeated known field be refused even though the parsed value keeps
 * only one copy. Platform entries are read the same way, through their own pointers under
 * /platforms.
 */
#include "update/release.hpp"

#include <algorithm>
#include <set>

#include "update/json_text.hpp"
#include "util/url.hpp"

namespace quarle::update {
namespace {

using nlohmann::json;

// The JSON pointer text of one more key below `parent`.
std::string pointer_below(const std::string& parent, const std::string& key) {
  // Escapes as JSON pointers require, "~" to "~0" and "/" to "~1": the key "a/b" under
  // "/platforms" gives "/platforms/a~1b".
  std::string escaped;
  for (const char c : key) {
    if (c == '~') {
      escaped += "~0";
    } else if (c == '/') {
      escaped += "~1";
    } else {
      escaped += c;
    }
  }
  return parent + "/" + escaped;
}

// Containers nested deeper than this make the body undecodable: every level holds the pointer
// text of its place, which grows with the depth, so a body of nothing but "[" would otherwise
// need memory in the square of its length.
constexpr std::size_t kMaxNesting = 127;

// Records each object's keys in order while the parser builds the value; stops recording and
// sets `too_deep` at nesting beyond kMaxNesting.
class KeyRecorder {
 public:
  KeyRecorder(std::map<std::string, std::vector<std::string>>& out, bool& too_deep)
      : out_(out), too_deep_(too_deep) {}

  // Always returns true, so the parser keeps every value and the recorder only observes. frames_
  // mirrors the parser's stack of open containers.
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start: {
        const bool object = event == json::parse_event_t::object_start;
        // With frames_ already 127 deep, the 128th nested container trips the flag. The flag is
        // never cleared, so from then on no pointers are built and no keys are recorded for the
        // rest of the body.
        if (frames_.size() >= kMaxNesting) too_deep_ = true;
        frames_.push_back({too_deep_ ? std::string() : child_pointer(), object, {}});
        // An object met again under the same key replaces the earlier one in the value, so its
        // keys replace the earlier one's too.
        if (object && !too_deep_) out_[frames_.back().pointer].clear();
        break;
      }
      case json::parse_event_t::key:
        if (!frames_.empty() && !too_deep_) {
          // The key is kept in the frame so that an object or array following as its value can
          // build its pointer from it.
          frames_.back().key = parsed.get<std::string>();
          out_[frames_.back().pointer].push_back(frames_.back().key);
        }
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // Popping before advance makes the finished container count as one element of its parent
        // array.
        if (!frames_.empty()) frames_.pop_back();
        advance();
        break;
      case json::parse_event_t::value:
        advance();
        break;
    }
    return true;
  }

 private:
  struct Frame {
    std::string pointer;
    bool object;
    std::string key;
    std::size_t index = 0;
  };

  // The pointer of a value that starts now inside the innermost container.
  std::string child_pointer() const {
    // The top-level value has no parent, so its pointer is empty.
    if (frames_.empty()) return {};
    const Frame& f = frames_.back();
    return pointer_below(f.pointer, f.object ? f.key : std::to_string(f.index));
  }
  void advance() {
    // Objects need no counter, because their children are named by the last key.
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
  }

  std::map<std::string, std::vector<std::string>>& out_;
  bool& too_deep_;
  std::vector<Frame> frames_;
};

// The keys of an object in document order; a key met twice gives "duplicate field".
util::Result<std::vector<std::string>> ordered_keys(const ManifestDocument& document,
                                                    const std::string& pointer,
                                                    const std::set<std::string>& known) {
  // A pointer with nothing recorded yields no keys, so the caller sees no fields and reports the
  // first missing one.
  const auto it = document.object_keys.find(pointer);
  if (it == document.object_keys.end()) return std::vector<std::string>{};
  std::set<std::string> seen;
  for (const auto& key : it->second) {
    // Only the listed keys are checked; a repeated unknown key passes here and is ignored later by
    // the caller.
    if (known.contains(key) && !seen.insert(key).second) {
      return util::fail("duplicate field `" + key + "`");
    }
  }
  return it->second;
}

util::Result<std::string> url_value(const json& value) {
  if (!value.is_string()) return util::fail(invalid_type(value, "a URL"));
  auto url = util::Url::parse(value.get<std::string>());
  if (!url) return std::unexpected(url.error());
  // The value kept is the parsed URL's serialised form, not the text as written.
  return url->href();
}

util::Result<PlatformEntry> parse_entry(const ManifestDocument& document,
                                        const std::string& pointer, const json& value) {
  if (!value.is_object()) return util::fail(invalid_type(value, "a platform entry"));
  auto keys = ordered_keys(document, pointer, {"url", "signature"});
  if (!keys) return std::unexpected(keys.error());
  std::optional<std::string> url;
  std::optional<std::string> signature;
  for (const auto& key : *keys) {
    const auto found = value.find(key);
    // Unknown keys are found but match neither branch and are ignored. Unlike at the top level, a
    // null url or signature here is a type error.
    if (found == value.end()) continue;
    const json& field = *found;
    if (key == "url") {
      auto parsed = url_value(field);
      if (!parsed) return std::unexpected(parsed.error());
      url = std::move(*parsed);
    } else if (key == "signature") {
      if (!field.is_string()) return util::fail(invalid_type(field, "a string"));
      signature = field.get<std::string>();
    }
  }
  if (!url) return util::fail("missing field `url`");
  if (!signature) return util::fail("missing field `signature`");
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

}  // namespace

util::Result<ManifestDocument> decode_manifest(std::string_view body) {
  ManifestDocument document;
  bool too_deep = false;
  try {
    document.value = json::parse(body, KeyRecorder(document.object_keys, too_deep));
  } catch (const json::exception& e) {
    std::string message = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (message.starts_with("[json.exception.")) {
      if (const auto close = message.find("] "); close != std::string::npos) {
        message.erase(0, close + 2);
      }
    }
    return util::fail("error decoding response body: " + message);
  }
  // Checked only after a successful parse, because past the limit the parser still builds the
  // value; only the recording stopped.
  if (too_deep) return util::fail("error decoding response body: recursion limit exceeded");
  return document;
}

util::Result<Release> parse_release(const ManifestDocument& document) {
  const json& value = document.value;
  if (!value.is_object()) return util::fail(invalid_type(value, "a release manifest"));
  auto keys =
      ordered_keys(document, "", {"version", "notes", "pub_date", "platforms", "url", "signature"});
  if (!keys) return std::unexpected(keys.error());

  Release release;
  bool has_version = false;
  std::optional<std::string> url;
  std::optional<std::string> signature;
  // A null notes, pub_date, platforms, url or signature counts as absent; a null version is a type
  // error.
  for (const auto& key : *keys) {
    const auto found = value.find(key);
    if (found == value.end()) continue;
    const json& field = *found;
    if (key == "version") {
      if (!field.is_string()) return util::fail(invalid_type(field, "a version"));
      auto version = util::SemVer::parse_tag(field.get<std::string>());
      if (!version) return std::unexpected(version.error());
      release.version = std::move(*version);
      has_version = true;
    } else if (key == "notes") {
      if (field.is_null()) continue;
      if (!field.is_string()) return util::fail(invalid_type(field, "a string"));
      release.notes = field.get<std::string>();
    } else if (key == "pub_date") {
      if (field.is_null()) continue;
      if (!field.is_string()) return util::fail(invalid_type(field, "a date-time"));
      auto date = parse_rfc3339(field.get<std::string>());
      if (!date) return util::fail("invalid value for `pub_date`: " + date.error().message);
      release.pub_date = std::move(*date);
    } else if (key == "platforms") {
      if (field.is_null()) continue;
      if (!field.is_object()) return util::fail(invalid_type(field, "a map of platforms"));
      std::map<std::string, PlatformEntry> platforms;
      // Each entry gets its own pointer, such as "/platforms/linux-x86_64", to look up its
      // recorded keys. The first bad entry ends the whole parse.
      for (const auto& [name, entry_value] : field.items()) {
        auto entry = parse_entry(document, pointer_below("/platforms", name), entry_value);
        if (!entry) return std::unexpected(entry.error());
        platforms.insert_or_assign(name, std::move(*entry));
      }
      release.platforms = std::move(platforms);
    } else if (key == "url") {
      if (field.is_null()) continue;
      auto parsed = url_value(field);
      if (!parsed) return std::unexpected(parsed.error());
      url = std::move(*parsed);
    } else if (key == "signature") {
      if (field.is_null()) continue;
      if (!field.is_string()) return util::fail(invalid_type(field, "a string"));
      signature = field.get<std::string>();
    }
  }
  if (!has_version) return util::fail("missing field `version`");
  // When platforms is present, the top-level url and signature are still type-checked but are
  // neither required nor used.
  if (!release.platforms) {
    if (!url) return util::fail("the `url` field was not set on the updater response");
    if (!signature) return util::fail("the `signature` field was not set on the updater response");
    release.flat = PlatformEntry{std::move(*url), std::move(*signature)};
  }
  return release;
}

util::Result<Release> parse_release_text(std::string_view body) {
  auto document = decode_manifest(body);
  if (!document) return std::unexpected(document.error());
  return parse_release(*document);
}

}  // namespace quarle::update
