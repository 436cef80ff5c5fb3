#pragma once

#include <memory>

#include "config/permission_data.hpp"
#include "config/product_config.hpp"
#include "util/error.hpp"
#include "web/asset_table.hpp"

namespace quarle::app {

// The build-time data the program carries, assembled together once at start-up.
struct Context {
  config::ProductConfig config;
  web::AssetTable assets;
  std::shared_ptr<const config::PermissionData> permissions;
};

util::Result<Context> build_context();

}  // namespace quarle::app
