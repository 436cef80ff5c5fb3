/*
 * Derives the well-known bus name and object path from the program identifier and validates both
 * with GIO. For example "com.ex-app" gives "com.ex-app.SingleInstance" and
 * "/com/ex_app/SingleInstance".
 */
#include "session/single_instance_names.hpp"

#include <gio/gio.h>

namespace quarle::session {

util::Result<SingleInstanceNames> single_instance_names(std::string_view identifier) {
  SingleInstanceNames names;
  names.bus_name = std::string(identifier) + ".SingleInstance";
  for (const char c : names.bus_name) {
    switch (c) {
      case '.':
        names.object_path.push_back('/');
        break;
      case '-':
        names.object_path.push_back('_');
        break;
      default:
        names.object_path.push_back(c);
    }
  }
  if (!names.object_path.starts_with('/')) names.object_path.insert(0, 1, '/');

  // g_dbus_is_name also accepts unique names such as ":1.5", so those are refused separately.
  if (!g_dbus_is_name(names.bus_name.c_str()) || g_dbus_is_unique_name(names.bus_name.c_str())) {
    return util::fail("'" + names.bus_name + "' is not a valid D-Bus well-known bus name");
  }
  if (!g_variant_is_object_path(names.object_path.c_str())) {
    return util::fail("'" + names.object_path + "' is not a valid D-Bus object path");
  }
  return names;
}

}  // namespace quarle::session
