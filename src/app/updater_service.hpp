#pragma once

#include <optional>

#include "shell/service.hpp"
#include "update/platform.hpp"
#include "update/settings.hpp"
#include "update/updater.hpp"
#include "util/error.hpp"
#include "util/semver.hpp"

namespace quarle::app {

// The "updater" service: reads the updater's settings when the application is built (an
// endpoint that is not https stops start-up) and notes the platform, including the program
// file as it was at start. The update flow makes its updater from here.
class UpdaterService : public shell::Service {
 public:
  UpdaterService() : Service("updater") {}

  util::Result<void> setup(shell::AppHandle& app, const nlohmann::json& config) override;

  util::Result<update::Updater> make_updater(const util::SemVer& running_version) const;

 private:
  std::optional<update::UpdaterSettings> settings_;
  update::PlatformIdentity platform_;
};

}  // namespace quarle::app
