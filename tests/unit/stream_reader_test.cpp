/*
 * Tests the asynchronous whole-stream reader, its synchronous read_ready companion, and the
 * conversion of a GError into the project's error type. Helpers build an in-memory stream from
 * bytes, and a gzip stream cut in half that fails partway through. read_whole and the loops inside
 * the tests drive the default main context until the callback of read_to_end_async fills an
 * optional. The tests check that every byte arrives in order, that a prefix passed in comes first,
 * that a size hint only affects buffering, and that a read error is reported rather than a short
 * result.
 */
#include "shell/platform/stream_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "util/gerror.hpp"

namespace quarle::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  // The low bits repeat every 256 bytes, and the `i >> 13` term shifts each 8 KiB block, so a
  // chunk delivered twice or out of order shows up. For example, byte 0 is 0 and byte 8192 is 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 31 + (i >> 13));
  return bytes;
}

util::GObjectPtr<GInputStream> memory_stream(const Bytes& bytes) {
  util::GBytesPtr data(g_bytes_new(bytes.data(), bytes.size()));
  return util::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data.get()));
}

// Gzip data cut short: the stream yields the first part of its content, then a read error.
util::GObjectPtr<GInputStream> failing_stream(const Bytes& content) {
  auto compressor = util::GObjectPtr<GZlibCompressor>::adopt(
      g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 1));
  auto packed = util::GObjectPtr<GInputStream>::adopt(
      g_converter_input_stream_new(memory_stream(content).get(), G_CONVERTER(compressor.get())));
  Bytes gzip(content.size() + 1024);
  gsize read = 0;
  g_input_stream_read_all(packed.get(), gzip.data(), gzip.size(), &read, nullptr, nullptr);
  // Keeping half of the compressed bytes drops the tail of the compressed data, so decompression
  // runs out partway through.
  gzip.resize(read / 2);
  auto decompressor = util::GObjectPtr<GZlibDecompressor>::adopt(
      g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  return util::GObjectPtr<GInputStream>::adopt(
      g_converter_input_stream_new(memory_stream(gzip).get(), G_CONVERTER(decompressor.get())));
}

std::optional<util::Result<Bytes>> read_whole(util::GObjectPtr<GInputStream> stream) {
  std::optional<util::Result<Bytes>> outcome;
  read_to_end_async(std::move(stream), [&](util::Result<Bytes> r) { outcome = std::move(r); });
  // A result here would mean the callback ran before read_to_end_async returned.
  EXPECT_FALSE(outcome) << "the answer comes from the main loop, not inline";
  // Each blocking iteration dispatches one round of sources. The turn limit stops a lost callback
  // from hanging the test, in which case the outcome stays empty.
  for (int turns = 0; !outcome && turns < 100000; ++turns) g_main_context_iteration(nullptr, TRUE);
  return outcome;
}

TEST(ReadToEnd, DeliversEveryByteOfALargeStream) {
  // 16 MiB, far more than one read returns.
  const Bytes content = pattern(16U << 20);
  const auto outcome = read_whole(memory_stream(content));
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(*outcome) << outcome->error().message;
  EXPECT_EQ(**outcome, content);
}

// The announced length only sizes the buffer: a wrong one changes nothing that is delivered.
TEST(ReadToEnd, ASizeHintThatIsWrongStillGivesTheWholeStream) {
  const Bytes content = pattern(3U << 20);
  // The hints are zero, exact, too small, too large and one byte.
  for (const std::size_t hint :
       {std::size_t{0}, content.size(), content.size() / 3, content.size() * 2, std::size_t{1}}) {
    std::optional<util::Result<Bytes>> outcome;
    // The prefix `{7}` is kept in front, so the result is one byte longer than the content.
    read_to_end_async(
        memory_stream(content), [&](util::Result<Bytes> r) { outcome = std::move(r); }, {7}, hint);
    for (int turns = 0; !outcome && turns < 100000; ++turns)
      g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(outcome && *outcome) << hint;
    ASSERT_EQ((*outcome)->size(), content.size() + 1) << hint;
    EXPECT_EQ((**outcome)[0], 7);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), (*outcome)->begin() + 1)) << hint;

    // Taken at once up to 1 MiB, so that the main thread is not held; the rest in pieces.
    auto stream = memory_stream(content);
    auto ready = read_ready(stream.get(), hint);
    ASSERT_TRUE(ready) << hint;
    EXPECT_FALSE(ready->complete) << hint;
    // The content is 3 MiB, so for every hint read_ready stops at the 1 MiB limit and reports the
    // stream as not complete.
    EXPECT_EQ(ready->bytes.size(), std::size_t{1} << 20) << hint;
    outcome.reset();
    // The bytes already taken are passed back as the prefix, so the final result must equal the
    // content with nothing repeated or lost.
    read_to_end_async(
        std::move(stream), [&](util::Result<Bytes> r) { outcome = std::move(r); },
        std::move(ready->bytes), hint);
    for (int turns = 0; !outcome && turns < 100000; ++turns)
      g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(outcome && *outcome) << hint;
    EXPECT_EQ(**outcome, content) << hint;
  }
}

TEST(ReadToEnd, AReadErrorIsReportedInsteadOfAShortBody) {
  const auto outcome = read_whole(failing_stream(pattern(1U << 20)));
  ASSERT_TRUE(outcome);
  // The failing stream yields some bytes before its error, so a success here would be a partial
  // body.
  ASSERT_FALSE(*outcome) << "got " << (*outcome)->size() << " bytes as if whole";
  EXPECT_FALSE(outcome->error().message.empty());
  EXPECT_EQ(outcome->error().kind, util::ErrorKind::Failed);
}

// A body in memory is taken whole at once; a read error is an error, not a short body.
TEST(ReadReady, TakesWhatIsReadyWithoutWaiting) {
  const Bytes content = pattern(300000);
  // 300000 bytes is below the 1 MiB limit, so the whole stream is read and marked complete.
  const auto whole = read_ready(memory_stream(content).get());
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_TRUE(whole->complete);
  EXPECT_EQ(whole->bytes, content);

  const auto broken = read_ready(failing_stream(pattern(100000)).get());
  EXPECT_FALSE(broken);
}

TEST(ReadToEnd, PutsWhatWasReadAlreadyFirst) {
  std::optional<util::Result<Bytes>> outcome;
  read_to_end_async(memory_stream({4, 5}), [&](util::Result<Bytes> r) { outcome = std::move(r); },
                    {1, 2, 3});
  for (int turns = 0; !outcome && turns < 1000; ++turns) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(**outcome, (Bytes{1, 2, 3, 4, 5}));
}

TEST(ErrorFrom, KeepsTheMessageAndMarksCancellation) {
  const struct {
    GQuark domain;
    int code;
    util::ErrorKind kind;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, util::ErrorKind::Cancelled},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, util::ErrorKind::Failed},
      {G_FILE_ERROR, G_FILE_ERROR_NOENT, util::ErrorKind::Failed},
  };
  for (const auto& c : cases) {
    util::GErrorPtr error(g_error_new_literal(c.domain, c.code, "it went wrong"));
    const auto converted = util::error_from(error);
    EXPECT_EQ(converted.message, "it went wrong");
    EXPECT_EQ(converted.kind, c.kind) << c.code;
  }
  // An empty GErrorPtr still converts, with a fixed message.
  EXPECT_EQ(util::error_from(util::GErrorPtr()).message, "unknown error");
}

}  // namespace
}  // namespace quarle::shell
