#include "util/url_pattern.hpp"

#include <array>

namespace quarle::util {

struct UrlPattern::Components {
  std::array<std::string, 8> patterns;
};

Result<UrlPattern> UrlPattern::parse(std::string_view constructor_string) {
  return fail("URL pattern \"" + std::string(constructor_string) + "\": not supported yet");
}

UrlPattern::UrlPattern(std::unique_ptr<Components> components)
    : components_(std::move(components)) {}
UrlPattern::~UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::UrlPattern(const UrlPattern& other)
    : components_(std::make_unique<Components>(*other.components_)) {}
UrlPattern& UrlPattern::operator=(const UrlPattern& other) {
  if (this != &other) components_ = std::make_unique<Components>(*other.components_);
  return *this;
}

bool UrlPattern::test(const Url&) const {
  return false;
}
bool UrlPattern::test(std::string_view url) const {
  const auto parsed = Url::parse(url);
  return parsed && test(*parsed);
}

const std::string& UrlPattern::protocol() const {
  return components_->patterns[0];
}
const std::string& UrlPattern::username() const {
  return components_->patterns[1];
}
const std::string& UrlPattern::password() const {
  return components_->patterns[2];
}
const std::string& UrlPattern::hostname() const {
  return components_->patterns[3];
}
const std::string& UrlPattern::port() const {
  return components_->patterns[4];
}
const std::string& UrlPattern::pathname() const {
  return components_->patterns[5];
}
const std::string& UrlPattern::search() const {
  return components_->patterns[6];
}
const std::string& UrlPattern::hash() const {
  return components_->patterns[7];
}

}  // namespace quarle::util
