/*
 * Chooses the lighter rendering path when /dev/dri has no render node, by setting GDK_GL and
 * WebKit's compositing variable in the environment before GTK starts. rendering_settings decides
 * from plain inputs; choose_rendering_path gathers them and applies the result without overwriting
 * values already present.
 */
#include "shell/rendering_path.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace quarle::shell {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): before any thread
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::vector<EnvironmentSetting> rendering_settings(const RenderingInputs& inputs) {
  std::vector<EnvironmentSetting> settings;
  // With a render node nothing is set.
  if (inputs.has_render_node) return settings;
  // Only a variable the user has not set is added, whatever value they set.
  if (!inputs.gdk_gl) settings.push_back({kGdkGlVariable, "disable"});
  if (!inputs.disable_compositing) settings.push_back({kDisableCompositingVariable, "1"});
  return settings;
}

bool has_render_node(const std::filesystem::path& dri_directory) {
  std::error_code error;
  std::filesystem::directory_iterator it(dri_directory, error);
  // An unreadable or missing directory ends the loop, meaning no render node.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

void choose_rendering_path() {
  const RenderingInputs inputs{has_render_node("/dev/dri"), variable(kGdkGlVariable),
                               variable(kDisableCompositingVariable)};
  for (const auto& setting : rendering_settings(inputs)) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread starts
    setenv(setting.name.c_str(), setting.value.c_str(), 0);
  }
}

}  // namespace quarle::shell
