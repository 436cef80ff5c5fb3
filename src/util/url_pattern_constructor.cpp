/*
 * Splits a constructor string into one pattern string per URL component. parse_constructor_string
 * tokenizes the code points leniently and runs ConstructorParser, a state machine that finds the
 * separators ":", "//", "@", "/", "?" and "#" outside "{...}" groups. On each state change it
 * stores the text from component_start_ to the current token as the finished component. Some
 * states only look ahead and then rewind to read the same tokens again in another state; the
 * authority, for example, is scanned for "@" and then re-read as username or hostname. Components
 * that are never named stay nullopt.
 */
#include "util/url_pattern_constructor.hpp"

#include <vector>

#include "util/url_pattern_canon.hpp"
#include "util/url_pattern_component.hpp"
#include "util/url_pattern_syntax.hpp"

namespace quarle::util::url_pattern {
namespace {

// change_state relies on this order, the order of components in a URL, to decide which skipped
// components to settle.
enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

// The component a state reads; Init, Authority and Done read none.
std::optional<Field> field_of(State state) {
  switch (state) {
    case State::Protocol:
      return Field::Protocol;
    case State::Username:
      return Field::Username;
    case State::Password:
      return Field::Password;
    case State::Hostname:
      return Field::Hostname;
    case State::Port:
      return Field::Port;
    case State::Pathname:
      return Field::Pathname;
    case State::Search:
      return Field::Search;
    case State::Hash:
      return Field::Hash;
    case State::Init:
    case State::Authority:
    case State::Done:
      break;
  }
  return std::nullopt;
}

class ConstructorParser {
 public:
  ConstructorParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  Result<ComponentStrings> run();

 private:
  std::optional<std::string>& result(Field field) {
    return result_[static_cast<std::size_t>(field)];
  }

  // Lookahead past the end reads the last token instead of overrunning, so tokens_ must not be
  // empty.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // Only literal-like token types count. A token with the same value but another type, such as
  // group syntax, is never a separator.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool is_here(std::string_view value) const {
    return is_non_special_pattern_char(token_index_, value);
  }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  // A "?" that is not a plain character still starts the search, unless it follows a name, regexp,
  // close or wildcard token. In "/:id?" the "?" is the modifier of :id; in "/a?x" it starts the
  // search "x".
  bool is_search_prefix() const {
    if (is_here("?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    // A "?" right after a group is that group's modifier.
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::Name && previous != TokenType::Regexp &&
           previous != TokenType::Close && previous != TokenType::Asterisk;
  }

  // Token indexes are code-point offsets into input_, so the slice is cut from the u32string and
  // converted back to UTF-8.
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return to_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  // token_increment_ 0 stops run() from advancing, so the component's first token is read again in
  // the new state.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }
  void change_state(State new_state, std::size_t skip);
  Result<void> compute_protocol_matches_special_scheme();
  Result<void> step();

  std::u32string input_;
  std::vector<Token> tokens_;
  ComponentStrings result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  // Signed: a "]" before any "[" takes it below zero, and a ":" then starts no port.
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::Init;
};

// The component just finished is stored before switching. skip then moves past the separator
// tokens, and token_increment_ 0 keeps run() from stepping over the new component's first token.
void ConstructorParser::change_state(State new_state, std::size_t skip) {
  if (const auto field = field_of(state_)) result(*field) = make_component_string();
  // Init has read nothing and Done is final, so neither settles skipped components.
  if (state_ != State::Init && new_state != State::Done) {
    const bool before_hostname = state_ == State::Protocol || state_ == State::Authority ||
                                 state_ == State::Username || state_ == State::Password;
    const bool before_pathname =
        before_hostname || state_ == State::Hostname || state_ == State::Port;
    // Naming a later component settles the earlier ones that were skipped.
    if (before_hostname &&
        (new_state == State::Port || new_state == State::Pathname || new_state == State::Search ||
         new_state == State::Hash) &&
        !result(Field::Hostname)) {
      result(Field::Hostname) = "";
    }
    if (before_pathname && (new_state == State::Search || new_state == State::Hash) &&
        !result(Field::Pathname)) {
      // "https:?q" goes from Hostname to Search with no pathname read, so it gets "/" because
      // https is special. Its hostname is "" and its search is "q".
      result(Field::Pathname) = protocol_matches_special_scheme_ ? "/" : "";
    }
    if ((before_pathname || state_ == State::Pathname) && new_state == State::Hash &&
        !result(Field::Search)) {
      result(Field::Search) = "";
    }
  }
  state_ = new_state;
  token_index_ += skip;
  component_start_ = token_index_;
  token_increment_ = 0;
}

// Compiling here makes an invalid scheme fail the whole parse. A protocol such as "http{s}?" or
// "*" counts as special because it matches "http".
Result<void> ConstructorParser::compute_protocol_matches_special_scheme() {
  auto protocol =
      Component::compile(make_component_string(), canonicalize_protocol, kDefaultOptions);
  if (!protocol) return std::unexpected(protocol.error());
  protocol_matches_special_scheme_ = matches_special_scheme(*protocol);
  return {};
}

// One token in the current state.
Result<void> ConstructorParser::step() {
  switch (state_) {
    case State::Init:
      // Until a ":" appears there is no scheme; the state then rewinds so the tokens read so far
      // become the protocol. If no ":" is found, the End branch in run() chooses a relative start
      // instead.
      if (is_here(":")) rewind_and_set_state(State::Protocol);
      break;
    case State::Protocol:
      if (is_here(":")) {
        if (auto computed = compute_protocol_matches_special_scheme(); !computed) return computed;
        State next_state = State::Pathname;
        std::size_t skip = 1;
        // "//" after the scheme leads to the authority with ":" and both slashes skipped. A
        // special scheme leads there even without slashes (skip 1). Any other scheme goes straight
        // to the pathname, so "mailto:x" has pathname "x".
        if (next_is_authority_slashes()) {
          next_state = State::Authority;
          skip = 3;
        } else if (protocol_matches_special_scheme_) {
          next_state = State::Authority;
        }
        change_state(next_state, skip);
      }
      break;
    case State::Authority:
      // Authority is a lookahead. A "@" means there is user information and the state rewinds to
      // read the username; a path, search or hash separator found first means there is none, and
      // it rewinds to read the hostname.
      if (is_here("@")) {
        rewind_and_set_state(State::Username);
      } else if (is_here("/") || is_search_prefix() || is_here("#")) {
        rewind_and_set_state(State::Hostname);
      }
      break;
    case State::Username:
      // The first ":" splits username from password. Any later ":" is password text, since the
      // Password state ignores it.
      if (is_here(":")) {
        change_state(State::Password, 1);
      } else if (is_here("@")) {
        change_state(State::Hostname, 1);
      }
      break;
    case State::Password:
      if (is_here("@")) change_state(State::Hostname, 1);
      break;
    case State::Hostname:
      // Bracket depth keeps the colons of an IPv6 literal inside the hostname. "[::1]:8080" gives
      // hostname "[::1]" and port "8080".
      if (is_here("[")) {
        ++ipv6_bracket_depth_;
      } else if (is_here("]")) {
        --ipv6_bracket_depth_;
      } else if (is_here(":") && ipv6_bracket_depth_ == 0) {
        change_state(State::Port, 1);
      } else if (is_here("/")) {
        // skip 0 keeps the "/" as the pathname's first character.
        change_state(State::Pathname, 0);
      } else if (is_search_prefix()) {
        change_state(State::Search, 1);
      } else if (is_here("#")) {
        change_state(State::Hash, 1);
      }
      break;
    case State::Port:
      if (is_here("/")) {
        change_state(State::Pathname, 0);
      } else if (is_search_prefix()) {
        change_state(State::Search, 1);
      } else if (is_here("#")) {
        change_state(State::Hash, 1);
      }
      break;
    case State::Pathname:
      if (is_search_prefix()) {
        change_state(State::Search, 1);
      } else if (is_here("#")) {
        change_state(State::Hash, 1);
      }
      break;
    case State::Search:
      if (is_here("#")) change_state(State::Hash, 1);
      break;
    // Hash and Done take every remaining token.
    case State::Hash:
    case State::Done:
      break;
  }
  return {};
}

Result<ComponentStrings> ConstructorParser::run() {
  while (token_index_ < tokens_.size()) {
    token_increment_ = 1;
    if (tokens_[token_index_].type == TokenType::End) {
      // Reaching End in Init means no ":" was seen anywhere. The parser rewinds to the first
      // token, so "/foo" starts a pathname and "?q" starts a search.
      if (state_ == State::Init) {
        // No scheme: a relative pattern, starting with a path, a search or a hash.
        rewind();
        if (is_here("#")) {
          change_state(State::Hash, 1);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else {
          change_state(State::Pathname, 0);
        }
        token_index_ += token_increment_;
        continue;
      }
      if (state_ == State::Authority) {
        // No "@": there is no user information.
        rewind_and_set_state(State::Hostname);
        token_index_ += token_increment_;
        continue;
      }
      // Done stores the last component read.
      change_state(State::Done, 0);
      break;
    }
    // Separators inside "{...}" do not end a component.
    if (tokens_[token_index_].type == TokenType::Open) {
      ++group_depth_;
      token_index_ += token_increment_;
      continue;
    }
    if (group_depth_ > 0) {
      if (tokens_[token_index_].type == TokenType::Close) {
        --group_depth_;
      } else {
        token_index_ += token_increment_;
        continue;
      }
    }
    if (auto stepped = step(); !stepped) return std::unexpected(stepped.error());
    token_index_ += token_increment_;
  }
  // A host without a port means the default port, not any port.
  if (result(Field::Hostname) && !result(Field::Port)) result(Field::Port) = "";
  return std::move(result_);
}

}  // namespace

// The code points are moved into the parser with the tokens, because token indexes point into
// them.
Result<ComponentStrings> parse_constructor_string(std::string_view input) {
  std::u32string code_points = to_code_points(input);
  auto tokens = tokenize(code_points, TokenizePolicy::Lenient);
  if (!tokens) return std::unexpected(tokens.error());
  return ConstructorParser(std::move(code_points), std::move(*tokens)).run();
}

}  // namespace quarle::util::url_pattern
