#pragma once

#include "config/product_config.hpp"

namespace quarle::app {

// The build-time data the program carries, assembled once at start-up.
struct Context {
  config::ProductConfig config;
};

Context build_context();

}  // namespace quarle::app
