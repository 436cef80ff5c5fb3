/*
 * Tests parse_script_message, which reads the JSON a page posts into a call: command, callback and
 * error ids, payload, invoke key and headers, with the page URL taken as the origin. Malformed
 * messages must fail with exact error texts naming the field and the expected type.
 */
#include "web/script_message.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace quarle::web {
namespace {

constexpr const char* kPage = "https://cloud.quarle.app/app?x=1";

TEST(ScriptMessage, ReadsTheMessageWithItsKeyAndTheMessageDefaults) {
  // 4294967295 is the largest id accepted; a row below rejects 4294967296.
  const auto parsed = parse_script_message(
      R"({"cmd":"plugin:fs|write_file","callback":1,"error":4294967295,"payload":[104,105],)"
      R"("__QUARLE_INVOKE_KEY__":"k"})",
      kPage);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->call.command, "plugin:fs|write_file");
  EXPECT_EQ(parsed->call.callback, 1U);
  EXPECT_EQ(parsed->call.error, 4294967295U);
  // A JSON payload is kept as parsed JSON in the body variant.
  EXPECT_EQ(std::get<nlohmann::json>(parsed->call.body), nlohmann::json({104, 105}));
  EXPECT_EQ(parsed->call.invoke_key, "k");
  EXPECT_EQ(parsed->call.origin, kPage);
  // Without options there are no headers, and IPC is not marked as blocked.
  EXPECT_TRUE(parsed->call.headers.empty());
  EXPECT_FALSE(parsed->custom_protocol_ipc_blocked);
}

TEST(ScriptMessage, KeepsOnlyHeadersWithAValidNameAndValue) {
  // Kept are only "path" and "options". Dropped are a name with a space, a value holding CR LF, a
  // number value and an empty name.
  const auto parsed = parse_script_message(
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"__QUARLE_INVOKE_KEY__":"k",)"
      R"("options":{"customProtocolIpcBlocked":true,"headers":{"path":"%2Ftmp%2Fa","options":"null",)"
      R"("bad name":"x","crlf":"a\r\nInjected: 1","number":5,"":"empty"}}})",
      kPage);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_TRUE(parsed->custom_protocol_ipc_blocked);
  // The expected list is in name order, not in the order of the text.
  EXPECT_EQ(parsed->call.headers, (shell::HeaderList{{"options", "null"}, {"path", "%2Ftmp%2Fa"}}));
}

TEST(ScriptMessage, RefusesWhatIsNotAPageMessage) {
  // Each text is paired with its exact message. Empty input reports the JSON parser's own error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"[1]", "invalid type: array, expected a page message object"},
      {R"({"callback":1,"error":2,"payload":{},"__QUARLE_INVOKE_KEY__":"k"})",
       "missing field `cmd`"},
      {R"({"cmd":5,"callback":1,"error":2,"payload":{},"__QUARLE_INVOKE_KEY__":"k"})",
       "invalid type for field `cmd`: expected a string"},
      {R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__QUARLE_INVOKE_KEY__":"k"})",
       "invalid type for field `callback`: expected an integer from 0 to 4294967295"},
      {R"({"cmd":"c","callback":1,"error":4294967296,"payload":{},"__QUARLE_INVOKE_KEY__":"k"})",
       "invalid type for field `error`: expected an integer from 0 to 4294967295"},
      {R"({"cmd":"c","callback":1,"error":2,"__QUARLE_INVOKE_KEY__":"k"})",
       "missing field `payload`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":[],"__QUARLE_INVOKE_KEY__":"k"})",
       "invalid type for field `options`: expected an object"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{}})",
       "missing field `__QUARLE_INVOKE_KEY__`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"__QUARLE_INVOKE_KEY__":null})",
       "invalid type for field `__QUARLE_INVOKE_KEY__`: expected a string"},
  };
  for (const auto& [text, message] : cases) {
    const auto parsed = parse_script_message(text, kPage);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, message) << text;
  }
}

}  // namespace
}  // namespace quarle::web
