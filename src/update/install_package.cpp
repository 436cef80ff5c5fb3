// Installing a Debian or RPM package through the system's package tool, with the user's
// authorisation: pkexec first, else a password asked for with zenity or kdialog and given to
// sudo on its standard input.

#include <sodium.h>

#include <fstream>
#include <string>

#include "update/child_process.hpp"
#include "update/install.hpp"
#include "update/payload.hpp"
#include "update/work_dir.hpp"

namespace quarle::update {
namespace {

namespace fs = std::filesystem;

constexpr char kPrompt[] = "Enter your password to install the update:";

// The parts that differ between dpkg and rpm; tool and flag go to pkexec and to sudo alike.
struct Installer {
  std::string extension;  // "deb" or "rpm"
  std::string tool;       // "dpkg" or "rpm"
  std::string flag;       // "-i" or "-U"
  std::string failure;    // the message when sudo fails
};

// A password that is wiped from memory when it goes.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) : text_(std::move(text)) {}
  // Wipes the buffer before the string frees it, so a password does not stay in released memory.
  ~Secret() { sodium_memzero(text_.data(), text_.size()); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept : text_(std::move(other.text_)) {}
  Secret& operator=(Secret&& other) noexcept {
    // The old password is wiped before its buffer is replaced, as when run_installer assigns the
    // kdialog answer.
    sodium_memzero(text_.data(), text_.size());
    text_ = std::move(other.text_);
    return *this;
  }
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

// The first line a password dialog printed; empty when it was cancelled or failed.
Secret ask_password(std::vector<std::string> argv) {
  auto result = run_child({.argv = std::move(argv), .input = std::nullopt, .capture_output = true});
  if (!result) return Secret();
  // Held in a Secret at once, so the output is wiped even when the dialog failed and nothing is
  // returned.
  Secret out(std::move(result->output));
  if (!result->succeeded()) return Secret();
  // Only the first line counts, minus a trailing carriage return: "pw\r\n" gives "pw"; an empty
  // answer reads as a cancel.
  std::string line = out.text().substr(0, out.text().find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  Secret password(std::move(line));
  return password;
}

util::Result<void> step(const InstallTarget& target, InstallStep s) {
  return target.before_step ? target.before_step(s) : util::Result<void>{};
}

util::Result<void> run_installer(const Installer& installer, const fs::path& package,
                                 const InstallTarget& target) {
  if (auto ok = step(target, InstallStep::RunInstaller); !ok) return ok;
  auto elevated = run_child({.argv = {"pkexec", installer.tool, installer.flag, package.string()},
                             .input = std::nullopt,
                             .capture_output = false});
  // pkexec failing to start or exiting with failure both fall through to the password route.
  if (elevated && elevated->succeeded()) return {};

  // kdialog is tried only when zenity gave no password, whether it is missing, cancelled or
  // answered with an empty line.
  Secret password = ask_password({"zenity", "--password", "--title=Authentication Required",
                                  std::string("--text=") + kPrompt});
  if (password.empty()) password = ask_password({"kdialog", "--password", kPrompt});
  if (password.empty()) return util::fail("Authentication failed or was cancelled");

  // sudo -S reads the password from standard input up to the line feed; this copy is held as a
  // Secret, so it is wiped too.
  Secret input(password.text() + "\n");
  auto sudo = run_child({.argv = {"sudo", "-S", installer.tool, installer.flag, package.string()},
                         .input = input.text(),
                         .capture_output = false});
  if (!sudo || !sudo->succeeded()) return util::fail(installer.failure);
  return {};
}

}  // namespace

util::Result<void> install_system_package(std::span<const std::uint8_t> payload,
                                          const InstallTarget& target) {
  // Every kind but Deb is checked and installed as RPM; install_update sends only Deb and Rpm
  // here.
  const bool deb = target.kind == PackageKind::Deb;
  if (deb ? !is_deb_payload(payload) : !is_rpm_payload(payload)) {
    return util::fail("invalid updater binary format");
  }
  const Installer installer = deb ? Installer{"deb", "dpkg", "-i", "Failed to install .deb package"}
                                  : Installer{"rpm", "rpm", "-U", "Failed to install package"};

  // The first directory that can be created is used, with no same-device check, since nothing is
  // renamed into it.
  const auto candidates = target.work_dir_candidates.empty()
                              ? default_work_dir_candidates(target.program_file)
                              : target.work_dir_candidates;
  std::optional<fs::path> work_dir;
  for (const auto& parent : candidates) {
    if (!step(target, InstallStep::CreateWorkDir)) continue;
    if (auto dir = create_work_dir(parent, "quarle_cloud_" + installer.extension + "_update")) {
      work_dir = std::move(*dir);
      break;
    }
  }
  if (!work_dir) return util::fail("failed to create temporary directory");

  const fs::path package = *work_dir / ("package." + installer.extension);
  // A lambda, so that every outcome after the directory exists reaches the single removal below.
  auto result = [&]() -> util::Result<void> {
    if (auto ok = step(target, InstallStep::WritePayload); !ok) return ok;
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(payload.data()),
              static_cast<std::streamsize>(payload.size()));
    // Closing before the check makes a failed flush show in the stream state, along with a failed
    // open or write.
    out.close();
    if (!out) return util::fail(package.string() + ": the package could not be written");
    return run_installer(installer, package, target);
  }();
  remove_work_dir(*work_dir);
  return result;
}

}  // namespace quarle::update
