/*
 * Tests deliver_by_script, which turns a command's outcome into scripts for the page. 10 and 20
 * are the success and error callback ids, passed with whether a response channel is allowed, a
 * sink for scripts and the page's channels. deliver() records the scripts on a RecordingPage and
 * how many values went to the channel queue.
 */
#include "web/script_delivery.hpp"

#include <gtest/gtest.h>

#include "bridge_fakes.hpp"
#include "web/page_channels.hpp"

namespace quarle::web {
namespace {

using testing::RecordingPage;

// What the page sees for one outcome delivered by script: the scripts and the queue's size.
struct Seen {
  std::vector<std::string> scripts;
  std::size_t queued = 0;
};

Seen deliver(shell::Outcome outcome, bool channel_allowed) {
  auto page = std::make_shared<RecordingPage>();
  PageChannels channels(page);
  deliver_by_script(
      std::move(outcome),
      {10, 20, channel_allowed,
       [&](std::string script) { page->evaluate_script(std::move(script)); }, &channels});
  return {page->scripts(), page->channel_queue().size()};
}

shell::Outcome json(std::string text, bool ok = true) {
  return {ok, shell::JsonText{std::move(text)}};
}

const std::string kRun = "window.__QUARLE_INTERNALS__.runCallback(";

TEST(ScriptDelivery, ErrorsAndPlainValuesGoByResultScript) {
  for (const bool allowed : {false, true}) {
    // An error outcome always goes to callback 20, whether or not a channel is allowed.
    EXPECT_EQ(deliver(json(R"({"e":1})", false), allowed).scripts,
              std::vector<std::string>{kRun + R"(20, {"e":1}))"});
    EXPECT_EQ(deliver(json("\"done\""), allowed).scripts,
              std::vector<std::string>{kRun + "10, \"done\")"});
  }
}

TEST(ScriptDelivery, LargeObjectsAndBytesUseAResponseChannelOnlyWhereAllowed) {
  // 9002 bytes is over the 8191-byte limit that fits_in_script sets for JSON. It is fetched
  // through a queued channel when allowed, and otherwise inlined whole.
  const std::string big = "[" + std::string(9000, '1') + "]";
  const auto channel = deliver(json(big), true);
  ASSERT_EQ(channel.scripts.size(), 1U);
  EXPECT_TRUE(channel.scripts[0].starts_with(
      "window.__QUARLE_INTERNALS__.invoke(\"plugin:__QUARLE_CHANNEL__|fetch\""));
  EXPECT_TRUE(
      channel.scripts[0].ends_with(kRun + "10, message), (error) => console.error(error))"));
  EXPECT_EQ(channel.queued, 1U);
  const auto direct = deliver(json(big), false);
  EXPECT_EQ(direct.scripts, std::vector<std::string>{kRun + "10, " + big + ")"});
  EXPECT_EQ(direct.queued, 0U);

  // Small bytes become an ArrayBuffer when channels are allowed and a plain array otherwise. 4096
  // bytes exceed the 1023-byte limit, so they are queued.
  EXPECT_EQ(deliver({true, shell::Bytes{104, 105}}, true).scripts,
            std::vector<std::string>{kRun + "10, new Uint8Array([104,105]).buffer)"});
  EXPECT_EQ(deliver({true, shell::Bytes{104, 105}}, false).scripts,
            std::vector<std::string>{kRun + "10, [104,105])"});
  EXPECT_EQ(deliver({true, shell::Bytes(4096)}, true).queued, 1U);
}

}  // namespace
}  // namespace quarle::web
