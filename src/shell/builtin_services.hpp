#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/service.hpp"

namespace quarle::shell {

// The shell's own services, registered after the program's in this order. They exist by name
// so that their commands ("plugin:window|...", and so on) reach a known plug-in; the program
// grants none of them to any page.
inline constexpr std::array<std::string_view, 8> kBuiltinServices = {
    "path", "event", "window", "webview", "app", "resources", "image", "menu"};

std::vector<std::unique_ptr<Service>> make_builtin_services();

}  // namespace quarle::shell
