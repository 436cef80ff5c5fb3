// Decodes a PNG into raw 8-bit RGBA rows and writes them as C++ source for the window icon.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "util/gerror.hpp"
#include "util/gobject_ptr.hpp"

using quarle::util::GObjectPtr;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quarle-embed-icon <icon.png> <output.cpp>\n";
    return 2;
  }
  quarle::util::GErrorPtr error;
  auto loaded =
      GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(argv[1], quarle::util::out(error)));
  if (!loaded) {
    std::cerr << "quarle-embed-icon: " << argv[1] << ": " << quarle::util::error_from(error).message
              << "\n";
    return 1;
  }
  // Normalise to RGBA with 8 bits a channel, whatever the file's own layout.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  if (width != 32 || height != 32) {
    std::cerr << "quarle-embed-icon: the window icon must be 32x32, " << argv[1] << " is " << width
              << "x" << height << "\n";
    return 1;
  }

  std::ofstream out(argv[2], std::ios::trunc);
  out << "// Generated from " << argv[1] << " by quarle-embed-icon; do not edit.\n"
      << "#include \"config/window_icon_data.hpp\"\n\n"
      << "namespace quarle::config {\n\n"
      << "const std::uint32_t kWindowIconWidth = " << width << ";\n"
      << "const std::uint32_t kWindowIconHeight = " << height << ";\n\n"
      << "namespace {\nconstexpr std::uint8_t kPixels[] = {";
  for (int y = 0; y < height; ++y) {
    out << "\n   ";
    for (int x = 0; x < width * 4; ++x) {
      out << ' ' << static_cast<unsigned>(pixels[y * stride + x]) << ',';
    }
  }
  out << "\n};\n}  // namespace\n\n"
      << "std::span<const std::uint8_t> window_icon_rgba() { return kPixels; }\n\n"
      << "}  // namespace quarle::config\n";
  return out.good() ? 0 : 1;
}
