/*
 * Turns a constructor string into eight compiled components and tests URLs against them. parse()
 * splits the string into one pattern text per field with parse_constructor_string, refuses strings
 * that name no scheme, and passes the texts to compile(), which builds each Component with the
 * canonicalizer and options for its field. The protocol is compiled before the port and the
 * pathname because both are read according to it. The compiled array lives behind a unique_ptr to
 * Components, so copies duplicate it and moves hand it over. test() reads each part of a parsed
 * Url and requires all eight components to match.
 */
#include "util/url_pattern.hpp"

#include <array>

#include "util/url_pattern_canon.hpp"
#include "util/url_pattern_component.hpp"
#include "util/url_pattern_constructor.hpp"

namespace quarle::util {

using url_pattern::Component;
using url_pattern::Field;

// operator[] casts the Field to an array index, so the array must hold the components in the
// numeric order of Field.
struct UrlPattern::Components {
  std::array<Component, url_pattern::kFieldCount> fields;

  const Component& operator[](Field field) const { return fields[static_cast<std::size_t>(field)]; }
};

namespace {

// Compiles the components in the order the standard does: the protocol first, since the port
// and the pathname are read according to it.
Result<std::array<Component, url_pattern::kFieldCount>> compile(
    const url_pattern::ComponentStrings& strings) {
  using namespace url_pattern;
  const auto text = [&](Field field) -> std::string {
    return strings[static_cast<std::size_t>(field)].value_or("*");
  };

  auto protocol = Component::compile(text(Field::Protocol), canonicalize_protocol, kDefaultOptions);
  if (!protocol) return std::unexpected(protocol.error());
  auto username = Component::compile(text(Field::Username), canonicalize_username, kDefaultOptions);
  if (!username) return std::unexpected(username.error());
  auto password = Component::compile(text(Field::Password), canonicalize_password, kDefaultOptions);
  if (!password) return std::unexpected(password.error());

  const std::string host_text = text(Field::Hostname);
  const std::u32string host_code_points = to_code_points(host_text);
  // A hostname beginning with "[", or with "{[" or "\[" (a group or an escape before the bracket),
  // needs at least two code points and is read as an IPv6 literal. So "[::1]" goes to
  // canonicalize_ipv6_hostname, which keeps only hex digits, colons and brackets, while
  // "example.com" goes through the host parser.
  const bool ipv6 = host_code_points.size() >= 2 &&
                    (host_code_points[0] == U'[' ||
                     ((host_code_points[0] == U'{' || host_code_points[0] == U'\\') &&
                      host_code_points[1] == U'['));
  auto hostname = Component::compile(
      host_text, ipv6 ? canonicalize_ipv6_hostname : canonicalize_hostname, kHostnameOptions);
  if (!hostname) return std::unexpected(hostname.error());

  // The port is read against the scheme when the scheme is plain text, so that the scheme's
  // default port, however written, means "no port".
  const std::optional<std::string> scheme = protocol->fixed_text();
  // fixed_text() is nullopt when the protocol has a wildcard, group or modifier, and
  // canonicalize_port then keeps the port as written. With a fixed scheme, a port piece equal to
  // that scheme's default port becomes "", the same string test() uses for a URL without a port.
  auto port = Component::compile(
      text(Field::Port), [&](std::string_view value) { return canonicalize_port(value, scheme); },
      kDefaultOptions);
  if (!port) return std::unexpected(port.error());

  // Path canonicalization and kPathnameOptions apply whenever the protocol pattern can match a
  // special scheme. A protocol of "*" matches "http", so its pathname is treated as special.
  auto pathname =
      matches_special_scheme(*protocol)
          ? Component::compile(text(Field::Pathname), canonicalize_pathname, kPathnameOptions)
          : Component::compile(text(Field::Pathname), canonicalize_opaque_pathname,
                               kDefaultOptions);
  if (!pathname) return std::unexpected(pathname.error());
  auto search = Component::compile(text(Field::Search), canonicalize_search, kDefaultOptions);
  if (!search) return std::unexpected(search.error());
  auto hash = Component::compile(text(Field::Hash), canonicalize_hash, kDefaultOptions);
  if (!hash) return std::unexpected(hash.error());

  // The initialiser order must follow Field, since Components::operator[] indexes by the
  // enumerator's value.
  return std::array<Component, kFieldCount>{
      std::move(*protocol), std::move(*username), std::move(*password), std::move(*hostname),
      std::move(*port),     std::move(*pathname), std::move(*search),   std::move(*hash)};
}

}  // namespace

// Each error message quotes the whole constructor string. Without the scheme check, a relative
// pattern would compile with the protocol "*" and match every scheme.
Result<UrlPattern> UrlPattern::parse(std::string_view constructor_string) {
  const auto refuse = [&](const std::string& reason) {
    return fail("URL pattern \"" + std::string(constructor_string) + "\": " + reason);
  };
  const auto strings = url_pattern::parse_constructor_string(constructor_string);
  if (!strings) return refuse(strings.error().message);
  if (!(*strings)[static_cast<std::size_t>(Field::Protocol)]) {
    return refuse("a pattern without a scheme needs a base URL, which is not supported");
  }
  auto fields = compile(*strings);
  if (!fields) return refuse(fields.error().message);
  return UrlPattern(std::make_unique<Components>(Components{std::move(*fields)}));
}

UrlPattern::UrlPattern(std::unique_ptr<Components> components)
    : components_(std::move(components)) {}
UrlPattern::~UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&& other) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&& other) noexcept = default;
// The copy builds a new Components from the other's, so the two patterns never share compiled
// state.
UrlPattern::UrlPattern(const UrlPattern& other)
    : components_(std::make_unique<Components>(*other.components_)) {}
UrlPattern& UrlPattern::operator=(const UrlPattern& other) {
  if (this != &other) components_ = std::make_unique<Components>(*other.components_);
  return *this;
}

// Parts the URL lacks are compared as "". A pattern that names a host has the port pattern "" and
// so matches only URLs without a port. A "*" component still accepts the empty string.
bool UrlPattern::test(const Url& url) const {
  const Components& c = *components_;
  const auto port = url.port();
  return c[Field::Protocol].matches(url.scheme()) && c[Field::Username].matches(url.username()) &&
         c[Field::Password].matches(url.password()) &&
         c[Field::Hostname].matches(url.host().value_or("")) &&
         c[Field::Port].matches(port ? std::to_string(*port) : "") &&
         c[Field::Pathname].matches(url.pathname()) &&
         c[Field::Search].matches(url.query().value_or("")) &&
         c[Field::Hash].matches(url.fragment().value_or(""));
}

bool UrlPattern::test(std::string_view url) const {
  const auto parsed = Url::parse(url);
  return parsed && test(*parsed);
}

// These accessors return references into the owned Components, which stay valid until the pattern
// is assigned to or destroyed.
const std::string& UrlPattern::protocol() const {
  return (*components_)[Field::Protocol].pattern_string();
}
const std::string& UrlPattern::username() const {
  return (*components_)[Field::Username].pattern_string();
}
const std::string& UrlPattern::password() const {
  return (*components_)[Field::Password].pattern_string();
}
const std::string& UrlPattern::hostname() const {
  return (*components_)[Field::Hostname].pattern_string();
}
const std::string& UrlPattern::port() const {
  return (*components_)[Field::Port].pattern_string();
}
const std::string& UrlPattern::pathname() const {
  return (*components_)[Field::Pathname].pattern_string();
}
const std::string& UrlPattern::search() const {
  return (*components_)[Field::Search].pattern_string();
}
const std::string& UrlPattern::hash() const {
  return (*components_)[Field::Hash].pattern_string();
}

}  // namespace quarle::util
