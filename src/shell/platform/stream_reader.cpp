#include "shell/platform/stream_reader.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "util/gerror.hpp"

namespace quarle::shell {
namespace {

// The least room a read is given, and the most a buffer grows by at once when the size is
// unknown: large reads keep the number of round trips through GIO small.
constexpr std::size_t kMinRead = std::size_t{256} << 10;
constexpr std::size_t kMaxGrowth = std::size_t{64} << 20;
// The most one read takes, and the most read_ready takes at once: reads run on the main thread,
// and a body of many megabytes read in one piece would hold it for several frames.
constexpr std::size_t kMaxRead = std::size_t{1} << 20;
// What a large body of unknown length reserves at once.
constexpr std::size_t kLargeBody = std::size_t{256} << 20;

// Workarounds for the cost of fresh memory, not for a bug: a large body buffer is new memory
// every time (the allocator maps it afresh), and touching it in 4 KiB pages costs a page fault
// per page, several times the cost of the copy itself (about 70 ms for 64 MiB on a virtual
// machine). Such buffers ask for transparent huge pages, which the kernel gives only on request
// in its default "madvise" mode. Remove once bodies no longer need one contiguous buffer.
namespace fresh_memory {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

void advise_huge_pages(void* data, std::size_t size) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
  if (last > first)
    ::madvise(static_cast<char*>(data) + (first - start), last - first, MADV_HUGEPAGE);
}

// Makes the capacity of `bytes` at least `capacity`; a new allocation of a large buffer is
// advised first.
void reserve(std::vector<std::uint8_t>& bytes, std::size_t capacity) {
  if (capacity <= bytes.capacity()) return;
  std::vector<std::uint8_t> bigger;
  bigger.reserve(capacity);
  if (capacity >= 2 * kHugePage) advise_huge_pages(bigger.data(), bigger.capacity());
  bigger.assign(bytes.begin(), bytes.end());
  bytes.swap(bigger);
}

}  // namespace fresh_memory

// Makes room for at least kMinRead more bytes after `filled`. The capacity grows geometrically
// (with a size hint, to the whole expected body plus one byte, to see the end); the size grows
// by at most kMaxRead at a time, so that no step zero-fills or copies much on the main thread
// while the capacity lasts.
void make_room(std::vector<std::uint8_t>& bytes, std::size_t filled, std::size_t size_hint) {
  if (bytes.size() - filled >= kMinRead) return;
  std::size_t want = filled + kMinRead;
  if (size_hint > 0 && filled < size_hint + 1) want = std::max(want, size_hint + 1);
  if (want > bytes.capacity()) {
    fresh_memory::reserve(bytes, std::max(want, filled + std::min(filled, kMaxGrowth)));
  }
  bytes.resize(std::min(bytes.capacity(), filled + kMaxRead));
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
  const std::size_t room = std::min(reading->bytes.size() - reading->filled, kMaxRead);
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
  // A large body of unknown length: address space for most bodies up front, so that growing
  // never copies what was read (pages are taken only as they are written).
  if (size_hint == 0 && reading->filled >= kMaxRead) {
    try {
      fresh_memory::reserve(reading->bytes, kLargeBody);
    } catch (const std::bad_alloc&) {
      // No room for it at once: the buffer grows as the body arrives instead.
      reading->bytes.shrink_to_fit();
    }
  }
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
    if (filled >= kMaxRead) {  // the rest in pieces, between other work of the main loop
      part.bytes.resize(filled);
      return part;
    }
    make_room(part.bytes, filled, size_hint);
    util::GErrorPtr error;
    const gssize n = g_pollable_input_stream_read_nonblocking(
        G_POLLABLE_INPUT_STREAM(stream), part.bytes.data() + filled,
        std::min(part.bytes.size() - filled, kMaxRead - filled), nullptr, util::out(error));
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
