#include "shell/channel_data_queue.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace quarle::shell {
namespace {

std::string text_of(const std::optional<PageValue>& value) {
  return value ? std::get<JsonText>(*value).text : "<none>";
}

TEST(ChannelDataQueue, AnEntryIsTakenOnce) {
  ChannelDataQueue queue;
  const auto a = queue.store(JsonText{"1"});
  const auto b = queue.store(Bytes{1, 2});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, 0U);
  EXPECT_EQ(*b, 1U);
  EXPECT_EQ(text_of(queue.take(*a)), "1");
  EXPECT_FALSE(queue.take(*a));  // already fetched
  EXPECT_FALSE(queue.take(7));   // never stored
  EXPECT_EQ(std::get<Bytes>(*queue.take(*b)), (Bytes{1, 2}));
  EXPECT_EQ(queue.size(), 0U);
}

// With 8-bit ids the counter wraps after 256 entries; new ids skip those still pending.
TEST(ChannelDataQueue, IdsWrapAndSkipPendingEntries) {
  BasicChannelDataQueue<std::uint8_t> queue(250);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(queue.store(JsonText{std::to_string(i)}), std::uint8_t(250 + i));
  EXPECT_FALSE(queue.store(JsonText{"full"}));  // every id is pending

  ASSERT_EQ(text_of(queue.take(3)), "9");
  ASSERT_EQ(text_of(queue.take(252)), "2");
  EXPECT_EQ(queue.store(JsonText{"a"}), 252);  // the counter stands at 250: 250 and 251 pending
  EXPECT_EQ(queue.store(JsonText{"b"}), 3);    // then on past 253..255, 0..2
  EXPECT_FALSE(queue.store(JsonText{"c"}));
  EXPECT_EQ(text_of(queue.take(252)), "a");
}

}  // namespace
}  // namespace quarle::shell
