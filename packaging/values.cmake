# What the packages say about the program beyond the product record (cmake/Product.cmake):
# values that only the desktop menus, the software centres and Debian's archive ask for.

# Menu categories and search words of the desktop entry.
set(QUARLE_CATEGORIES "Graphics;2DGraphics;RasterGraphics;")
set(QUARLE_KEYWORDS "image;picture;generate;GPU;cloud;")

# The licence, as an SPDX expression; its text is licence.txt beside this file.
set(QUARLE_LICENSE "LicenseRef-proprietary")

# Debian archive section, and the programs the package works better with: the desktop's URL
# opener (links that leave the service) and the installer front end for signed updates.
set(QUARLE_DEB_SECTION "graphics")
set(QUARLE_DEB_RECOMMENDS "xdg-utils")
set(QUARLE_DEB_SUGGESTS "pkexec")

# Caption of the screenshot that software centres show.
set(QUARLE_SCREENSHOT_CAPTION "The image-generation service in a window of its own")
