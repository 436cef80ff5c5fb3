#include "app/update_flow.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/message_dialog.hpp"
#include "update/updater.hpp"

namespace quarle::app {
namespace {

constexpr char kTitle[] = "Update available";
constexpr char kInstallLabel[] = "Install";
constexpr char kLaterLabel[] = "Later";

// One whole line on standard error.
void report(std::string_view prefix, const util::Error& error) {
  const std::string line = std::string(prefix) + error.message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string prompt_body(const update::UpdateOffer& offer) {
  return "Quarle Cloud " + offer.offered_version + " is ready (you have " + offer.running_version +
         "). Install it now? The app restarts.";
}

// Only the accept button says yes; "Later", the window manager's close and Escape say no.
bool consented(const shell::MessageAnswer& answer) {
  if (answer.response == shell::MessageResponse::Ok) return true;
  return answer.response.has_value() && answer.label == kInstallLabel;
}

// Worker: downloads, verifies and installs, then ends the program for the relaunch.
void install(const shell::AppHandle& app, const update::UpdateOffer& offer) {
  auto installed = update::fetch_and_install(offer, {}, {});
  if (!installed) {
    if (installed.error().kind != util::ErrorKind::Cancelled) {
      report("update failed: ", installed.error());
    }
    return;
  }
  app.request_relaunch();
}

// Main thread: asks the user about the offer; the answer comes back on the main thread, which
// hands a yes to a worker. A no drops the offer until the next start.
void ask(const shell::AppHandle& app, const std::shared_ptr<const update::UpdateOffer>& offer) {
  shell::MessageDialog dialog;
  dialog.title = kTitle;
  dialog.message = kTitle;
  dialog.detail = prompt_body(*offer);
  dialog.kind = shell::MessageKind::Info;
  dialog.buttons = {{kInstallLabel, shell::MessageResponse::Ok},
                    {kLaterLabel, shell::MessageResponse::Cancel}};
  dialog.selectable = true;
  shell::show_message_dialog(dialog, [app, offer](const shell::MessageAnswer& answer) {
    if (!consented(answer)) return;
    app.spawn([app, offer] { install(app, *offer); });
  });
}

// Worker: the check; an offer goes to the main thread to be asked about.
void check(const shell::AppHandle& app, const update::Updater& updater) {
  auto checked = update::check_release(updater);
  if (!checked) {
    report("update check failed: ", checked.error());
    return;
  }
  std::optional<update::UpdateOffer>& offer = *checked;
  if (!offer) return;
  app.post([app, shared = std::make_shared<const update::UpdateOffer>(std::move(*offer))] {
    ask(app, shared);
  });
}

}  // namespace

void start_update_check(const shell::AppHandle& app, const UpdaterService& updater) {
  // An updater that cannot be made (no endpoint) ends the update silently.
  auto made = updater.make_updater(app.config().version_parts);
  if (!made) return;
  app.spawn([app, made = std::move(*made)] { check(app, made); });
}

}  // namespace quarle::app
