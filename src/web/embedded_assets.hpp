#pragma once

#include "web/asset_table.hpp"

namespace quarle::web {

// The start page files compressed into the program at build time, with their policy hashes.
AssetTable embedded_asset_table();

}  // namespace quarle::web
