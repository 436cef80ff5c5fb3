/*
 * Checks parse_bridge_request, which builds a BridgeCall from an ipc URI, the request headers and
 * the body. The command is the percent-decoded path, and the invoke key, origin, callback id and
 * error id come from headers. The body is read according to the content type. good_headers gives a
 * request that parses, and with replaces or removes one header of it, so each case spoils one
 * part. Further cases fix the order of the checks, the number format of the ids and how paths
 * decode.
 */
#include "web/bridge_request.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace quarle::web {
namespace {

// The path holds ':' and '|' percent-encoded, and decodes to plugin:dialog|save.
constexpr const char* kUri = "ipc://localhost/plugin%3Adialog%7Csave";

// A request that parses; each case below spoils one part of it.
shell::HeaderList good_headers() {
  // Every value is plain ASCII; X-Extra is not used by the parser, but must still be passed
  // through in the call's headers.
  return {{"Content-Type", "application/json"},
          {"Quarle-Invoke-Key", "k3y"},
          {"Origin", "https://cloud.quarle.app"},
          {"Quarle-Callback", "17"},
          {"Quarle-Error", "18"},
          {"X-Extra", "kept"}};
}

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// The default body "{}" parses as a JSON object, so only the header being tested can fail.
util::Result<BridgeCall> parse(shell::HeaderList headers, std::string_view body = "{}") {
  return parse_bridge_request(kUri, headers, bytes(body));
}

// Removes every header with exactly this name and appends the new value last, so a changed header
// also moves to the end; nullopt leaves the header missing.
shell::HeaderList with(std::string_view name, std::optional<std::string> value) {
  auto headers = good_headers();
  std::erase_if(headers, [&](const auto& h) { return h.first == name; });
  if (value) headers.emplace_back(std::string(name), *value);
  return headers;
}

TEST(BridgeRequest, ReadsTheCallFromPathHeadersAndBody) {
  auto call = parse(good_headers(), R"({"options":{"title":"t"}})");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->command, "plugin:dialog|save");
  EXPECT_EQ(call->invoke_key, "k3y");
  EXPECT_EQ(call->origin, "https://cloud.quarle.app");
  EXPECT_EQ(call->callback, 17U);
  EXPECT_EQ(call->error, 18U);
  EXPECT_EQ(std::get<nlohmann::json>(call->body),
            nlohmann::json::parse(R"({"options":{"title":"t"}})"));
  EXPECT_EQ(call->headers, good_headers());  // every header goes along
}

// A content type needs both type and subtype. Header values with control bytes, a DEL or non-ASCII
// bytes fail the "must be a string" check, which runs before the numeric check, so "1\n" fails as
// not a string. "null" is not a URL, and an HTML type is recognised but refused.
TEST(BridgeRequest, EachMalformedPartFailsWithItsMessage) {
  struct Case {
    shell::HeaderList headers;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {with("Content-Type", "json"), "{}", "unknown content type"},
      {with("Content-Type", "application/"), "{}", "unknown content type"},
      {with("Quarle-Invoke-Key", std::nullopt), "{}", "missing Quarle-Invoke-Key header"},
      {with("Quarle-Invoke-Key", "k\x01y"), "{}",
       "Quarle invoke key header value must be a string"},
      {with("Quarle-Invoke-Key", "k\xc3\xa9y"), "{}",
       "Quarle invoke key header value must be a string"},
      {with("Origin", std::nullopt), "{}", "missing Origin header"},
      {with("Origin", "https://h\x7f"), "{}", "Origin header value must be a string"},
      {with("Origin", "null"), "{}", "Origin header is not a valid URL"},
      {with("Quarle-Callback", std::nullopt), "{}", "missing Quarle-Callback header"},
      {with("Quarle-Callback", "1\n"), "{}", "Quarle callback header value must be a string"},
      {with("Quarle-Callback", "x"), "{}", "Quarle callback header value must be a numeric string"},
      {with("Quarle-Error", std::nullopt), "{}", "missing Quarle-Error header"},
      {with("Quarle-Error", "\x80"), "{}", "Quarle error header value must be a string"},
      {with("Quarle-Error", "1.5"), "{}", "Quarle error header value must be a numeric string"},
      {good_headers(), "{",
       "parse error at line 1, column 2: syntax error while parsing object key - unexpected end of "
       "input; expected string literal"},
      {with("Content-Type", "text/html; charset=utf-8"), "<p>",
       "content type text/html is not implemented"},
  };
  for (const auto& c : cases) {
    const auto call = parse(c.headers, c.body);
    ASSERT_FALSE(call) << c.message;
    EXPECT_EQ(call.error().message, c.message);
  }
}

void drop(shell::HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return h.first == name; });
}

// With one part spoiled and every part after it too, the first check still answers.
TEST(BridgeRequest, ChecksThePartsInOrder) {
  using Spoil = std::function<void(shell::HeaderList&, std::string&)>;
  // Listed in the order the parser checks: content type, invoke key, origin, callback, error id,
  // then the body.
  const std::vector<std::pair<Spoil, std::string>> spoils = {
      {[](auto& h, auto&) { drop(h, "Content-Type"), h.emplace_back("Content-Type", "???"); },
       "unknown content type"},
      {[](auto& h, auto&) { drop(h, "Quarle-Invoke-Key"); }, "missing Quarle-Invoke-Key header"},
      {[](auto& h, auto&) { drop(h, "Origin"); }, "missing Origin header"},
      {[](auto& h, auto&) { drop(h, "Quarle-Callback"); }, "missing Quarle-Callback header"},
      {[](auto& h, auto&) { drop(h, "Quarle-Error"); }, "missing Quarle-Error header"},
      {[](auto&, auto& body) { body = "[1,"; },
       "parse error at line 1, column 4: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
  };
  // Each run spoils one part and every later part. For example, at first=4 Quarle-Error is dropped
  // and the body becomes "[1,", yet the message must be the missing-header one, so earlier checks
  // win.
  for (std::size_t first = 0; first < spoils.size(); ++first) {
    auto headers = good_headers();
    std::string body = "{}";
    for (std::size_t i = first; i < spoils.size(); ++i) spoils[i].first(headers, body);
    const auto call = parse(headers, body);
    ASSERT_FALSE(call) << first;
    EXPECT_EQ(call.error().message, spoils[first].second);
  }
}

// parse_u32 accepts an optional '+' and decimal digits, leading zeros included, up to 4294967295.
// Any sign '-', whitespace, hex, an empty string, or 4294967296 and larger is refused.
TEST(BridgeRequest, CallbackIdsAreDecimalU32WithAnOptionalPlus) {
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"0", 0},
      {"+17", 17},
      {"4294967295", 4294967295U},
      {"007", 7},
      {"-1", {}},
      {"", {}},
      {"4294967296", {}},
      {"+", {}},
      {"++1", {}},
      {" 1", {}},
      {"1 ", {}},
      {"0x10", {}},
      {"99999999999999999999", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_u32(text), expected) << '"' << text << '"';
    // The same texts must behave identically as a Quarle-Callback header value.
    const auto call = parse(with("Quarle-Callback", text));
    if (expected) {
      ASSERT_TRUE(call) << text;
      EXPECT_EQ(call->callback, *expected);
    } else {
      ASSERT_FALSE(call) << text;
      EXPECT_EQ(call.error().message, "Quarle callback header value must be a numeric string");
    }
  }
}

TEST(BridgeRequest, BodyFollowsTheContentType) {
  // Raw bytes, kept as they are, also when the type is absent or not readable as text.
  for (const std::optional<std::string>& type :
       {std::optional<std::string>("application/octet-stream"), std::optional<std::string>(),
        std::optional<std::string>("application/json\x01")}) {
    // The length 3 keeps the NUL byte, which the JSON path would refuse but raw bytes keep
    // unchanged.
    const auto call = parse(with("Content-Type", type), std::string("a\0b", 3));
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(std::get<shell::Bytes>(call->body), (shell::Bytes{'a', 0, 'b'}));
  }
  // JSON: an empty body is the empty object; parameters and case do not matter.
  auto empty = parse(with("Content-Type", "Application/JSON; charset=utf-8"), "");
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(std::get<nlohmann::json>(empty->body), nlohmann::json::object());
  // A body of "null" stays JSON null rather than being turned into an object.
  auto null = parse(good_headers(), "null");
  ASSERT_TRUE(null);
  EXPECT_TRUE(std::get<nlohmann::json>(null->body).is_null());
}

// Query and fragment are cut before decoding. "%2F" becomes '/', the invalid escape "%zz" is kept
// literally, and a lone "%FF" byte becomes the UTF-8 replacement character.
TEST(BridgeRequest, CommandIsThePercentDecodedPath) {
  EXPECT_EQ(command_from_uri("ipc://localhost/plugin%3Afs%7Cwrite_file"), "plugin:fs|write_file");
  EXPECT_EQ(command_from_uri("ipc://localhost/x?y=1#z"), "x");
  EXPECT_EQ(command_from_uri("ipc://localhost/"), "");
  EXPECT_EQ(command_from_uri("ipc://localhost"), "");
  EXPECT_EQ(command_from_uri("ipc://localhost/a%2Fb%zz"), "a/b%zz");
  EXPECT_EQ(command_from_uri("ipc://localhost/%FFx"), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace quarle::web
