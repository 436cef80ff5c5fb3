/*
 * Routes an update payload by package kind: Debian and RPM go to the system installer, every other
 * kind to AppImage replacement.
 */
#include "update/install.hpp"

namespace quarle::update {

util::Result<void> install_update(std::span<const std::uint8_t> payload,
                                  const InstallTarget& target) {
  if (target.kind == PackageKind::Deb || target.kind == PackageKind::Rpm) {
    return install_system_package(payload, target);
  }
  return install_appimage(payload, target);
}

}  // namespace quarle::update
