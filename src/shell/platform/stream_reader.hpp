#pragma once

// Internal to the shell: reads a stream whole without blocking the thread that asks.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "util/error.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::shell {

using ReadDone = std::function<void(util::Result<std::vector<std::uint8_t>>)>;

// Reads `stream` to its end on the thread-default main context and closes it; `done` then runs
// there with `head` followed by every byte, or with the read error (never with part of the
// stream). The bytes are read in large pieces straight into the one buffer that `done` gets;
// `size_hint` (the expected total, 0 when unknown) sizes it up front.
void read_to_end_async(util::GObjectPtr<GInputStream> stream, ReadDone done,
                       std::vector<std::uint8_t> head = {}, std::size_t size_hint = 0);

// What a stream had ready to read without waiting.
struct ReadyPart {
  std::vector<std::uint8_t> bytes;
  bool complete = false;  // the stream's end was reached (and the stream closed)
};

// Reads, at once and without blocking, what a pollable stream has ready, up to 1 MiB: a small
// body that is already in memory comes whole, with no round through GIO's worker threads. A
// larger one is left, after its first part, to read_to_end_async, which reads it in pieces of
// at most 1 MiB so that the main thread is never held for long. A stream that
// cannot be polled yields nothing and is left to read_to_end_async. `size_hint` as there.
util::Result<ReadyPart> read_ready(GInputStream* stream, std::size_t size_hint = 0);

}  // namespace quarle::shell
