#include "app/context.hpp"

namespace quarle::app {

Context build_context() { return Context{config::build_product_config()}; }

}  // namespace quarle::app
