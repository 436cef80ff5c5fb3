/*
 * Parses the saved window state text into a cache keyed by window label, and fails as a whole on
 * any fault. The JSON parser runs with DuplicateWatch as its callback, which tracks open
 * containers and notes the first key repeated inside a record. After parsing, each top-level entry
 * goes through read_record. read_record accepts the array or the object form and hands every field
 * to set_field by its position in kKeys. set_field chooses its check from that position: two
 * unsigned sizes, four signed coordinates or four booleans.
 */
#include "session/window_state_reader.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarle::session {

namespace {

using nlohmann::json;

// The record's keys in the order of the array form.
constexpr std::array<std::string_view, 10> kKeys = {
    "width",  "height",    "x",       "y",         "prev_x",
    "prev_y", "maximized", "visible", "decorated", "fullscreen"};

// Watches the parser's events for a key given twice inside a record (an object two levels
// deep). The parser itself keeps the last of two equal keys without a word.
class DuplicateWatch {
 public:
  bool on_event(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        // Each open container gets a slot: an object gets a set of seen keys, and an array gets
        // none. A record inside an array is therefore never checked.
        open_.emplace_back(std::set<std::string>{});
        break;
      case json::parse_event_t::array_start:
        open_.emplace_back(std::nullopt);
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open_.empty()) open_.pop_back();
        break;
      case json::parse_event_t::key:
        // Only the keys of an object nested directly in the top-level object are checked. Keys of
        // the top-level object itself are left to the parser.
        if (!in_record()) break;
        // Only the first repeated key is kept, so the error names the earliest one found.
        if (auto& keys = open_.back();
            keys && !keys->insert(parsed.get<std::string>()).second && !duplicate_) {
          duplicate_ = parsed.get<std::string>();
        }
        break;
      case json::parse_event_t::value:
        break;
    }
    // Returning true keeps every parsed value; the watch only observes.
    return true;
  }
  const std::optional<std::string>& duplicate() const { return duplicate_; }

 private:
  bool in_record() const { return open_.size() == 2 && open_[0] && open_[1]; }

  std::vector<std::optional<std::set<std::string>>> open_;
  std::optional<std::string> duplicate_;
};

util::Error field_error(const std::string& label, std::string_view key, std::string_view what) {
  return util::Error{"record `" + label + "`, `" + std::string(key) + "`: " + std::string(what)};
}

std::optional<std::uint32_t> as_u32(const json& v) {
  // Negative numbers and numbers with a fraction are not unsigned, so -1 and 3.0 are refused.
  // 4294967296 passes this test but fails the range check below.
  if (!v.is_number_unsigned()) return std::nullopt;
  const auto n = v.get<std::uint64_t>();
  if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

std::optional<std::int32_t> as_i32(const json& v) {
  // The parser stores a non-negative integer as unsigned, so only its upper bound needs checking
  // here: 2147483648 is refused and 2147483647 is kept.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(n);
  }
  if (!v.is_number_integer()) return std::nullopt;
  const auto n = v.get<std::int64_t>();
  if (n < std::numeric_limits<std::int32_t>::min() ||
      n > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(n);
}

// Stores the value of the record's field number `index` (array-form order).
util::Result<void> set_field(SavedWindowState& r, std::size_t index, const json& v,
                             const std::string& label) {
  // Indexes 0 and 1 are width and height, 2 to 5 the signed coordinates, and 6 to 9 the flags. at
  // throws for any index past 9.
  const std::string_view key = kKeys.at(index);
  if (index < 2) {
    const auto n = as_u32(v);
    if (!n) return std::unexpected(field_error(label, key, "expected an unsigned 32-bit integer"));
    (index == 0 ? r.width : r.height) = *n;
    return {};
  }
  if (index < 6) {
    const auto n = as_i32(v);
    if (!n) return std::unexpected(field_error(label, key, "expected a signed 32-bit integer"));
    std::array<std::int32_t*, 4> targets = {&r.x, &r.y, &r.prev_x, &r.prev_y};
    *targets.at(index - 2) = *n;
    return {};
  }
  if (!v.is_boolean()) return std::unexpected(field_error(label, key, "expected a boolean"));
  std::array<bool*, 4> targets = {&r.maximized, &r.visible, &r.decorated, &r.fullscreen};
  *targets.at(index - 6) = v.get<bool>();
  return {};
}

util::Result<SavedWindowState> read_record(const std::string& label, const json& value) {
  SavedWindowState record;
  if (value.is_array()) {
    if (value.size() != kKeys.size()) {
      return util::fail("record `" + label + "`: expected an array of " +
                        std::to_string(kKeys.size()) + " values, got " +
                        std::to_string(value.size()));
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (auto ok = set_field(record, i, value[i], label); !ok) {
        return std::unexpected(ok.error());
      }
    }
    return record;
  }
  if (!value.is_object()) return util::fail("record `" + label + "`: expected an object or array");
  // Keys not in kKeys are never looked up, so extra object members are ignored.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto it = value.find(kKeys.at(i));
    if (it == value.end()) return std::unexpected(field_error(label, kKeys.at(i), "missing"));
    if (auto ok = set_field(record, i, *it, label); !ok) return std::unexpected(ok.error());
  }
  return record;
}

}  // namespace

util::Result<WindowStateCache> parse_window_state(std::string_view text) {
  DuplicateWatch watch;
  json root;
  try {
    root = json::parse(text, [&watch](int /*depth*/, json::parse_event_t event, json& parsed) {
      return watch.on_event(event, parsed);
    });
  } catch (const json::exception& e) {
    return util::fail(e.what());
  }
  if (const auto& duplicate = watch.duplicate()) {
    return util::fail("duplicate key `" + *duplicate + "`");
  }
  if (!root.is_object()) return util::fail("expected a JSON object of window records");

  WindowStateCache cache;
  for (const auto& [label, value] : root.items()) {
    auto record = read_record(label, value);
    if (!record) return std::unexpected(record.error());
    // The labels come from a parsed JSON object, so each one appears once here.
    cache.insert_or_assign(label, *record);
  }
  return cache;
}

}  // namespace quarle::session
