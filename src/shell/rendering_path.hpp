#pragma once

// Picks how GTK and WebKit draw, before GTK starts. Without a GPU render node both render through
// Mesa's software GL, which costs start-up time and memory and gains nothing: the lighter path
// turns GL off in GTK and WebKit's compositing mode off (WebKit's child processes inherit both).
// A value the user set for either variable is kept.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarle::shell {

inline constexpr const char* kGdkGlVariable = "GDK_GL";
inline constexpr const char* kDisableCompositingVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";

struct EnvironmentSetting {
  std::string name;
  std::string value;
  bool operator==(const EnvironmentSetting&) const = default;
};

struct RenderingInputs {
  bool has_render_node = false;
  std::optional<std::string> gdk_gl;               // GDK_GL as the user left it
  std::optional<std::string> disable_compositing;  // WEBKIT_DISABLE_COMPOSITING_MODE likewise
};

// The variables to set: none with a render node; otherwise those of the lighter path that the
// user has not set.
std::vector<EnvironmentSetting> rendering_settings(const RenderingInputs& inputs);

// True when `dri_directory` (normally /dev/dri) holds a render node ("renderD*").
bool has_render_node(const std::filesystem::path& dri_directory);

// Reads /dev/dri and the environment and sets what rendering_settings() asks for. Call at the top
// of main, before any thread or GTK starts.
void choose_rendering_path();

}  // namespace quarle::shell
