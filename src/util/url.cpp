#include "util/url.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

#include "util/gobject_ptr.hpp"
#include "util/percent_encoding.hpp"
#include "util/utf8.hpp"

namespace quarle::util {
namespace {

constexpr int kEof = -1;

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
int hex_digit_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  return ascii_lower(static_cast<char>(c)) - 'a' + 10;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowered(a) == lowered(b);
}

bool is_forbidden_host_code_point(unsigned char c) {
  static constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// ---- IPv4 ----

// Values are capped well above 2^32 so that overflow cannot wrap.
constexpr std::uint64_t kIpv4Cap = std::uint64_t{1} << 40;

std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_digit_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    }
    if (digit < 0) return std::nullopt;
    value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                     kIpv4Cap);
  }
  return value;
}

// Whether the last label of a domain (ignoring one trailing dot) makes it an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split(input, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address: too many parts");
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address: bad number");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address: part out of range");
  }
  const unsigned free_bits = 8 * static_cast<unsigned>(5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << free_bits)) {
    return fail("invalid IPv4 address: out of range");
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// ---- IPv6 ----

using Ipv6 = std::array<std::uint16_t, 8>;

Result<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
  };
  const auto bad = [] { return fail("invalid IPv6 address"); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return bad();
    if (at(p) == ':') {
      if (compress) return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return bad();
      p -= length;
      if (piece > 6) return bad();
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad();
          }
        }
        if (!is_ascii_digit(at(p))) return bad();
        while (is_ascii_digit(at(p))) {
          const auto number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return bad();
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return bad();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return bad();
    } else if (at(p) != kEof) {
      return bad();
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    for (unsigned v = address[i]; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += hex.empty() ? "0" : hex;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- domains ----

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A Punycode label must decode, and to something that is not plain ASCII or controls.
bool is_valid_punycode_label(std::string_view label) {
  const GCharPtr decoded(g_hostname_to_unicode(std::string(label).c_str()));
  if (!decoded || *decoded.get() == '\0') return false;
  const std::string_view text(decoded.get());
  if (is_ascii(text)) return false;
  // C1 controls (U+0080..U+009F) are encoded as C2 80..C2 9F.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (b == 0xC2 && next <= 0x9F) return false;
  }
  return true;
}

Result<std::string> domain_to_ascii(const std::string& domain) {
  std::string result;
  if (is_ascii(domain)) {
    result = lowered(domain);
  } else {
    if (domain.find("\xEF\xBF\xBD") != std::string::npos) {
      return fail("invalid domain character");
    }
    const GCharPtr converted(g_hostname_to_ascii(domain.c_str()));
    if (!converted) return fail("invalid international domain name");
    result = lowered(converted.get());
  }
  if (result.empty()) return fail("empty host");
  for (const char c : result) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || is_forbidden_domain_code_point(b)) return fail("invalid domain character");
  }
  for (const auto label : split(result, '.')) {
    if (label.starts_with("xn--") && !is_valid_punycode_label(label)) {
      return fail("invalid international domain name");
    }
  }
  return result;
}

Result<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return fail("invalid host character");
    }
  }
  return percent_encode(input, EncodeSet::C0Control);
}

// Parses a host into its serialisation: a domain, "a.b.c.d", "[v6]" or an opaque host.
Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return fail("invalid IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);
  auto ascii = domain_to_ascii(utf8_lossy(percent_decode(input)));
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- paths ----

bool is_single_dot_segment(std::string_view s) {
  return s == "." || iequals(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

void append_port(std::string& out, std::optional<std::uint16_t> port) {
  if (!port) return;
  out.push_back(':');
  out += std::to_string(*port);
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The basic URL parser's state machine, run once over the cleaned input.
class Url::Parser {
 public:
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  Result<Url> run();

 private:
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };

  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  std::string_view rest_from(std::ptrdiff_t i) const {
    return std::string_view(input_).substr(std::min(static_cast<std::size_t>(i), input_.size()));
  }
  // What follows the current code point.
  std::string_view remaining() const { return rest_from(pointer_ + 1); }
  bool special() const { return url_.is_special(); }
  bool is_path_separator(int c) const { return c == '/' || (special() && c == '\\'); }

  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 &&
        is_normalized_windows_drive_letter(path.front())) {
      return;
    }
    if (!path.empty()) path.pop_back();
  }

  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  void append_encoded(std::string& out, int c, EncodeSet set) const {
    const char ch = static_cast<char>(c);
    if (in_encode_set(static_cast<unsigned char>(c), set)) {
      out += percent_encode(std::string_view(&ch, 1), set);
    } else {
      out.push_back(ch);
    }
  }

  std::optional<Error> step(int c);

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

Result<Url> Url::Parser::run() {
  while (true) {
    const int c = at(pointer_);
    if (auto error = step(c)) return std::unexpected(*error);
    // A state may step back from the end to have the last code point read again.
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    ++pointer_;
  }
  return std::move(url_);
}

std::optional<Error> Url::Parser::step(int c) {
  switch (state_) {
    case State::SchemeStart:
      if (is_ascii_alpha(c)) {
        buffer_.push_back(ascii_lower(static_cast<char>(c)));
        state_ = State::Scheme;
      } else {
        state_ = State::NoScheme;
        --pointer_;
      }
      break;

    case State::Scheme:
      if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_.push_back(ascii_lower(static_cast<char>(c)));
      } else if (c == ':') {
        url_.scheme_ = std::move(buffer_);
        buffer_.clear();
        if (url_.scheme_ == "file") {
          state_ = State::File;
        } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (special()) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (remaining().starts_with('/')) {
          state_ = State::PathOrAuthority;
          ++pointer_;
        } else {
          url_.opaque_path_ = "";
          state_ = State::OpaquePath;
        }
      } else {
        // Not a scheme after all: start over without one.
        buffer_.clear();
        state_ = State::NoScheme;
        pointer_ = -1;
      }
      break;

    case State::NoScheme:
      if (!base_ || (base_->has_opaque_path() && c != '#')) {
        return Error{"relative URL without a base"};
      }
      if (base_->has_opaque_path()) {
        url_.scheme_ = base_->scheme_;
        url_.opaque_path_ = base_->opaque_path_;
        url_.query_ = base_->query_;
        url_.fragment_ = "";
        state_ = State::Fragment;
      } else {
        state_ = base_->scheme_ == "file" ? State::File : State::Relative;
        --pointer_;
      }
      break;

    case State::SpecialRelativeOrAuthority:
      if (c == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::Relative;
        --pointer_;
      }
      break;

    case State::PathOrAuthority:
      if (c == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --pointer_;
      }
      break;

    case State::Relative:
      url_.scheme_ = base_->scheme_;
      if (is_path_separator(c)) {
        state_ = State::RelativeSlash;
      } else {
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_ = "";
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_ = "";
          state_ = State::Fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          shorten_path();
          state_ = State::Path;
          --pointer_;
        }
      }
      break;

    case State::RelativeSlash:
      if (special() && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::Authority;
      } else {
        copy_authority_from_base();
        state_ = State::Path;
        --pointer_;
      }
      break;

    case State::SpecialAuthoritySlashes:
      state_ = State::SpecialAuthorityIgnoreSlashes;
      if (c == '/' && remaining().starts_with('/')) {
        ++pointer_;
      } else {
        --pointer_;
      }
      break;

    case State::SpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::Authority;
        --pointer_;
      }
      break;

    case State::Authority:
      if (c == '@') {
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (const char ch : buffer_) {
          if (ch == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          append_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                         static_cast<unsigned char>(ch), EncodeSet::Userinfo);
        }
        buffer_.clear();
      } else if (c == kEof || c == '?' || c == '#' || is_path_separator(c)) {
        if (at_sign_seen_ && buffer_.empty()) return Error{"missing host after credentials"};
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_.push_back(static_cast<char>(c));
      }
      break;

    case State::Host:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return Error{"missing host"};
        auto host = parse_host(buffer_, !special());
        if (!host) return host.error();
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::Port;
      } else if (c == kEof || c == '?' || c == '#' || is_path_separator(c)) {
        --pointer_;
        if (special() && buffer_.empty()) return Error{"missing host"};
        auto host = parse_host(buffer_, !special());
        if (!host) return host.error();
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::PathStart;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_.push_back(static_cast<char>(c));
      }
      break;

    case State::Port:
      if (is_ascii_digit(c)) {
        buffer_.push_back(static_cast<char>(c));
      } else if (c == kEof || c == '?' || c == '#' || is_path_separator(c)) {
        if (!buffer_.empty()) {
          std::uint32_t port = 0;
          for (const char digit : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
            if (port > 65535) return Error{"invalid port number"};
          }
          const auto value = static_cast<std::uint16_t>(port);
          if (default_port(url_.scheme_) == value) {
            url_.port_.reset();
          } else {
            url_.port_ = value;
          }
          buffer_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
      } else {
        return Error{"invalid port number"};
      }
      break;

    case State::File:
      url_.scheme_ = "file";
      url_.host_ = "";
      if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
      } else if (base_ && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_ = "";
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_ = "";
          state_ = State::Fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          if (!starts_with_windows_drive_letter(rest_from(pointer_))) {
            shorten_path();
          } else {
            url_.path_.clear();
          }
          state_ = State::Path;
          --pointer_;
        }
      } else {
        state_ = State::Path;
        --pointer_;
      }
      break;

    case State::FileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::FileHost;
      } else {
        if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          if (!starts_with_windows_drive_letter(rest_from(pointer_)) && !base_->path_.empty() &&
              is_normalized_windows_drive_letter(base_->path_.front())) {
            url_.path_.push_back(base_->path_.front());
          }
        }
        state_ = State::Path;
        --pointer_;
      }
      break;

    case State::FileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
          // "file://C:/x": the drive letter is the first path segment, kept in the buffer.
          state_ = State::Path;
        } else if (buffer_.empty()) {
          url_.host_ = "";
          state_ = State::PathStart;
        } else {
          auto host = parse_host(buffer_, false);
          if (!host) return host.error();
          url_.host_ = *host == "localhost" ? std::string() : std::move(*host);
          buffer_.clear();
          state_ = State::PathStart;
        }
      } else {
        buffer_.push_back(static_cast<char>(c));
      }
      break;

    case State::PathStart:
      if (special()) {
        state_ = State::Path;
        if (c != '/' && c != '\\') --pointer_;
      } else if (c == '?') {
        url_.query_ = "";
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment_ = "";
        state_ = State::Fragment;
      } else if (c != kEof) {
        state_ = State::Path;
        if (c != '/') --pointer_;
      }
      break;

    case State::Path:
      if (c == kEof || is_path_separator(c) || c == '?' || c == '#') {
        const bool at_separator = is_path_separator(c);
        if (is_double_dot_segment(buffer_)) {
          shorten_path();
          if (!at_separator) url_.path_.emplace_back();
        } else if (is_single_dot_segment(buffer_)) {
          if (!at_separator) url_.path_.emplace_back();
        } else {
          if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
            buffer_[1] = ':';
          }
          url_.path_.push_back(buffer_);
        }
        buffer_.clear();
        if (c == '?') {
          url_.query_ = "";
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_ = "";
          state_ = State::Fragment;
        }
      } else {
        append_encoded(buffer_, c, EncodeSet::Path);
      }
      break;

    case State::OpaquePath:
      if (c == '?') {
        url_.query_ = "";
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment_ = "";
        state_ = State::Fragment;
      } else if (c == ' ') {
        // A space right before the query or fragment is encoded so that it survives.
        const auto next = remaining();
        const bool before_marker = next.starts_with('?') || next.starts_with('#');
        *url_.opaque_path_ += before_marker ? "%20" : " ";
      } else if (c != kEof) {
        append_encoded(*url_.opaque_path_, c, EncodeSet::C0Control);
      }
      break;

    case State::Query:
      if (c == '#') {
        url_.fragment_ = "";
        state_ = State::Fragment;
      } else if (c != kEof) {
        append_encoded(*url_.query_, c, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
      }
      break;

    case State::Fragment:
      if (c != kEof) append_encoded(*url_.fragment_, c, EncodeSet::Fragment);
      break;
  }
  return std::nullopt;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  std::string text = utf8_lossy(input);
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  const auto first = std::find_if_not(text.begin(), text.end(), is_c0_or_space);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), is_c0_or_space).base();
  std::string cleaned;
  for (auto it = first; it < last; ++it) {
    if (*it != '\t' && *it != '\n' && *it != '\r') cleaned.push_back(*it);
  }
  return Parser(std::move(cleaned), base).run();
}

std::string Url::pathname() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const auto& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += *host_;
    append_port(out, port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_.front().empty()) {
    // Keeps "//x" in a host-less path from reading back as an authority.
    out += "/.";
  }
  out += pathname();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (!default_port(scheme_) || !host_) return "null";
  std::string out = scheme_;
  out += "://";
  out += *host_;
  append_port(out, port_);
  return out;
}

}  // namespace quarle::util
