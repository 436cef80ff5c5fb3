// Prints the package kind that this executable's marker names, as the updater reads it.

#include <cstdio>
#include <string>

#include "update/package_kind.hpp"

int main() {
  std::printf(
      "%s\n",
      std::string(quarle::update::package_kind_name(quarle::update::package_kind())).c_str());
  return 0;
}
