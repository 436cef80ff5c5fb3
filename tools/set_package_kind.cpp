// quarle-set-package-kind FILE CODE: rewrites, in place, the package-kind code that the program
// file carries (DEB, RPM, APP, PAC, MSI or NSS), for the packaging step. Refuses a file that
// holds no marker or several.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/package_kind.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quarle-set-package-kind FILE DEB|RPM|APP|PAC|MSI|NSS\n");
    return 2;
  }
  const char* path = argv[1];
  const std::string code = argv[2];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quarle-set-package-kind: cannot read %s\n", path);
    return 1;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  in.close();
  const auto markers = quarle::update::find_package_kind_markers(bytes);
  if (auto ok = quarle::update::set_package_kind_code(bytes, code); !ok) {
    std::fprintf(stderr, "quarle-set-package-kind: %s: %s\n", path, ok.error().message.c_str());
    return 1;
  }
  // Only the three code bytes change; the file keeps its inode and permissions.
  const off_t offset =
      static_cast<off_t>(markers.front() + quarle::update::package_kind_marker_prefix().size());
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0 ||
      ::pwrite(fd, code.data(), code.size(), offset) != static_cast<ssize_t>(code.size()) ||
      ::fsync(fd) != 0) {
    std::fprintf(stderr, "quarle-set-package-kind: cannot write %s: %s\n", path,
                 std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return 1;
  }
  ::close(fd);
  return 0;
}
