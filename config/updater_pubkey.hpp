#pragma once

#include <string_view>

namespace quarle::config::build {

// The updater's public key of this build: base64 of a minisign public-key file. It lives in a
// translation unit of its own, which a test build replaces with one that holds a test key.
std::string_view updater_pubkey();

}  // namespace quarle::config::build
