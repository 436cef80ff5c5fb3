#pragma once

#include "config/product_config.hpp"
#include "web/asset_table.hpp"

namespace quarle::app {

// The build-time data the program carries, assembled together once at start-up.
struct Context {
  config::ProductConfig config;
  web::AssetTable assets;
};

Context build_context();

}  // namespace quarle::app
