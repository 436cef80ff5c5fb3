#include "shell/platform/stream_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "util/gerror.hpp"

namespace quarle::shell {
namespace {

struct Reading {
  util::GObjectPtr<GInputStream> source;
  util::GObjectPtr<GOutputStream> sink;
  ReadDone done;
};

void spliced(GObject* /*object*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
  try {
    util::GErrorPtr error;
    const gssize size =
        g_output_stream_splice_finish(reading->sink.get(), result, util::out(error));
    if (size < 0) {
      reading->done(std::unexpected(util::error_from(error)));
      return;
    }
    auto* memory = G_MEMORY_OUTPUT_STREAM(reading->sink.get());
    const auto* bytes = static_cast<const std::uint8_t*>(g_memory_output_stream_get_data(memory));
    const gsize length = g_memory_output_stream_get_data_size(memory);
    reading->done(std::vector<std::uint8_t>(bytes, bytes + length));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reading a stream failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "reading a stream failed\n");
  }
}

}  // namespace

void read_to_end_async(util::GObjectPtr<GInputStream> stream, ReadDone done,
                       std::vector<std::uint8_t> head) {
  auto reading = std::make_unique<Reading>(
      Reading{std::move(stream),
              util::GObjectPtr<GOutputStream>::adopt(g_memory_output_stream_new_resizable()),
              std::move(done)});
  if (!head.empty()) {
    g_output_stream_write_all(reading->sink.get(), head.data(), head.size(), nullptr, nullptr,
                              nullptr);
  }
  GOutputStream* sink = reading->sink.get();
  GInputStream* source = reading->source.get();
  // The reading state passes to the callback, which always runs once.
  g_output_stream_splice_async(sink, source,
                               GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                        G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, spliced, reading.release());
}

util::Result<ReadyPart> read_ready(GInputStream* stream) {
  ReadyPart part;
  if (!G_IS_POLLABLE_INPUT_STREAM(stream) ||
      !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
    return part;
  }
  constexpr std::size_t kChunk = std::size_t{64} << 10;
  while (true) {
    const std::size_t have = part.bytes.size();
    part.bytes.resize(have + kChunk);
    util::GErrorPtr error;
    const gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream),
                                                              part.bytes.data() + have, kChunk,
                                                              nullptr, util::out(error));
    part.bytes.resize(have + std::size_t(std::max<gssize>(n, 0)));
    if (n > 0) continue;
    if (n == 0) {
      g_input_stream_close(stream, nullptr, nullptr);
      part.complete = true;
      return part;
    }
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return part;
    return std::unexpected(util::error_from(error));
  }
}

}  // namespace quarle::shell
