#pragma once

// The one conversion of a GLib error into the program's error value.

#include <glib.h>

#include "util/error.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::util {

// The error's message; a cancelled operation (G_IO_ERROR_CANCELLED) has the kind Cancelled.
// A null error becomes "unknown error".
Error error_from(const GError* error);

inline Error error_from(const GErrorPtr& error) {
  return error_from(error.get());
}

}  // namespace quarle::util
