#include "shell/platform/stream_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "util/gerror.hpp"

namespace quarle::shell {
namespace {

// The least room a read is given, and the most a buffer grows by at once when the size is
// unknown: large reads keep the number of round trips through GIO small.
constexpr std::size_t kMinRead = std::size_t{256} << 10;
constexpr std::size_t kMaxGrowth = std::size_t{64} << 20;

// Makes room for at least kMinRead more bytes after `filled`, growing geometrically; with a
// size hint, the whole expected body (plus one byte, to see the end) at once.
void make_room(std::vector<std::uint8_t>& bytes, std::size_t filled, std::size_t size_hint) {
  if (bytes.size() - filled >= kMinRead) return;
  std::size_t want = filled + kMinRead;
  if (size_hint > 0 && filled < size_hint + 1) want = std::max(want, size_hint + 1);
  want = std::max(want, filled + std::min(filled, kMaxGrowth));
  bytes.resize(want);
}

struct Reading {
  util::GObjectPtr<GInputStream> source;
  std::vector<std::uint8_t> bytes;
  std::size_t filled = 0;
  std::size_t size_hint = 0;
  ReadDone done;
};

void read_next(std::unique_ptr<Reading> reading);

void finish(std::unique_ptr<Reading> reading, util::Result<void> outcome) {
  g_input_stream_close(reading->source.get(), nullptr, nullptr);
  if (!outcome) {
    reading->done(std::unexpected(outcome.error()));
    return;
  }
  reading->bytes.resize(reading->filled);
  reading->done(std::move(reading->bytes));
}

void have_read(GObject* /*object*/, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
  try {
    util::GErrorPtr error;
    const gssize n = g_input_stream_read_finish(reading->source.get(), result, util::out(error));
    if (n < 0) {
      finish(std::move(reading), std::unexpected(util::error_from(error)));
    } else if (n == 0) {
      finish(std::move(reading), {});
    } else {
      reading->filled += std::size_t(n);
      read_next(std::move(reading));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reading a stream failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "reading a stream failed\n");
  }
}

void read_next(std::unique_ptr<Reading> reading) {
  make_room(reading->bytes, reading->filled, reading->size_hint);
  GInputStream* source = reading->source.get();
  std::uint8_t* into = reading->bytes.data() + reading->filled;
  const std::size_t room = reading->bytes.size() - reading->filled;
  // The reading state passes to the callback, which always runs once.
  g_input_stream_read_async(source, into, room, G_PRIORITY_DEFAULT, nullptr, have_read,
                            reading.release());
}

}  // namespace

void read_to_end_async(util::GObjectPtr<GInputStream> stream, ReadDone done,
                       std::vector<std::uint8_t> head, std::size_t size_hint) {
  auto reading = std::make_unique<Reading>();
  reading->source = std::move(stream);
  reading->filled = head.size();
  reading->bytes = std::move(head);
  reading->size_hint = size_hint;
  reading->done = std::move(done);
  read_next(std::move(reading));
}

util::Result<ReadyPart> read_ready(GInputStream* stream, std::size_t size_hint) {
  ReadyPart part;
  if (!G_IS_POLLABLE_INPUT_STREAM(stream) ||
      !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
    return part;
  }
  std::size_t filled = 0;
  while (true) {
    make_room(part.bytes, filled, size_hint);
    util::GErrorPtr error;
    const gssize n = g_pollable_input_stream_read_nonblocking(
        G_POLLABLE_INPUT_STREAM(stream), part.bytes.data() + filled, part.bytes.size() - filled,
        nullptr, util::out(error));
    if (n > 0) {
      filled += std::size_t(n);
      continue;
    }
    part.bytes.resize(filled);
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
