/*
 * Turns a GLib error into an Error, so callers can tell cancellation apart from other failures.
 */
#include "util/gerror.hpp"

#include <gio/gio.h>

namespace quarle::util {

Error error_from(const GError* error) {
  if (error == nullptr) return Error{"unknown error"};
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != 0;
  return Error{error->message != nullptr ? error->message : "unknown error",
               cancelled ? ErrorKind::Cancelled : ErrorKind::Failed};
}

}  // namespace quarle::util
