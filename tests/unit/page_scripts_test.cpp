/*
 * Checks `build_page_scripts`, which turns its inputs into nine scripts: five fixed ones carrying
 * the key, host marker, label and pattern, then each non-empty plug-in script wrapped in a
 * function, then the last two inputs unchanged. It also checks that the embedded script sources
 * spell the names shared with native code, and that `fill_placeholders` makes a single pass.
 */
#include "web/page_scripts.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "web/bridge_names.hpp"
#include "web/page_script_sources.hpp"

namespace quarle::web {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A label with quotes tests escaping, and the empty middle plug-in script tests skipping.
PageScriptInputs inputs(std::string_view key) {
  return {key, "main", "view \"1\"", {"A()", "", "B()"}, {"api()"}, {"own()"}};
}

TEST(PageScripts, AreInjectedInTheBridgesOrder) {
  const auto scripts = build_page_scripts(inputs("k@y0123456789abcdefg"));
  // Five fixed scripts, two non-empty plug-ins and two trailing inputs: nine.
  ASSERT_EQ(scripts.size(), 9U);
  EXPECT_TRUE(contains(scripts[0], "window.webkit.messageHandlers.ipc"));
  EXPECT_TRUE(contains(scripts[1], "Object.defineProperty(window, '__QUARLE_HOST__'"));
  EXPECT_TRUE(contains(scripts[2], "const INVOKE_KEY = \"k@y0123456789abcdefg\";"));
  EXPECT_TRUE(contains(scripts[3], "currentWebview: { label: \"view \\\"1\\\"\" }"));
  EXPECT_TRUE(contains(scripts[4], R"(deepFreeze({"pattern":"brownfield"}))"));
  EXPECT_EQ(scripts[5], "(function () { A() })();");  // empty plug-in scripts are skipped
  EXPECT_EQ(scripts[6], "(function () { B() })();");
  EXPECT_EQ(scripts[7], "api()");
  EXPECT_EQ(scripts[8], "own()");
}

TEST(PageScripts, OnlyTheTransportKnowsTheKeyAndNoPlaceholderIsLeft) {
  // The key is full of punctuation, so it must appear only in script 2, escaped or not, and no
  // `@NAME@` placeholder may survive anywhere.
  const std::string key = "Zq9.-:+=^!/*?&<>()[]";
  const auto scripts = build_page_scripts(inputs(key));
  const std::regex placeholder("@[A-Z_]+@");
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_EQ(contains(scripts[i], key), i == 2) << i;
    EXPECT_FALSE(std::regex_search(scripts[i], placeholder)) << i;
  }
}

// Both halves must spell the shared names alike.
TEST(PageScripts, SpellTheNamesTheNativeHalfUses) {
  for (const auto name : {kCallbackHeader, kErrorHeader, kKeyHeader, kResponseHeader, kKeyField,
                          kSerializeHook, kBridgeGlobal}) {
    EXPECT_TRUE(contains(js::transport(), name)) << name;
  }
  EXPECT_TRUE(contains(js::ipc(), "messageHandlers." + std::string(kMessageHandler)));
  EXPECT_TRUE(
      contains(js::transport(), "convertFileSrc(message.cmd, '" + std::string(kBridgeScheme)));
  EXPECT_TRUE(contains(js::bootstrap(), kHostMarker));
  EXPECT_TRUE(contains(js::bootstrap(), kBridgeGlobal));
  EXPECT_TRUE(contains(js::core(), kPatternProperty));
  EXPECT_TRUE(contains(js::channel(), kSerializeHook));
}

TEST(PageScripts, PlaceholdersAreFilledInOnePass) {
  const std::map<std::string, std::string, std::less<>> values = {{"A", "@B@"}, {"B", "b"}};
  EXPECT_EQ(fill_placeholders("x@A@y@B@ a@b.c @C@ @", values), "x@B@yb a@b.c @C@ @");
}

}  // namespace
}  // namespace quarle::web
