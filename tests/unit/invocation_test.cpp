/*
 * Unit checks for the command-invocation layer. A Reply must answer its call exactly once across
 * racing copies and threads, and must reject the call if every copy goes away unanswered. Argument
 * accessors convert JSON values or return bridge-style error messages, and channel arguments must
 * name a page channel. A Channel numbers its messages, queues large ones for the page to fetch,
 * and sends its end message once. Helpers record delivered outcomes and build invocations of the
 * command "open".
 */
#include "shell/invocation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "bridge_fakes.hpp"
#include "web/page_channels.hpp"

namespace quarle::shell {
namespace {

using testing::RecordingPage;

// Outcomes a Reply delivered, as "ok <json>", "error <json>" or "bytes <n>".
struct Delivered {
  // Guards outcomes, because racing threads may call the sink concurrently.
  std::mutex mutex;
  std::vector<std::string> outcomes;

  // Byte payloads are recorded by size only. JSON outcomes are recorded with an ok or error prefix
  // followed by their text.
  Reply::Deliver sink() {
    return [this](Outcome o) {
      std::lock_guard lock(mutex);
      if (const auto* bytes = std::get_if<Bytes>(&o.value)) {
        outcomes.push_back("bytes " + std::to_string(bytes->size()));
      } else {
        outcomes.push_back((o.ok ? "ok " : "error ") + std::get<JsonText>(o.value).text);
      }
    };
  }
};

// The invocation comes from the main window with a local origin. Its own Reply discards outcomes,
// so only argument conversion and channels are exercised.
Invocation call_with(InvokeBody body, std::shared_ptr<ChannelSink> channels = nullptr) {
  return Invocation{"open",
                    std::move(body),
                    {},
                    "main",
                    "main",
                    config::CallOrigin::local(),
                    {},
                    {},
                    {},
                    AppHandle(nullptr),
                    nullptr,
                    std::move(channels),
                    Reply("plugin:fs|open", [](Outcome) {})};
}

// Eight threads race to resolve or reject the same call. Only the first answer reaches the sink,
// so exactly one outcome is recorded whichever thread wins.
TEST(Reply, AnswersOnceFromWhicheverThreadIsFirst) {
  Delivered delivered;
  {
    Reply reply("plugin:x|y", delivered.sink());
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      // Captured by value, so each thread holds its own copy answering the same call.
      threads.emplace_back([reply, i] {
        if (i % 2 != 0) {
          reply.resolve(i);
        } else {
          reply.reject("no " + std::to_string(i));
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(reply.answered());
  }
  ASSERT_EQ(delivered.outcomes.size(), 1U);
}

TEST(Reply, AReplyLeftUnansweredRejectsTheCallOnce) {
  Delivered delivered;
  {
    Reply reply("plugin:dialog|save", delivered.sink());
    // Neither copy answers. When both are destroyed, the call is rejected once, not once per copy.
    const Reply copy = reply;  // copies answer the same call
  }
  {
    // An answered temporary delivers its bytes and adds no rejection when destroyed.
    Reply("plugin:fs|open", delivered.sink()).resolve_bytes(Bytes(3));
  }
  EXPECT_EQ(delivered.outcomes,
            (std::vector<std::string>{
                R"(error "command plugin:dialog|save ended without an answer")", "bytes 3"}));
}

template <typename T>
std::string error_of(const util::Result<T>& result) {
  return result ? "<no error>" : result.error().message;
}

// Its from_json throws when name is missing. This checks that an exception from a user conversion
// becomes the invocation's error message.
struct Filter {
  std::string name;
};
void from_json(const nlohmann::json& j, Filter& f) {
  if (!j.contains("name")) throw std::invalid_argument("missing field `name`");
  j.at("name").get_to(f.name);
}

// rid is the uint32 maximum; big is one past it and neg lies below zero. half is not integral,
// title is a number where a string is wanted, filter lacks name, and none is null.
TEST(Invocation, ArgumentsConvertOrFailWithTheBridgesMessages) {
  const auto call = call_with(nlohmann::json::parse(
      R"({"path":"/tmp/a","rid":4294967295,"neg":-1,"big":4294967296,"half":1.5,"title":5,)"
      R"("filter":{"extensions":[]},"none":null})"));
  EXPECT_EQ(call.arg<std::string>("path"), "/tmp/a");
  EXPECT_EQ(call.arg<std::uint32_t>("rid"), 4294967295U);
  // A missing key and a null value both count as absent: the result is a success holding an empty
  // optional. Asked for as JSON, a null still converts to JSON null.
  for (const char* absent : {"missing", "none"}) {
    const auto value = call.optional_arg<std::string>(absent);
    ASSERT_TRUE(value) << absent;
    EXPECT_FALSE(*value) << absent;
  }
  EXPECT_EQ(call.arg<nlohmann::json>("none"), nlohmann::json());

  const std::vector<std::pair<std::string, std::string>> failures = {
      {error_of(call.arg<std::string>("missing")), "command open missing required key missing"},
      {error_of(call.arg<std::uint32_t>("neg")),
       "invalid args `neg` for command `open`: invalid value: -1, expected an integer from 0 to "
       "4294967295"},
      {error_of(call.arg<std::uint32_t>("big")),
       "invalid args `big` for command `open`: invalid value: 4294967296, expected an integer "
       "from 0 to 4294967295"},
      {error_of(call.arg<std::int32_t>("half")),
       "invalid args `half` for command `open`: invalid value: 1.5, expected an integer from "
       "-2147483648 to 2147483647"},
      {error_of(call.arg<std::int32_t>("path")),
       "invalid args `path` for command `open`: invalid type: \"/tmp/a\", expected an integer "
       "from -2147483648 to 2147483647"},
      {error_of(call.optional_arg<std::string>("title")),
       "invalid args `title` for command `open`: type must be string, but is number"},
      {error_of(call.arg<Filter>("filter")),
       "invalid args `filter` for command `open`: missing field `name`"},
      {error_of(call_with(Bytes{1}).arg<std::string>("path")),
       "command open expected a value for key path but the IPC call used a bytes payload"},
  };
  for (const auto& [error, message] : failures) EXPECT_EQ(error, message);
}

// Only "__CHANNEL__:" followed by a decimal id that fits in 32 bits names a channel. An empty id,
// a plus sign, 2^32, a bare number and another prefix are refused, and each is quoted back in the
// error.
TEST(Invocation, ChannelArgumentsNameAPageChannel) {
  auto page = std::make_shared<RecordingPage>();
  const auto call = call_with(
      nlohmann::json::parse(R"({"ok":"__CHANNEL__:12","a":"__CHANNEL__:","b":"__CHANNEL__:+1",)"
                            R"("c":"__CHANNEL__:4294967296","d":12,"e":"channel:1"})"),
      std::make_shared<web::PageChannels>(page));
  const auto channel = call.channel_arg("ok");
  ASSERT_TRUE(channel) << channel.error().message;
  EXPECT_EQ(channel->id(), 12U);
  for (const auto& [key, shown] :
       std::vector<std::pair<std::string, std::string>>{{"a", "__CHANNEL__:"},
                                                        {"b", "__CHANNEL__:+1"},
                                                        {"c", "__CHANNEL__:4294967296"},
                                                        {"d", "12"},
                                                        {"e", "channel:1"}}) {
    const auto bad = call.channel_arg(key);
    ASSERT_FALSE(bad) << key;
    EXPECT_EQ(bad.error().message, "invalid channel value `" + shown +
                                       "`, expected a string in the `__CHANNEL__:ID` format");
  }
  EXPECT_EQ(call.channel_arg("missing").error().message,
            "command open missing required key missing");
}

// A page-made channel numbers its messages; small ones travel in the script, large ones wait
// in the queue; the end message comes once, with the count, when it closes or is let go.
TEST(Channel, NumbersMessagesKeepsLargeOnesForFetchingAndEndsOnce) {
  auto page = std::make_shared<RecordingPage>();
  {
    // The 1024 bytes and the 9000-character string are queued under ids 0 and 1, and their scripts
    // only tell the page to fetch them. The end message, index 3, appears once, after both the
    // channel and its copy are gone.
    const Channel channel(std::make_shared<web::PageChannels>(page), 5);
    channel.send({{"n", 1}});
    channel.send_bytes(Bytes(1024, 7));
    const Channel copy = channel;
    copy.send(std::string(9000, 'x'));
  }
  const auto scripts = page->scripts();
  ASSERT_EQ(scripts.size(), 4U);
  const std::string run = "window.__QUARLE_INTERNALS__.runCallback(5, ";
  EXPECT_EQ(scripts[0], run + R"({message: {"n":1}, index: 0}))");
  EXPECT_NE(scripts[1].find(R"({"headers":{"Quarle-Channel-Id":"0"}})"), std::string::npos);
  EXPECT_NE(scripts[1].find("{message: message, index: 1}"), std::string::npos);
  EXPECT_NE(scripts[2].find(R"({"headers":{"Quarle-Channel-Id":"1"}})"), std::string::npos);
  EXPECT_NE(scripts[2].find("{message: message, index: 2}"), std::string::npos);
  EXPECT_EQ(scripts[3], run + R"({"end":true,"index":3}))");
  EXPECT_EQ(std::get<Bytes>(*page->channel_queue().take(0)), Bytes(1024, 7));
  EXPECT_EQ(std::get<JsonText>(*page->channel_queue().take(1)).text,
            '"' + std::string(9000, 'x') + '"');

  // Closing sends the end message at once with index 0. A later send or second close adds no
  // script, so the count goes from 4 to 5 only.
  const Channel closed(std::make_shared<web::PageChannels>(page), 6);
  closed.close();
  closed.send(1);
  closed.close();
  EXPECT_EQ(page->scripts().size(), 5U);
  EXPECT_EQ(page->scripts()[4],
            "window.__QUARLE_INTERNALS__.runCallback(6, {\"end\":true,\"index\":0})");
}

// Four threads send 250 messages each through copies of channel 1. Together with the end message,
// that makes 1001 scripts whose indices must all differ; the end takes the last index, 1000.
TEST(Channel, ConcurrentSendersNeverShareAnIndex) {
  auto page = std::make_shared<RecordingPage>();
  {
    const Channel channel(std::make_shared<web::PageChannels>(page), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([channel] {
        for (int i = 0; i < 250; ++i) channel.send(i);
      });
    }
    for (auto& t : threads) t.join();
  }
  std::set<std::string> indices;
  for (const auto& script : page->scripts()) {
    const auto at = script.find("index");
    ASSERT_NE(at, std::string::npos) << script;
    // The value starts 7 characters after "index", which skips either `index: ` or `index":`, and
    // runs to the next closing brace.
    indices.insert(script.substr(at + 7, script.find_first_of("}", at) - at - 7));
  }
  EXPECT_EQ(indices.size(), 1001U);  // 1000 messages and the end, each with its own index
  EXPECT_TRUE(indices.contains("1000"));
}

}  // namespace
}  // namespace quarle::shell
