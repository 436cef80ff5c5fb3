#pragma once

namespace quarle::shell {

// Ends the process at once with `code`: standard streams are flushed, and neither static
// destructors nor exit handlers run, so that tasks still running cannot race libraries being
// torn down under them. A build with AddressSanitizer checks for leaks first, since the check it
// would make at exit is one of the skipped handlers.
[[noreturn]] void end_process_now(int code);

}  // namespace quarle::shell
