#include "web/result_script.hpp"

#include <gtest/gtest.h>

namespace quarle::web {
namespace {

// JSON text of exactly `size` bytes: an object, an array or a string.
std::string json_of_size(std::size_t size, char kind) {
  if (kind == '"') return '"' + std::string(size - 2, 'x') + '"';
  const std::string open = kind == '{' ? R"({"k":")" : R"([")";
  const std::string close = kind == '{' ? R"("})" : R"("])";
  return open + std::string(size - open.size() - close.size(), 'x') + close;
}

TEST(ResultScript, ObjectsAndArraysLongerThan10240BytesGoThroughJsonParse) {
  for (const char kind : {'{', '['}) {
    const auto at_limit = json_of_size(10240, kind);
    EXPECT_EQ(result_script(7, at_limit),
              "window.__QUARLE_INTERNALS__.runCallback(7, " + at_limit + ")");
    const auto over = json_of_size(10241, kind);
    EXPECT_EQ(result_script(7, over),
              "window.__QUARLE_INTERNALS__.runCallback(7, JSON.parse('" + over + "'))");
  }
  // Other values stay literals at any size.
  const auto text = json_of_size(20000, '"');
  EXPECT_EQ(json_argument(text), text);
}

TEST(ResultScript, QuotesBackslashesQuotesAndLineBreaksForJsonParse) {
  const std::string padding(10240, ' ');
  const std::string json = R"({"a":"it's \"x\" \\ y"})"
                           "\r\n" +
                           padding;
  EXPECT_EQ(json_argument(json),
            R"(JSON.parse('{"a":"it\'s \\"x\\" \\\\ y"}\r\n)" + padding + "')");
}

// In an object literal "__proto__" sets the prototype (and twice is a syntax error), where
// JSON.parse makes an own property; an escape can spell the key. Such texts, short or not, with
// or without leading space, go through JSON.parse; other short values stay literals.
TEST(ResultScript, TextsWhoseLiteralCouldMeanSomethingElseGoThroughJsonParse) {
  const struct {
    std::string json;
    std::string argument;
  } cases[] = {
      {R"({"__proto__":{"a":1}})", R"(JSON.parse('{"__proto__":{"a":1}}'))"},
      {R"( [{"__proto__":1,"__proto__":2}])", R"(JSON.parse(' [{"__proto__":1,"__proto__":2}]'))"},
      // (Not raw strings: the compiler reads universal character names even in those.)
      {"{\"\\u005f_proto__\":[]}", "JSON.parse('{\"\\\\u005f_proto__\":[]}')"},
      {R"({"a":"__proto__"})", R"(JSON.parse('{"a":"__proto__"}'))"},
      {R"("__proto__")", R"("__proto__")"},
      {R"({"proto":1})", R"({"proto":1})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_argument(c.json), c.argument) << c.json;
  }
  EXPECT_EQ(channel_message_script(3, 1, shell::JsonText{R"({"__proto__":null})"}),
            "window.__QUARLE_INTERNALS__.runCallback(3, {message: "
            R"(JSON.parse('{"__proto__":null}'), index: 1}))");
}

TEST(ResultScript, ConsoleErrorCarriesTheMessageAsAJsonString) {
  EXPECT_EQ(console_error_script("missing field `cmd`\n\"x\"</script>"),
            R"(console.error("missing field `cmd`\n\"x\"</script>"))");
}

TEST(ResultScript, ChannelMessagesInsideTheScriptOrFetched) {
  const shell::PageValue bytes = shell::Bytes{0, 7, 255};
  const shell::PageValue json = shell::JsonText{R"({"n":1})"};
  EXPECT_EQ(
      channel_message_script(3, 5, bytes),
      "window.__QUARLE_INTERNALS__.runCallback(3, {message: new Uint8Array([0,7,255]).buffer, "
      "index: 5})");
  EXPECT_EQ(channel_message_script(3, std::nullopt, json),
            R"(window.__QUARLE_INTERNALS__.runCallback(3, {"n":1}))");
  EXPECT_EQ(channel_fetch_script(3, 0, 9),
            R"(window.__QUARLE_INTERNALS__.invoke("plugin:__QUARLE_CHANNEL__|fetch", null, )"
            R"({"headers":{"Quarle-Channel-Id":"9"}}).then((message) => )"
            R"(window.__QUARLE_INTERNALS__.runCallback(3, {message: message, index: 0}), )"
            R"((error) => console.error(error)))");

  EXPECT_TRUE(fits_in_script(shell::Bytes(1023)));
  EXPECT_FALSE(fits_in_script(shell::Bytes(1024)));
  EXPECT_TRUE(fits_in_script(shell::JsonText{std::string(8191, '1')}));
  EXPECT_FALSE(fits_in_script(shell::JsonText{std::string(8192, '1')}));
}

}  // namespace
}  // namespace quarle::web
