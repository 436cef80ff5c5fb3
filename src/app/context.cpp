#include "app/context.hpp"

#include "web/embedded_assets.hpp"

namespace quarle::app {

Context build_context() {
  return Context{config::build_product_config(), web::embedded_asset_table()};
}

}  // namespace quarle::app
