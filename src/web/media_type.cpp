/*
 * Checks and normalises media type text such as a Content-Type value: trimmed, split at the first
 * '/', subtype cut at the first ';', both halves required to be non-empty token runs, then
 * lowercased and rejoined.
 */
#include "web/media_type.hpp"

#include <algorithm>

namespace quarle::web {
namespace {

bool is_token_char(char c) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kExtra.find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // ASCII-only lowering, independent of the locale.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::string> media_type_essence(std::string_view text) {
  text = trim(text);
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view type = text.substr(0, slash);
  const std::string_view rest = text.substr(slash + 1);
  // E.g. " Text/HTML ; charset=utf-8" gives "text/html"; the type is not trimmed again, so "text
  // /html" fails is_token.
  const std::string_view subtype = trim(rest.substr(0, rest.find(';')));
  if (!is_token(type) || !is_token(subtype)) return std::nullopt;
  return lower(type) + "/" + lower(subtype);
}

}  // namespace quarle::web
