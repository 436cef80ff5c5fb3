/*
 * Checks the fixed configuration returned by build_product_config: identity and version, security
 * policy text bound to the cloud host, plugin configuration that holds only the updater, and the
 * window icon decoded to RGBA. Each test builds a fresh config. The icon test decodes the PNG from
 * the source tree with gdk-pixbuf and compares it byte by byte.
 */
#include "config/product_config.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

#include "util/base64.hpp"
#include "util/gerror.hpp"
#include "util/gobject_ptr.hpp"
#include "util/semver.hpp"

namespace quarle::config {
namespace {

const std::string kHost = QUARLE_CLOUD_HOST_VALUE;

TEST(ProductConfig, CarriesTheFixedIdentity) {
  const auto c = build_product_config();
  EXPECT_EQ(c.product_name, "Quarle Cloud");
  EXPECT_EQ(c.version, "0.1.1");
  // version_parts must equal a fresh parse of version, so the string and its parts cannot drift
  // apart.
  EXPECT_EQ(c.version_parts, *util::SemVer::parse(c.version));
  EXPECT_EQ(c.version_parts.major, 0U);
  EXPECT_EQ(c.version_parts.minor, 1U);
  EXPECT_EQ(c.version_parts.patch, 1U);
  EXPECT_TRUE(c.version_parts.pre_release.empty() && c.version_parts.build.empty());
  EXPECT_EQ(c.identifier, "com.tessilar.quarle.cloud");
  EXPECT_EQ(c.description, "Quarle Cloud: make images on fast cloud GPUs");
  EXPECT_EQ(c.description.size(), 44U);
  EXPECT_EQ(c.package_name, "quarle-cloud");
  EXPECT_FALSE(c.authors.empty());
  EXPECT_TRUE(c.windows.empty());
  EXPECT_TRUE(c.inject_api_global);
  EXPECT_FALSE(c.desktop_app_id);
  EXPECT_EQ(c.packaging.rpm_release, "1");
  EXPECT_EQ(c.packaging.icons.size(), 5U);
}

TEST(ProductConfig, SecuritySettingsAndPolicyText) {
  const auto c = build_product_config();
  ASSERT_TRUE(c.security.csp.has_value());
  // connect-src allows only the cloud host over https, and cloud_host() must return that same
  // host.
  EXPECT_EQ(*c.security.csp,
            "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
            "connect-src https://" +
                kHost);
  EXPECT_EQ(c.cloud_host(), kHost);
  EXPECT_FALSE(c.security.freeze_prototype);
  // Both directives must be open to modification.
  EXPECT_TRUE(c.security.csp_modification.allows("script-src"));
  EXPECT_TRUE(c.security.csp_modification.allows("style-src"));
  EXPECT_FALSE(c.security.asset_access.enabled);
  EXPECT_TRUE(c.security.asset_access.scope.empty());
  EXPECT_FALSE(c.security.isolation.has_value());
  EXPECT_FALSE(c.security.extra_headers.has_value());
}

TEST(ProductConfig, PluginConfigHasOnlyTheUpdater) {
  const auto c = build_product_config();
  ASSERT_EQ(c.plugin_config.size(), 1U);
  const auto updater = c.plugin_config_for("updater");
  ASSERT_TRUE(updater.is_object());
  EXPECT_EQ(updater.size(), 2U);
  ASSERT_TRUE(updater["endpoints"].is_array());
  ASSERT_EQ(updater["endpoints"].size(), 1U);
  const std::string endpoint = updater["endpoints"][0];
  // rfind with position 0 is a prefix test.
  EXPECT_EQ(endpoint.rfind("https://", 0), 0U);
  EXPECT_NE(endpoint.find("/quarle/desktop/latest.json"), std::string::npos);

  const std::string pubkey = updater["pubkey"];
  EXPECT_EQ(pubkey.size(), 152U);
  const auto file = util::base64_decode(pubkey);
  ASSERT_TRUE(file.has_value());
  const std::string text(file->begin(), file->end());
  EXPECT_EQ(text.rfind("untrusted comment: ", 0), 0U);
  // The key line: base64 of "Ed", an 8-byte key id and a 32-byte Ed25519 key.
  const auto key_line = text.substr(text.find('\n') + 1);
  const auto key = util::base64_decode(key_line.substr(0, key_line.find('\n')));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->size(), 42U);
  EXPECT_EQ((*key)[0], 'E');
  EXPECT_EQ((*key)[1], 'd');

  // Every other name, including one no plugin uses, must yield JSON null.
  for (const char* other : {"single-instance", "window-state", "dialog", "fs", "notification",
                            "opener", "nonexistent"}) {
    EXPECT_TRUE(c.plugin_config_for(other).is_null()) << other;
  }
}

TEST(ProductConfig, WindowIconIsTheDecodedPackagingIcon) {
  const auto c = build_product_config();
  ASSERT_EQ(c.window_icon.width, 32U);
  ASSERT_EQ(c.window_icon.height, 32U);
  // 32 × 32 pixels at 4 bytes each gives 4096 bytes.
  ASSERT_EQ(c.window_icon.rgba.size(), 4096U);

  // Must match the committed PNG pixel for pixel (a stale or wrong decoding step shows here).
  util::GErrorPtr error;
  auto png = util::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file(QUARLE_SOURCE_DIR "/icons/32x32.png", util::out(error)));
  ASSERT_TRUE(png) << util::error_from(error).message;
  // FALSE adds alpha without keying any colour, so rows hold RGBA like the icon. Rows are read by
  // rowstride because it can exceed the 128 bytes of pixel data.
  auto rgba = util::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(png.get(), FALSE, 0, 0, 0));
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 128; ++x) {
      ASSERT_EQ(c.window_icon.rgba[y * 128 + x], pixels[y * stride + x]) << x << "," << y;
    }
  }
  // The corners lie outside the mark's rounded square.
  EXPECT_EQ(c.window_icon.rgba[3], 0);
}

}  // namespace
}  // namespace quarle::config
