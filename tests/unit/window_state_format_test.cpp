/*
 * Exercises the on-disk format of the window state. app_config_directory chooses the config
 * directory from an XDG-style value, a home path and an account home. parse_window_state accepts
 * object or positional-array records and rejects the whole text on any fault. format_window_state
 * writes a fixed, sorted, indented layout that parses back to the same cache.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/window_state.hpp"
#include "session/window_state_location.hpp"
#include "session/window_state_reader.hpp"
#include "session/window_state_writer.hpp"

namespace quarle::session {
namespace {

TEST(WindowStateLocation, FollowsXdgConfigHomeOnlyWhenAbsolute) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* account;
    const char* expected;  // null: no directory
  };
  // The cases show the order of choice: the XDG value only if it is absolute, then a non-empty
  // home, then the account home, else no directory. For example, "./rel" with no home falls
  // through to "/home/acct/.config/…".
  const std::vector<Case> cases = {
      {"/cfg", "/home/ada", "/home/acct", "/cfg/com.tessilar.quarle.cloud"},
      {"cfg", "/home/ada", nullptr, "/home/ada/.config/com.tessilar.quarle.cloud"},
      {"", "/home/ada", nullptr, "/home/ada/.config/com.tessilar.quarle.cloud"},
      {nullptr, "/home/ada", "/home/acct", "/home/ada/.config/com.tessilar.quarle.cloud"},
      {nullptr, "", "/home/acct", "/home/acct/.config/com.tessilar.quarle.cloud"},
      {"./rel", nullptr, "/home/acct", "/home/acct/.config/com.tessilar.quarle.cloud"},
      {nullptr, nullptr, nullptr, nullptr},
      {"relative", "", "", nullptr},
  };
  for (const auto& c : cases) {
    const auto dir = app_config_directory(c.xdg, c.home, c.account, "com.tessilar.quarle.cloud");
    if (c.expected == nullptr) {
      EXPECT_FALSE(dir.has_value()) << *dir;
    } else {
      ASSERT_TRUE(dir.has_value()) << c.expected;
      EXPECT_EQ(dir->string(), c.expected);
    }
  }
}

TEST(WindowStateReader, ReadsObjectAndArrayRecordsAndSkipsUnknownKeys) {
  // Unknown keys are skipped with their whole value, even a nested object with a repeated key,
  // while the known fields take the extremes of their ranges: width up to 4294967295, x down to
  // -2147483648.
  const auto cache = parse_window_state(R"({
    "main": {"width": 4294967295, "height": 860, "x": -2147483648, "y": 2147483647,
             "prev_x": -5, "prev_y": 7, "maximized": true, "visible": false,
             "decorated": false, "fullscreen": true,
             "theme": {"dark": true, "dark": false}, "tabs": [1, 2]},
    "other": [640, 480, 10, 20, 1, 2, false, true, true, false]
  })");
  ASSERT_TRUE(cache.has_value()) << cache.error().message;
  ASSERT_EQ(cache->size(), 2U);
  // Aggregate order is width, height, x, y, prev_x, prev_y, maximized, visible, decorated,
  // fullscreen, the same order as the array form.
  const SavedWindowState main{4294967295U, 860,  -2147483648, 2147483647, -5,
                              7,           true, false,       false,      true};
  EXPECT_EQ(cache->at("main"), main);
  const SavedWindowState other{640, 480, 10, 20, 1, 2, false, true, true, false};
  EXPECT_EQ(cache->at("other"), other);

  const auto empty = parse_window_state("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(WindowStateReader, RefusesTheWholeFileForAnyFaultyRecord) {
  const std::string good_tail = R"("maximized": false, "visible": true, "decorated": true)";
  // Builds {"main": {numbers, maximized, visible, decorated + extra}}, so extra decides whether
  // fullscreen is present, missing or doubled.
  const auto record = [&](const std::string& numbers, const std::string& extra) {
    return R"({"main": {)" + numbers + ", " + good_tail + extra + "}}";
  };
  const std::string numbers =
      R"("width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6)";
  // A sound record besides the faulty one does not save the file.
  const std::string sound = R"("ok": [1, 2, 3, 4, 5, 6, false, true, true, false], )";

  // Each text has exactly one fault. Repeated known keys fail here, unlike repeated keys inside an
  // unknown value. Widths must fit 0..4294967295, positions must fit a signed 32-bit range, and
  // numbers must be integers, not fractions or strings.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing fullscreen", record(numbers, "")},
      {"duplicate key", record(numbers, R"(, "fullscreen": false, "fullscreen": true)")},
      {"duplicate key beside a sound record", "{" + sound + R"("main": {)" + numbers +
                                                  ", \"width\": 1, " + good_tail +
                                                  R"(, "fullscreen": false}})"},
      {"width negative",
       record(R"("width": -1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6)",
              R"(, "fullscreen": false)")},
      {"width beyond u32",
       record(R"("width": 4294967296, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6)",
              R"(, "fullscreen": false)")},
      {"x beyond i32",
       record(R"("width": 1, "height": 2, "x": 2147483648, "y": 4, "prev_x": 5, "prev_y": 6)",
              R"(, "fullscreen": false)")},
      {"prev_y below i32",
       record(R"("width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": -2147483649)",
              R"(, "fullscreen": false)")},
      {"fractional number",
       record(R"("width": 1.5, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6)",
              R"(, "fullscreen": false)")},
      {"boolean as number", record(numbers, R"(, "fullscreen": 0)")},
      {"number as text",
       record(R"("width": "1", "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6)",
              R"(, "fullscreen": false)")},
      {"array too short", R"({"main": [1, 2, 3, 4, 5, 6, false, true, true]})"},
      {"array too long", R"({"main": [1, 2, 3, 4, 5, 6, false, true, true, false, 0]})"},
      {"array of wrong types", R"({"main": [1, 2, 3, 4, 5, 6, 0, true, true, false]})"},
      {"record of another type", "{" + sound + R"("main": "wide"})"},
      {"top level array", "[]"},
      {"not JSON", "{\"main\": "},
      {"empty text", ""},
      {"trailing text", R"({} {})"},
      {"invalid UTF-8 in a label", "{\"m\xff\": [1, 2, 3, 4, 5, 6, false, true, true, false]}"},
  };
  for (const auto& [name, text] : cases) {
    // The result must be an error even when another record in the same text is sound.
    EXPECT_FALSE(parse_window_state(text).has_value()) << name;
  }
}

TEST(WindowStateWriter, WritesTheExactLayout) {
  WindowStateCache cache;
  cache["main"] = {1280, 860, -12, 34, 100, -50, true, true, false, false};
  // A default record is written as zeros, not maximised, visible, decorated and not fullscreen, as
  // the expected text shows.
  cache["a \"quoted\"\nlabel"] = {};
  // Labels come out sorted ("a…" before "main"), with two-space indents and no trailing newline. A
  // quote becomes \" and a newline becomes \n inside the label.
  EXPECT_EQ(format_window_state(cache),
            "{\n"
            "  \"a \\\"quoted\\\"\\nlabel\": {\n"
            "    \"width\": 0,\n"
            "    \"height\": 0,\n"
            "    \"x\": 0,\n"
            "    \"y\": 0,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 860,\n"
            "    \"x\": -12,\n"
            "    \"y\": 34,\n"
            "    \"prev_x\": 100,\n"
            "    \"prev_y\": -50,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  // An empty cache is written as "{}" with no inner newline.
  EXPECT_EQ(format_window_state({}), "{}");

  // What is written reads back as it was, extremes included.
  cache["edge"] = {4294967295U, 0, -2147483648, 2147483647, -1, 1, false, false, true, true};
  const auto back = parse_window_state(format_window_state(cache));
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, cache);
}

}  // namespace
}  // namespace quarle::session
