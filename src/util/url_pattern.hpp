#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/url.hpp"

namespace quarle::util {

// A WHATWG URL Pattern built from a constructor string such as "https://example.com/*",
// matched component by component against parsed URLs.
//
// Supported syntax: fixed text, "*" wildcards, named groups (":name"), "{...}" groups and the
// "?" modifier. Regular-expression groups ("(...)") and the repeat modifiers ("*", "+" after a
// group) are refused by parse() with an error; they are never matched loosely. Matching runs in
// time linear in the URL's length for each part of the pattern: no backtracking.
class UrlPattern {
 public:
  // Parses an absolute constructor string (one that names its scheme).
  static Result<UrlPattern> parse(std::string_view constructor_string);

  ~UrlPattern();
  UrlPattern(UrlPattern&& other) noexcept;
  UrlPattern& operator=(UrlPattern&& other) noexcept;
  UrlPattern(const UrlPattern& other);
  UrlPattern& operator=(const UrlPattern& other);

  bool test(const Url& url) const;
  // Parses the URL first; a string that is not a URL matches nothing.
  bool test(std::string_view url) const;

  // The normalised pattern string of each component ("*" where the constructor string left the
  // component open).
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

 private:
  struct Components;
  explicit UrlPattern(std::unique_ptr<Components> components);
  std::unique_ptr<Components> components_;
};

}  // namespace quarle::util
