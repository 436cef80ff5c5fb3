/*
 * Reads the updater settings at setup, then builds updaters from them, the running version and the
 * platform noted at setup.
 */
#include "app/updater_service.hpp"

namespace quarle::app {

util::Result<void> UpdaterService::setup(shell::AppHandle& /*app*/, const nlohmann::json& config) {
  auto settings = update::parse_updater_settings(config);
  if (!settings) return std::unexpected(settings.error());
  settings_ = std::move(*settings);
  platform_ = update::current_platform();
  return {};
}

util::Result<update::Updater> UpdaterService::make_updater(
    const util::SemVer& running_version) const {
  // Until setup has succeeded there are no settings.
  if (!settings_) return util::fail("the updater is not set up");
  return update::make_updater(*settings_, running_version, platform_);
}

}  // namespace quarle::app
