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
// there with every byte, or with the read error (never with part of the stream).
void read_to_end_async(util::GObjectPtr<GInputStream> stream, ReadDone done);

}  // namespace quarle::shell
