/*
 * Implements the WHATWG basic URL parser over a byte string and serialises the parsed parts back.
 * Url::parse decodes the input lossily as UTF-8, trims bytes up to 0x20 from both ends and drops
 * every tab, LF and CR. It then hands the cleaned text to Url::Parser. run feeds the parser's
 * single state machine one byte at a time, then kEof past the end. Each state writes straight into
 * the Url being built, and some states move pointer_ so the next state reads a byte again or skips
 * one. pathname, href and origin then read those fields back.
 */
#include "util/url.hpp"

#include <algorithm>

#include "util/percent_encoding.hpp"
#include "util/url_host.hpp"
#include "util/utf8.hpp"

namespace quarle::util {
namespace {

// at() returns bytes as unsigned 0..255, so -1 never clashes with a real byte.
constexpr int kEof = -1;

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowered(a) == lowered(b);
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

// The text of a URL part that the parser's state has already made present.
std::string& present(std::optional<std::string>& part) {
  if (!part) part.emplace();
  return *part;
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
  // base may be null. The states that dereference base_ either check it first or are reached only
  // after NoScheme or a base check has made sure a base exists.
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

  // Returns the byte as 0..255, or kEof for any index before the start or past the end.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  // Clamps the start to the input size, so reading past the end gives an empty view.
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

  // Used when the relative input names no authority of its own.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // c is always a byte here, never kEof. The byte is encoded when it is in set and copied as is
  // otherwise.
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
  // Collects, depending on the state, the scheme, the authority text, the host, the port digits or
  // the current path segment. Each state clears it when it hands the text on.
  std::string buffer_;
  // Set by the first '@'. A later '@' means the earlier one belonged to the credentials, so the
  // next chunk reaches them with "%40" in front of it.
  bool at_sign_seen_ = false;
  // True between '[' and ']', so the colons of an IPv6 literal are not taken as the port
  // separator.
  bool inside_brackets_ = false;
  // After the first ':' of the credentials, every later byte, colons included, goes to the
  // password.
  bool password_token_seen_ = false;
};

Result<Url> Url::Parser::run() {
  // Each step sees one byte or kEof. A state that lowers pointer_ by one gets the same byte again
  // on the next iteration, and one that raises it skips a byte. The loop ends only after the step
  // for an index at or past the end.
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
      // The scheme must start with a letter. Otherwise the whole input is parsed as scheme-less,
      // with this byte read again.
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
        // The scheme is final here, and the branches below pick the next state from it. For
        // example, "https:x" against an "https" base may still be relative.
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
          // Anything else, such as "mailto:x", has an opaque path, made present now even if it
          // stays empty.
          url_.opaque_path_ = "";
          state_ = State::OpaquePath;
        }
      } else {
        // Not a scheme after all: start over without one.
        buffer_.clear();
        state_ = State::NoScheme;
        // Set to -1 because run increments it before the next step, so parsing restarts at the
        // first byte.
        pointer_ = -1;
      }
      break;

    case State::NoScheme:
      // A base with an opaque path accepts only a fragment-only input, such as "#x" against
      // "mailto:a".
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
      // Two slashes mean an authority, and the second slash is skipped here.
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
      // Only the scheme is taken before the slash check. Authority, path and query come from the
      // base only when the input does not start with a separator.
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
      // Continues to the slash-skipping state whether or not the two slashes are there, so
      // "http:example.com" still reads "example.com" as the host.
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
      // Everything up to the last '@' is credentials. Each '@' moves the buffered text into the
      // username or, after a ':', the password.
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
        // Steps back so PathStart sees the terminator itself.
        --pointer_;
        // Only special schemes reject an empty host here. A non-special one passes the empty text
        // on to parse_host.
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
          // The value is checked after each digit, so "700000" fails at its fifth digit and the
          // 32-bit sum never overflows.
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
      // A file URL always gets a host, empty unless set below. Without a file base, "file:x"
      // simply becomes a path.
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
          // A new drive letter replaces the base path. Otherwise the base's last segment is
          // dropped, as for any relative path.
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
      // The host runs up to the next separator, '?' or '#'. The pointer then steps back so the
      // next state reads that byte.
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
      // A special path starts at a separator. One leading '/' or '\' is consumed, and any other
      // byte is re-read by Path.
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
        // ".." removes the last segment. When ".." is the final segment, an empty one is added so
        // the path keeps its trailing slash: "/a/b/.." gives "/a/".
        if (is_double_dot_segment(buffer_)) {
          shorten_path();
          if (!at_separator) url_.path_.emplace_back();
        } else if (is_single_dot_segment(buffer_)) {
          if (!at_separator) url_.path_.emplace_back();
        } else {
          // The first segment of a file path written "C|" is normalized to "C:".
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
        present(url_.opaque_path_) += before_marker ? "%20" : " ";
      } else if (c != kEof) {
        append_encoded(present(url_.opaque_path_), c, EncodeSet::C0Control);
      }
      break;

    case State::Query:
      if (c == '#') {
        url_.fragment_ = "";
        state_ = State::Fragment;
      } else if (c != kEof) {
        append_encoded(present(url_.query_), c,
                       special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
      }
      break;

    case State::Fragment:
      if (c != kEof) append_encoded(present(url_.fragment_), c, EncodeSet::Fragment);
      break;
  }
  return std::nullopt;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  std::string text = utf8_lossy(input);
  // The bytes are compared as unsigned, so UTF-8 bytes above 0x7F are never trimmed.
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
  // An opaque path is returned whole. Otherwise each segment gets a leading '/', so no segments
  // gives "" and segments [a, ""] give "/a/".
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
  // Credentials are written only with a host, and the password only when it is non-empty, after a
  // ':'.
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
    // A blob URL takes the origin of the URL in its path, but only for http and https. Anything
    // else, or a path that fails to parse, gives "null".
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  // Only schemes with a default port and a host get a tuple origin, so "file" and non-special
  // schemes give "null".
  if (!default_port(scheme_) || !host_) return "null";
  std::string out = scheme_;
  out += "://";
  out += *host_;
  append_port(out, port_);
  return out;
}

}  // namespace quarle::util
