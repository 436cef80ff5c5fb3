// The "new version" that the update tests publish: started, it writes its working directory and
// its arguments, each ended by a NUL byte, to the file named by QUARLE_TEST_RECORD, and exits.
// With QUARLE_TEST_BUS_NAME set, it first writes "owned" or "free" to that file + ".bus": whether
// the name had an owner on the session bus when it started.

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("QUARLE_TEST_RECORD");
  if (record == nullptr) return 2;
  if (const char* name = std::getenv("QUARLE_TEST_BUS_NAME")) {
    std::string state = "no bus";
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      if (reply != nullptr) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        state = owned ? "owned" : "free";
        g_variant_unref(reply);
      }
      g_object_unref(bus);
    }
    std::FILE* out = std::fopen((std::string(record) + ".bus").c_str(), "wb");
    if (out == nullptr) return 1;
    std::fputs(state.c_str(), out);
    if (std::fclose(out) != 0) return 1;
  }
  std::string text;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    text += cwd;
    std::free(cwd);
  }
  text.push_back('\0');
  for (int i = 1; i < argc; ++i) {
    text += argv[i];
    text.push_back('\0');
  }
  // Written under another name and renamed, so that a reader never sees half of it.
  const std::string partial = std::string(record) + ".partial";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) return 1;
  return std::rename(partial.c_str(), record) == 0 ? 0 : 1;
}
