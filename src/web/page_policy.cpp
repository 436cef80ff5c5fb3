/*
 * Rewrites a Content-Security-Policy text for one HTML page. The policy is parsed into directives.
 * Where the modification allows, script-src and style-src are each extended with 'self', one fresh
 * nonce per placeholder occurrence in the page, and the matching hashes; the directives are then
 * written back as text. The page and the policy change together, so the placeholders become
 * exactly the nonces the policy admits. A failing nonce source aborts the whole build.
 */
#include "web/page_policy.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace quarle::web {
namespace {

// Name as written, with case kept, so names differing only in case are separate directives;
// sources in order.
struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Directives in the order first seen; a later one of the same name replaces the earlier one.
using Directives = std::vector<Directive>;

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\f\r";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Always returns at least one part: "a;;b" gives "a", "", "b", and an empty text gives one empty
// part, which parse skips.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

Directives parse(std::string_view policy) {
  Directives directives;
  for (const auto piece : split(policy, ';')) {
    std::vector<std::string> words;
    for (const auto word : split(trim(piece), ' ')) {
      if (!word.empty()) words.emplace_back(word);
    }
    if (words.empty()) continue;
    // E.g. " script-src  'self' a.b " gives name "script-src" with sources "'self'" and "a.b".
    Directive d{std::move(words.front()),
                {std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end())}};
    const auto it = std::ranges::find(directives, d.name, &Directive::name);
    if (it != directives.end()) {
      *it = std::move(d);
    } else {
      directives.push_back(std::move(d));
    }
  }
  return directives;
}

std::string write(const Directives& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& source : d.sources) out += ' ' + source;
  }
  return out;
}

Directive& entry(Directives& directives, std::string_view name) {
  const auto it = std::ranges::find(directives, name, &Directive::name);
  if (it != directives.end()) return *it;
  // Returns the existing directive or appends an empty one at the end; callers use the reference
  // at once, before the vector can grow again.
  return directives.emplace_back(Directive{std::string(name), {}});
}

// Replaces each occurrence of the placeholder with its own fresh nonce; returns the nonces made.
util::Result<std::vector<std::string>> replace_nonces(std::string& page,
                                                      std::string_view placeholder,
                                                      const NonceSource& nonce) {
  std::vector<std::string> made;
  // Searching resumes after the inserted nonce, so its digits are never rescanned; made.back()
  // exists in the step because a value is pushed before each step.
  for (auto at = page.find(placeholder); at != std::string::npos;
       at = page.find(placeholder, at + made.back().size())) {
    const auto value = nonce();
    if (!value) return util::fail("failed to get random bytes", util::ErrorKind::RandomSource);
    made.push_back(std::to_string(*value));
    page.replace(at, placeholder.size(), made.back());
  }
  return made;
}

// Lets one directive admit the page's nonces and hashes of one kind.
util::Result<void> extend(Directives& directives, std::string& page, std::string_view directive,
                          std::string_view placeholder, HashKind kind,
                          std::span<const PolicyHash> hashes, const NonceSource& nonce) {
  auto nonces = replace_nonces(page, placeholder, nonce);
  if (!nonces) return std::unexpected(nonces.error());
  const bool has_hash =
      std::ranges::any_of(hashes, [&](const PolicyHash& h) { return h.kind == kind; });
  // With no placeholder in the page and no hash of this kind, the directive is left as configured,
  // not even created.
  if (nonces->empty() && !has_hash) return {};

  auto& sources = entry(directives, directive).sources;
  // 'self' is added only if absent; nonces are written as 'nonce-<decimal>' via std::to_string,
  // then hashes of this kind follow in their given order.
  if (std::ranges::find(sources, "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const auto& n : *nonces) sources.push_back("'nonce-" + n + "'");
  for (const auto& h : hashes) {
    if (h.kind == kind) sources.emplace_back(h.source);
  }
  return {};
}

}  // namespace

util::Result<PagePolicy> build_page_policy(std::string_view policy, std::string page,
                                           std::span<const PolicyHash> hashes,
                                           const config::CspModification& modification,
                                           const NonceSource& nonce) {
  Directives directives = parse(policy);
  // Script runs before style on the same page text; a failure in the style pass discards the
  // script pass's work too, since nothing is returned but the error.
  if (modification.allows("script-src")) {
    if (auto ok = extend(directives, page, "script-src", kScriptNoncePlaceholder, HashKind::Script,
                         hashes, nonce);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (modification.allows("style-src")) {
    if (auto ok = extend(directives, page, "style-src", kStyleNoncePlaceholder, HashKind::Style,
                         hashes, nonce);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  return PagePolicy{write(directives), std::move(page)};
}

}  // namespace quarle::web
