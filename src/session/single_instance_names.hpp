#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quarle::session {

inline constexpr char kSingleInstanceInterface[] = "org.SingleInstance.DBus";
inline constexpr char kSingleInstanceMethod[] = "ExecuteCallback";

// Where the first instance listens on the session bus.
struct SingleInstanceNames {
  std::string bus_name;     // identifier + ".SingleInstance"
  std::string object_path;  // the bus name with "." -> "/" and "-" -> "_", rooted at "/"
};

// The names derived from the program's identifier; an error when either is not valid on the
// bus.
util::Result<SingleInstanceNames> single_instance_names(std::string_view identifier);

}  // namespace quarle::session
