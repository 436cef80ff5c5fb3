/*
 * Checks each bridge response builder against one table of status, headers and body, and that
 * every response in it, error ones included, begins its headers with the same two cross-origin
 * entries.
 */
#include "web/bridge_response.hpp"

#include <gtest/gtest.h>

namespace quarle::web {
namespace {

// Copies the byte body into a string so it compares directly with the expected text.
std::string body_of(const shell::SchemeResponse& r) {
  return {r.body.begin(), r.body.end()};
}

TEST(BridgeResponse, FollowsTheResponseTableAndLetsEveryOriginReadIt) {
  const shell::HeaderList cors = {{"Access-Control-Allow-Origin", "*"},
                                  {"Access-Control-Expose-Headers", "Quarle-Response"}};
  // Headers are compared as an ordered list, so each expected list is the two shared entries first
  // and the case's own entries after them.
  auto with = [&](shell::HeaderList extra) {
    auto headers = cors;
    headers.insert(headers.end(), extra.begin(), extra.end());
    return headers;
  };
  struct Case {
    shell::SchemeResponse response;
    int status;
    shell::HeaderList headers;
    std::string body;
  };
  const std::vector<Case> cases = {
      {outcome_response({true, shell::JsonText{"[1]"}}), 200,
       with({{"Content-Type", "application/json"}, {"Quarle-Response", "ok"}}), "[1]"},
      {outcome_response({true, shell::Bytes{'h', 'i'}}), 200,
       with({{"Content-Type", "application/octet-stream"}, {"Quarle-Response", "ok"}}), "hi"},
      {outcome_response({false, shell::JsonText{"\"no\""}}), 200,
       with({{"Content-Type", "application/json"}, {"Quarle-Response", "error"}}), "\"no\""},
      {failure_response("missing Origin header"), 500, with({{"Content-Type", "text/plain"}}),
       "missing Origin header"},
      {options_response(), 200, with({{"Access-Control-Allow-Headers", "*"}}), ""},
      {method_not_allowed_response(), 405, with({{"Content-Type", "text/plain"}}),
       "only POST and OPTIONS are allowed"},
  };
  for (const auto& c : cases) {
    // The body is streamed into the status and header checks so a failing row can be told apart
    // from the others.
    EXPECT_EQ(c.response.status, c.status) << c.body;
    EXPECT_EQ(c.response.headers, c.headers) << c.body;
    EXPECT_EQ(body_of(c.response), c.body);
  }
}

}  // namespace
}  // namespace quarle::web
