#pragma once

#include <string_view>

// The bridge's page scripts, the files under js/, compiled into the program at build time.
// Some hold placeholders ("@NAME@") that page_scripts.cpp fills in for each web view.
namespace quarle::web::js {

std::string_view ipc();
std::string_view bootstrap();
std::string_view transport();
std::string_view metadata();
std::string_view core();
std::string_view channel();

}  // namespace quarle::web::js
