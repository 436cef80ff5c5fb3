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
// stream).
void read_to_end_async(util::GObjectPtr<GInputStream> stream, ReadDone done,
                       std::vector<std::uint8_t> head = {});

// What a stream had ready to read without waiting.
struct ReadyPart {
  std::vector<std::uint8_t> bytes;
  bool complete = false;  // the stream's end was reached (and the stream closed)
};

// Reads, at once and without blocking, what a pollable stream has ready: a body that is
// already in memory comes whole, with no round through GIO's worker threads. A stream that
// cannot be polled yields nothing and is left to read_to_end_async.
util::Result<ReadyPart> read_ready(GInputStream* stream);

}  // namespace quarle::shell
