/*
 * Turns a bridge-scheme request into a BridgeCall. The command comes from the URL path, and the
 * invoke key, Origin, callback id and error id come from headers. The body is kept as raw bytes or
 * parsed as JSON, depending on the Content-Type. Header names are matched without regard to ASCII
 * case, and the first matching header is used. Each check returns a util::fail message at the
 * first problem, and some messages name headers in a described form built from the shared bridge
 * names.
 */
#include "web/bridge_request.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "util/percent_encoding.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"
#include "web/bridge_names.hpp"
#include "web/json_text.hpp"
#include "web/media_type.hpp"

namespace quarle::web {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

// Folds only ASCII case: bytes outside A-Z, UTF-8 bytes included, must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The returned pointer points into `headers` and is valid only while that list lives.
const std::string* find_header(const shell::HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return &value;
  }
  return nullptr;
}

// "Quarle callback header" for "Quarle-Callback": the word, then the rest in lower case.
std::string described(std::string_view header) {
  // Drops the word and the dash after it. For "Quarle-Error" the rest "Error" becomes "error",
  // which gives "Quarle error header".
  std::string rest(header.substr(kHeaderWord.size() + 1));
  for (char& c : rest) {
    if (c == '-') {
      c = ' ';
    } else if (c >= 'A' && c <= 'Z') {
      c = char(c - 'A' + 'a');
    }
  }
  return std::string(kHeaderWord) + " " + rest + " header";
}

util::Result<std::string> required_text(const shell::HeaderList& headers, std::string_view name,
                                        const std::string& described_name) {
  const std::string* value = find_header(headers, name);
  // A missing header is reported by its raw name; a bad value is reported by the described name.
  if (value == nullptr) return util::fail("missing " + std::string(name) + " header");
  if (!is_header_text(*value)) return util::fail(described_name + " value must be a string");
  return *value;
}

util::Result<std::uint32_t> required_id(const shell::HeaderList& headers, std::string_view name) {
  const std::string what = described(name);
  auto text = required_text(headers, name, what);
  if (!text) return std::unexpected(text.error());
  const auto id = parse_u32(*text);
  if (!id) return util::fail(what + " value must be a numeric string");
  return *id;
}

}  // namespace

// An empty value passes. Any byte at or above 0x80 fails, and so does any control byte except tab.
bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u <= 0x7E) || u == '\t';
  });
}

// Leading zeros are allowed, so "+007" gives 7. A lone "+", "-1" and " 7" give nothing.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
    // Checking after every digit keeps the uint64 far from overflow. The largest value before a
    // step is 4294967295, and 4294967295 * 10 + 9 still fits. "4294967296" fails on its last
    // digit.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string command_from_uri(std::string_view uri) {
  if (const auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    uri.remove_prefix(scheme_end + 3);
    const auto path = uri.find('/');
    // A URL with a scheme but no path after its authority yields an empty command. Text without
    // "://" is taken whole as the path.
    uri = path == std::string_view::npos ? std::string_view() : uri.substr(path);
  }
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (uri.starts_with('/')) uri.remove_prefix(1);
  return util::utf8_lossy(util::percent_decode(uri));
}

util::Result<BridgeCall> parse_bridge_request(std::string_view uri,
                                              const shell::HeaderList& headers,
                                              std::vector<std::uint8_t> body) {
  BridgeCall call;
  call.command = command_from_uri(uri);

  // A missing Content-Type, or one holding bytes outside header text, leaves the body treated as
  // raw bytes.
  std::string media_type(kOctetStream);
  if (const std::string* type = find_header(headers, "Content-Type");
      type != nullptr && is_header_text(*type)) {
    auto essence = media_type_essence(*type);
    // The content type is checked before the key, so a request with an unreadable type and no key
    // reports the type.
    if (!essence) return util::fail("unknown content type");
    media_type = std::move(*essence);
  }

  auto key = required_text(headers, kKeyHeader, std::string(kHeaderWord) + " invoke key header");
  if (!key) return std::unexpected(key.error());
  call.invoke_key = std::move(*key);

  const std::string* origin = find_header(headers, "Origin");
  if (origin == nullptr) return util::fail("missing Origin header");
  if (!is_header_text(*origin)) return util::fail("Origin header value must be a string");
  // The Origin must parse as a URL, but the original text is what gets stored.
  if (!util::Url::parse(*origin)) return util::fail("Origin header is not a valid URL");
  call.origin = *origin;

  auto callback = required_id(headers, kCallbackHeader);
  if (!callback) return std::unexpected(callback.error());
  call.callback = *callback;
  auto error = required_id(headers, kErrorHeader);
  if (!error) return std::unexpected(error.error());
  call.error = *error;

  if (media_type == kOctetStream) {
    call.body = std::move(body);
  } else if (media_type == kJson) {
    // An empty JSON body becomes an empty object instead of a parse error.
    if (body.empty()) {
      call.body = nlohmann::json::object();
    } else {
      auto value =
          parse_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
      if (!value) return std::unexpected(value.error());
      call.body = std::move(*value);
    }
  } else {
    return util::fail("content type " + media_type + " is not implemented");
  }
  // Every header, the bridge headers included, is copied onto the call.
  call.headers = headers;
  return call;
}

}  // namespace quarle::web
