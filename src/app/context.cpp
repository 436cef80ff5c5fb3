/*
 * Gathers the product configuration, embedded assets and permission data into one Context at
 * start-up.
 */
#include "app/context.hpp"

#include "web/embedded_assets.hpp"

namespace quarle::app {

util::Result<Context> build_context() {
  auto config = config::build_product_config();
  auto permissions = config::build_permission_data(config.cloud_host());
  // A permission-data failure fails the whole context.
  if (!permissions) return std::unexpected(permissions.error());
  return Context{std::move(config), web::embedded_asset_table(), std::move(*permissions)};
}

}  // namespace quarle::app
