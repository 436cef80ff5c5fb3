#include "app/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace quarle::app {
namespace {

using D = NavigationDecision;

struct Case {
  const char* url;
  D expected;
};

class NavigationTable : public ::testing::TestWithParam<Case> {};

TEST_P(NavigationTable, DecidesByTheSchemeAndHostAlone) {
  const auto url = util::Url::parse(GetParam().url);
  ASSERT_TRUE(url.has_value()) << GetParam().url;
  EXPECT_EQ(decide_navigation(*url, "cloud.quarle.app"), GetParam().expected) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Policy, NavigationTable,
    ::testing::Values(
        // The cloud service host over https, any path, query or port.
        Case{"https://cloud.quarle.app/", D::Allow},
        Case{"https://cloud.quarle.app/gallery?id=7#top", D::Allow},
        Case{"https://cloud.quarle.app:8443/x", D::Allow},
        Case{"https://user:pw@CLOUD.Quarle.app/", D::Allow},
        // The program's own pages and the local schemes.
        Case{"quarle://localhost/index.html", D::Allow}, Case{"quarle://localhost/", D::Allow},
        Case{"about:blank", D::Allow}, Case{"data:text/html,<p>x</p>", D::Allow},
        Case{"blob:https://cloud.quarle.app/0b8f3f1e-2f1a-4c1e-9d9e-3a5a0c7a1d2b", D::Allow},
        Case{"http://quarle.localhost/index.html", D::Allow},
        Case{"http://quarle.localhost:1234/", D::Allow},
        // Web and mail links that leave go to the desktop.
        Case{"http://cloud.quarle.app/", D::OpenWithDesktop},
        Case{"https://quarle.localhost/", D::OpenWithDesktop},
        Case{"https://example.org/", D::OpenWithDesktop},
        Case{"https://cloud.quarle.app.evil.example/", D::OpenWithDesktop},
        Case{"https://evilcloud.quarle.app/", D::OpenWithDesktop},
        Case{"mailto:someone@example.org", D::OpenWithDesktop},
        // Everything else is refused without opening anything.
        Case{"tel:+15550100", D::Refuse}, Case{"file:///etc/passwd", D::Refuse},
        Case{"ftp://cloud.quarle.app/", D::Refuse}, Case{"javascript:alert(1)", D::Refuse},
        Case{"ws://cloud.quarle.app/", D::Refuse}, Case{"quarle-other://localhost/", D::Refuse}));

}  // namespace
}  // namespace quarle::app
