/*
 * Decides whether a URL or a path falls within a call's scopes. Entries are checked deny first
 * across all scopes, so a matching deny entry wins over every allow entry, and with no match the
 * answer is no. URL entries are parsed as URL patterns; path entries are compiled into tokens,
 * with a leading $HOME expanded to the home directory, and run against the path by a dynamic
 * programming matcher. resolved_path gives the absolute path with links and dot components
 * resolved, which is what gets matched instead of the path as given.
 */
#include "services/opener_scope.hpp"

#include <cctype>
#include <system_error>

#include "util/url_pattern.hpp"

namespace quarle::services {
namespace {

// The text of an entry's member `key`, or nothing.
const std::string* entry_text(const config::ScopeEntry& entry, const char* key) {
  // Entries that are not objects, or whose member is missing or not a string, yield null and match
  // nothing.
  if (!entry.is_object()) return nullptr;
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

template <typename Matches>
bool in_scope(const std::vector<config::Scope>& scopes, Matches matches) {
  for (const auto& scope : scopes) {
    for (const auto& entry : scope.deny) {
      if (matches(entry)) return false;
    }
  }
  for (const auto& scope : scopes) {
    for (const auto& entry : scope.allow) {
      if (matches(entry)) return true;
    }
  }
  return false;
}

// One element of a compiled path pattern.
struct Token {
  // Char matches c exactly, One any single character but "/", Star any run within one component,
  // and Globstar any run including slashes.
  enum Kind { Char, One, Star, Globstar } kind = Char;
  char c = 0;
};

// Matches by dynamic programming over the path, so no pattern can take exponential time.
bool match_tokens(const std::vector<Token>& tokens, std::string_view path) {
  // reach[i]: the tokens so far can consume exactly the first i characters.
  std::vector<bool> reach(path.size() + 1, false);
  reach[0] = true;
  for (const auto& token : tokens) {
    std::vector<bool> next(path.size() + 1, false);
    switch (token.kind) {
      case Token::Char:
      case Token::One:
        // Char and One each advance exactly one character from every reachable position.
        for (std::size_t i = 0; i < path.size(); ++i) {
          if (!reach[i]) continue;
          const bool fits = token.kind == Token::Char ? path[i] == token.c : path[i] != '/';
          if (fits) next[i + 1] = true;
        }
        break;
      case Token::Star:
      case Token::Globstar: {
        // Once a reachable position is seen, every later position stays reachable, but Star closes
        // at a slash. Example "a*" on "ab/c": after "a" only 1 is reachable; Star marks 1 and 2,
        // closes on the slash at index 2, so 3 and 4 stay false and it fails.
        bool open = false;
        for (std::size_t i = 0; i <= path.size(); ++i) {
          if (reach[i]) open = true;
          next[i] = open;
          if (i < path.size() && token.kind == Token::Star && path[i] == '/') open = false;
        }
        break;
      }
    }
    reach = std::move(next);
  }
  // True only if the tokens together consume the whole path; an empty pattern matches only the
  // empty path.
  return reach[path.size()];
}

}  // namespace

bool url_in_scope(const std::vector<config::Scope>& scopes, std::string_view url) {
  // A URL that fails to parse is outside every scope.
  const auto parsed = util::Url::parse(url);
  if (!parsed) return false;
  return in_scope(scopes, [&](const config::ScopeEntry& entry) {
    const std::string* text = entry_text(entry, "url");
    if (text == nullptr) return false;
    // The pattern is parsed again on every check, and one that fails to parse matches nothing.
    const auto pattern = util::UrlPattern::parse(*text);
    return pattern && pattern->test(*parsed);
  });
}

bool path_pattern_matches(std::string_view pattern, std::string_view path,
                          const std::filesystem::path& home) {
  std::vector<Token> tokens;
  // The variable name runs over letters, digits and underscores, so "$HOMEX" is not HOME and
  // fails; HOME becomes literal characters, so wildcard characters in the home path stay plain.
  if (pattern.starts_with('$')) {
    std::size_t end = 1;
    while (end < pattern.size() &&
           (std::isalnum(static_cast<unsigned char>(pattern[end])) != 0 || pattern[end] == '_')) {
      ++end;
    }
    if (pattern.substr(1, end - 1) != "HOME" || home.empty()) return false;
    for (const char c : home.string()) tokens.push_back({Token::Char, c});
    pattern.remove_prefix(end);
  }
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A trailing backslash has nothing to escape and is kept as a literal backslash.
    if (c == '\\' && i + 1 < pattern.size()) {
      tokens.push_back({Token::Char, pattern[++i]});
    } else if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
      tokens.push_back({Token::Globstar});
      ++i;
    } else if (c == '*') {
      tokens.push_back({Token::Star});
    } else if (c == '?') {
      tokens.push_back({Token::One});
    } else {
      tokens.push_back({Token::Char, c});
    }
  }
  return match_tokens(tokens, path);
}

bool path_in_scope(const std::vector<config::Scope>& scopes, const std::filesystem::path& path,
                   const std::filesystem::path& home) {
  const std::string text = path.string();
  return in_scope(scopes, [&](const config::ScopeEntry& entry) {
    const std::string* pattern = entry_text(entry, "path");
    return pattern != nullptr && path_pattern_matches(*pattern, text, home);
  });
}

std::filesystem::path resolved_path(std::string_view path) {
  std::filesystem::path current(path);
  // A relative path gives an empty result, which open_path refuses.
  if (!current.is_absolute()) return {};
  // Resolving the existing part may reveal more of it (a link reached only once a ".." beyond
  // it was taken): repeat until nothing changes.
  for (int round = 0; round < 40; ++round) {
    std::error_code error;
    // weakly_canonical resolves the part that exists and keeps the rest as written;
    // lexically_normal then removes any "." or ".." left in that rest.
    auto next = std::filesystem::weakly_canonical(current, error).lexically_normal();
    if (error) return {};
    // A trailing separator leaves an empty file name; dropping it makes "/a/b/" equal "/a/b", so
    // the loop can settle. The root keeps its separator.
    if (!next.has_filename() && next.has_relative_path()) next = next.parent_path();
    if (next == current) return current;
    current = std::move(next);
  }
  return {};  // links that never settle
}

}  // namespace quarle::services
