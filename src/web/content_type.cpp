/*
 * Picks a MIME type for a file from its bytes and its path. sniff_content_type walks kSignatures
 * in order and returns the first type whose test accepts the leading bytes. For that reason,
 * specific formats sit before the general ones they resemble, and the text patterns come last.
 * content_type_for first trusts a short list of extensions outright, then the sniffed type, then a
 * few extension fallbacks. When all of these fail, it gives application/octet-stream for names
 * without a dot and text/html for any other extension.
 */
#include "web/content_type.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quarle::web {
namespace {

using namespace std::string_view_literals;
using Bytes = std::span<const std::uint8_t>;

// Whether `magic` stands at `offset` of the bytes.
bool at(Bytes b, std::size_t offset, std::string_view magic) {
  // Fails instead of reading past the end when fewer than offset plus the magic's length bytes
  // remain. Magic characters are compared as unsigned bytes.
  return b.size() >= offset + magic.size() &&
         std::equal(magic.begin(), magic.end(), b.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char m, std::uint8_t x) { return static_cast<std::uint8_t>(m) == x; });
}

bool digit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// These readers index without checks, so the caller must already know that o+1 (or o+3 for the
// 32-bit readers) lies inside the span.
std::uint32_t le16(Bytes b, std::size_t o) {
  return b[o] | (b[o + 1] << 8);
}
std::uint32_t be16(Bytes b, std::size_t o) {
  return (b[o] << 8) | b[o + 1];
}
std::uint32_t le32(Bytes b, std::size_t o) {
  return le16(b, o) | (le16(b, o + 2) << 16);
}
std::uint32_t be32(Bytes b, std::size_t o) {
  return (be16(b, o) << 16) | be16(b, o + 2);
}

// --- Container formats whose type depends on what they hold ----------------------------------

// The ELF object type (executable, shared object...), or 0 for anything else.
std::uint32_t elf_type(Bytes b) {
  // Needs 18 bytes so that the type field at bytes 16-17 can be read.
  if (!at(b, 0,
          "\x7F"
          "ELF"sv) ||
      b.size() < 18)
    return 0;
  // Byte 5 chooses the byte order of the 16-bit type field at offset 16: 1 means little-endian and
  // 2 means big-endian. Any other value yields 0.
  if (b[5] == 1) return le16(b, 16);
  if (b[5] == 2) return be16(b, 16);
  return 0;
}

// The form is the four bytes at offset 8, after the 32-bit chunk size.
bool riff(Bytes b, std::string_view form) {
  return at(b, 0, "RIFF"sv) && at(b, 8, form);
}

// The major brand of an ISO base media file ("ftyp" box first), or empty.
std::string_view ftyp_brand(Bytes b) {
  // The first box's 32-bit size must be at least 12, the length of a header with its brand. The
  // brand is the four bytes at offset 8.
  if (b.size() < 12 || !at(b, 4, "ftyp"sv) || be32(b, 0) < 12) return {};
  return {reinterpret_cast<const char*>(b.data() + 8), 4};
}

bool brand_in(Bytes b, std::initializer_list<std::string_view> brands) {
  const auto brand = ftyp_brand(b);
  // A short or malformed header gives an empty brand, which matches no list.
  return !brand.empty() && std::ranges::find(brands, brand) != brands.end();
}

// The codec named by the first packet of an Ogg stream.
bool ogg_codec(Bytes b, std::string_view codec) {
  if (!at(b, 0, "OggS\0"sv) || b.size() < 27) return false;
  // Byte 26 counts the segment-table entries that follow the 27-byte page header, so the first
  // packet starts at 27 plus that count. With 3 entries, the codec text is looked for at offset
  // 30.
  return at(b, 27 + std::size_t{b[26]}, codec);
}

// The DocType element of an EBML header (Matroska, WebM).
bool ebml_doctype(Bytes b, std::string_view doctype) {
  if (!at(b, 0, "\x1A\x45\xDF\xA3"sv)) return false;
  // Only the first 64 bytes are searched, and the first 0x42 0x82 pair with a one-byte length
  // decides the answer.
  const std::size_t end = std::min<std::size_t>(b.size(), 64);
  for (std::size_t i = 4; i + 3 <= end; ++i) {
    if (b[i] == 0x42 && b[i + 1] == 0x82 && (b[i + 2] & 0x80) != 0) {
      // The low seven bits of the length byte must equal the doctype's length, so "webm" needs
      // 0x84.
      return (b[i + 2] & 0x7F) == doctype.size() && at(b, i + 3, doctype);
    }
  }
  return false;
}

bool zip(Bytes b) {
  return at(b, 0, "PK\x03\x04"sv);
}

// Whether an entry whose name satisfies `pred` is among the first local entries of a ZIP file.
template <typename Pred>
bool zip_has_entry(Bytes b, Pred pred) {
  std::size_t pos = 0;
  // Walks at most 32 entries, and each one needs a full 30-byte local header inside the span.
  for (int entry = 0; entry < 32 && at(b, pos, "PK\x03\x04"sv) && pos + 30 <= b.size(); ++entry) {
    const std::uint32_t flags = le16(b, pos + 6);
    const std::uint32_t size = le32(b, pos + 18);
    const std::uint32_t name_length = le16(b, pos + 26);
    const std::uint32_t extra_length = le16(b, pos + 28);
    if (pos + 30 + name_length > b.size()) return false;
    if (pred(std::string_view(reinterpret_cast<const char*>(b.data() + pos + 30), name_length))) {
      return true;
    }
    if (flags & 0x08) return false;  // sizes follow the data: the next entry cannot be found
    // The next header starts after the fixed 30 bytes, the name, the extra field and the
    // compressed data, whose size is read from offset 18.
    pos += 30 + name_length + extra_length + size;
  }
  return false;
}

bool zip_entry_prefix(Bytes b, std::string_view prefix) {
  return zip_has_entry(b, [&](std::string_view name) { return name.starts_with(prefix); });
}

// EPUB and OpenDocument files begin with a stored entry "mimetype" holding their type.
bool zip_mimetype(Bytes b, std::string_view type) {
  // The first entry must be stored (method 0 at offset 8) and its name must be exactly "mimetype"
  // (name length 8).
  if (!zip(b) || b.size() < 30 || le16(b, 8) != 0 || !at(b, 30, "mimetype"sv) || le16(b, 26) != 8) {
    return false;
  }
  const std::size_t data = 30 + 8 + le16(b, 28);
  // The stored size must equal the type's length. For "application/epub+zip" the four bytes at
  // offset 18 must read 20, and the text must follow the name and the extra field.
  return le32(b, 18) == type.size() && at(b, data, type);
}

// --- Single frames -----------------------------------------------------------------------------

// An MPEG-1/2 audio frame header (layers I-III): sync, valid version, layer, rate and bit rate.
bool mpeg_audio_frame(Bytes b) {
  if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  // The fields come from bits of bytes 1 and 2. Version is bits 4-3 of byte 1 and layer is bits
  // 2-1. The bit-rate index is the top four bits of byte 2 and the rate index is the next two.
  const int version = (b[1] >> 3) & 3;
  const int layer = (b[1] >> 1) & 3;
  const int bitrate = b[2] >> 4;
  const int rate = (b[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && rate != 3;
}

// An AAC frame with an ADTS header (layer bits zero, a valid sampling rate index).
bool adts_frame(Bytes b) {
  // An ADTS header starting FF F1 passes the sync test of mpeg_audio_frame, but its layer bits
  // there are 0, so it is rejected as MPEG audio. It then reaches this test, where (0xF1 & 0xF6)
  // is 0xF0.
  return b.size() >= 7 && b[0] == 0xFF && (b[1] & 0xF6) == 0xF0 && ((b[2] >> 2) & 0x0F) < 13;
}

bool sfnt(Bytes b, std::string_view tag) {
  if (!at(b, 0, tag) || b.size() < 12) return false;
  // The 16-bit table count at offset 4 must lie between 1 and 64.
  const std::uint32_t tables = be16(b, 4);
  return tables >= 1 && tables <= 64;
}

// --- Text --------------------------------------------------------------------------------------

bool is_html_space(std::uint8_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

Bytes skip_space(Bytes b) {
  std::size_t i = 0;
  while (i < b.size() && is_html_space(b[i])) ++i;
  return b.subspan(i);
}

// The HTML signatures of the WHATWG MIME Sniffing standard: after leading white space, one of
// these (letters compared without case), then a space or ">".
bool html(Bytes b) {
  static constexpr std::array<std::string_view, 17> kPatterns = {"<!DOCTYPE HTML",
                                                                 "<HTML",
                                                                 "<HEAD",
                                                                 "<SCRIPT",
                                                                 "<IFRAME",
                                                                 "<H1",
                                                                 "<DIV",
                                                                 "<FONT",
                                                                 "<TABLE",
                                                                 "<A",
                                                                 "<STYLE",
                                                                 "<TITLE",
                                                                 "<B",
                                                                 "<BODY",
                                                                 "<BR",
                                                                 "<P",
                                                                 "<!--"};
  // Leading white space is skipped, so "  <p>" matches "<P" followed by ">".
  const Bytes text = skip_space(b);
  return std::ranges::any_of(kPatterns, [&](std::string_view pattern) {
    // The pattern needs one more byte after it, so text that ends right after "<html" does not
    // match.
    if (text.size() <= pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      std::uint8_t c = text[i];
      if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
      if (c != static_cast<std::uint8_t>(pattern[i])) return false;
    }
    // "<BODY>" fails "<B" because "O" follows it, but it passes "<BODY". Each pattern is tried on
    // its own.
    return text[pattern.size()] == ' ' || text[pattern.size()] == '>';
  });
}

bool xml(Bytes b) {
  return at(skip_space(b), 0, "<?xml"sv);
}

// "#!" and an interpreter's absolute path, optionally after spaces.
bool shell_script(Bytes b) {
  // "#! /bin/sh" passes; "#!sh" does not.
  if (!at(b, 0, "#!"sv)) return false;
  std::size_t i = 2;
  while (i < b.size() && b[i] == ' ') ++i;
  return i < b.size() && b[i] == '/';
}

// --- The ordered signature list ----------------------------------------------------------------

struct Signature {
  std::string_view type;
  // A plain function pointer, so the captureless lambdas in the table convert to it and the table
  // can be constexpr.
  bool (*matches)(Bytes);
};

// The first match wins, so order matters. CR2 precedes TIFF because both begin "II*\0", and the
// Debian package precedes the plain archive whose magic it starts with. The ZIP-based formats
// precede application/zip, and the specific Ogg codecs precede application/ogg. The text checks
// come last, so binary data that happens to begin with "<" or "#!" is typed by its signature
// first.
constexpr Signature kSignatures[] = {
    // Executables and byte code.
    {"application/wasm", [](Bytes b) { return at(b, 0, "\0asm\x01\0\0\0"sv); }},
    {"application/x-object", [](Bytes b) { return elf_type(b) == 1; }},
    {"application/x-executable", [](Bytes b) { return elf_type(b) == 2; }},
    {"application/x-sharedlib", [](Bytes b) { return elf_type(b) == 3; }},
    {"application/x-coredump", [](Bytes b) { return elf_type(b) == 4; }},
    {"application/vnd.microsoft.portable-executable",
     [](Bytes b) {
       // The 32-bit value at 0x3C gives the offset where "PE\0\0" must stand; at() rejects offsets
       // past the end.
       return at(b, 0, "MZ"sv) && b.size() >= 64 && at(b, le32(b, 0x3C), "PE\0\0"sv);
     }},
    {"application/x-mach-binary",
     [](Bytes b) {
       // Shares its magic with java-vm, and the two are told apart by numbers. Bytes 4-7 of 00 00
       // 00 02 give 2, which is under 45, so this test passes. Bytes 00 00 00 34 give 52, so it
       // fails, and the next entry reads 52 at offset 6, which is at least 45.
       return at(b, 0, "\xFE\xED\xFA\xCE"sv) || at(b, 0, "\xFE\xED\xFA\xCF"sv) ||
              at(b, 0, "\xCE\xFA\xED\xFE"sv) || at(b, 0, "\xCF\xFA\xED\xFE"sv) ||
              // A universal binary: the same magic as a class file, with a small count of parts.
              (at(b, 0, "\xCA\xFE\xBA\xBE"sv) && b.size() >= 8 && be32(b, 4) >= 1 &&
               be32(b, 4) < 45);
     }},
    {"application/java-vm",
     [](Bytes b) { return at(b, 0, "\xCA\xFE\xBA\xBE"sv) && b.size() >= 8 && be16(b, 6) >= 45; }},
    {"application/vnd.android.dex",
     [](Bytes b) {
       // Needs ASCII digits at bytes 4-6 and a zero byte at 7.
       return at(b, 0, "dex\n"sv) && b.size() >= 8 && digit(b[4]) && digit(b[5]) && digit(b[6]) &&
              b[7] == 0;
     }},

    // Images.
    {"image/jpeg", [](Bytes b) { return at(b, 0, "\xFF\xD8\xFF"sv); }},
    {"image/png", [](Bytes b) { return at(b, 0, "\x89PNG\r\n\x1A\n"sv); }},
    {"image/gif", [](Bytes b) { return at(b, 0, "GIF87a"sv) || at(b, 0, "GIF89a"sv); }},
    {"image/webp", [](Bytes b) { return riff(b, "WEBP"sv); }},
    {"image/x-canon-cr2", [](Bytes b) { return at(b, 0, "II*\0"sv) && at(b, 8, "CR"sv); }},
    {"image/tiff", [](Bytes b) { return at(b, 0, "II*\0"sv) || at(b, 0, "MM\0*"sv); }},
    {"image/bmp", [](Bytes b) { return at(b, 0, "BM"sv) && b.size() >= 14 && le32(b, 6) == 0; }},
    {"image/vnd.microsoft.icon",
     [](Bytes b) {
       return at(b, 0, "\0\0\x01\0"sv) && b.size() >= 22 && le16(b, 4) >= 1 && b[9] == 0;
     }},
    {"image/x-icns", [](Bytes b) { return at(b, 0, "icns"sv) && b.size() >= 8; }},
    {"image/vnd.adobe.photoshop",
     [](Bytes b) {
       return at(b, 0, "8BPS"sv) && b.size() >= 6 && (be16(b, 4) == 1 || be16(b, 4) == 2);
     }},
    {"image/jxl",
     [](Bytes b) { return at(b, 0, "\xFF\x0A"sv) || at(b, 0, "\0\0\0\x0CJXL \r\n\x87\n"sv); }},
    {"image/jp2", [](Bytes b) { return at(b, 0, "\0\0\0\x0CjP  \r\n\x87\n"sv); }},
    {"image/avif", [](Bytes b) { return brand_in(b, {"avif"sv, "avis"sv}); }},
    {"image/heic",
     [](Bytes b) {
       return brand_in(b, {"heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv, "hevx"sv});
     }},
    {"image/heif", [](Bytes b) { return brand_in(b, {"mif1"sv, "msf1"sv}); }},
    {"image/x-canon-cr3", [](Bytes b) { return brand_in(b, {"crx "sv}); }},
    {"image/vnd.ms-photo", [](Bytes b) { return at(b, 0, "II\xBC\x01"sv); }},
    {"image/vnd.djvu",
     [](Bytes b) {
       return at(b, 0, "AT&TFORM"sv) && (at(b, 12, "DJVU"sv) || at(b, 12, "DJVM"sv));
     }},
    {"image/x-exr", [](Bytes b) { return at(b, 0, "\x76\x2F\x31\x01"sv); }},

    // Audio.
    {"audio/midi", [](Bytes b) { return at(b, 0, "MThd\0\0\0\x06"sv); }},
    {"audio/mpeg", [](Bytes b) { return at(b, 0, "ID3"sv) || mpeg_audio_frame(b); }},
    {"audio/aac", [](Bytes b) { return adts_frame(b); }},
    {"audio/flac", [](Bytes b) { return at(b, 0, "fLaC"sv); }},
    {"audio/opus", [](Bytes b) { return ogg_codec(b, "OpusHead"sv); }},
    {"audio/ogg",
     [](Bytes b) {
       // Opus has its own earlier entry; an Ogg stream with any other first packet falls through
       // to application/ogg.
       return ogg_codec(b, "\x01vorbis"sv) || ogg_codec(b, "Speex   "sv) ||
              ogg_codec(b,
                        "\x7F"
                        "FLAC"sv);
     }},
    {"video/ogg", [](Bytes b) { return ogg_codec(b, "\x80theora"sv); }},
    {"application/ogg", [](Bytes b) { return at(b, 0, "OggS\0"sv); }},
    {"audio/wav", [](Bytes b) { return riff(b, "WAVE"sv); }},
    {"audio/aiff",
     [](Bytes b) { return at(b, 0, "FORM"sv) && (at(b, 8, "AIFF"sv) || at(b, 8, "AIFC"sv)); }},
    {"audio/amr-wb", [](Bytes b) { return at(b, 0, "#!AMR-WB\n"sv); }},
    {"audio/amr", [](Bytes b) { return at(b, 0, "#!AMR\n"sv); }},
    {"audio/mp4", [](Bytes b) { return brand_in(b, {"M4A "sv, "M4B "sv, "M4P "sv}); }},
    {"audio/x-wavpack",
     [](Bytes b) {
       return at(b, 0, "wvpk"sv) && b.size() >= 10 && le16(b, 8) >= 0x402 && le16(b, 8) <= 0x410;
     }},
    {"audio/x-dsf", [](Bytes b) { return at(b, 0, "DSD \x1C\0\0\0\0\0\0\0"sv); }},
    {"audio/basic",
     [](Bytes b) { return at(b, 0, ".snd"sv) && b.size() >= 8 && be32(b, 4) >= 24; }},

    // Video.
    {"video/webm", [](Bytes b) { return ebml_doctype(b, "webm"sv); }},
    {"video/x-matroska", [](Bytes b) { return ebml_doctype(b, "matroska"sv); }},
    {"video/x-msvideo", [](Bytes b) { return riff(b, "AVI "sv); }},
    {"video/mpeg",
     [](Bytes b) { return at(b, 0, "\0\0\x01\xBA"sv) || at(b, 0, "\0\0\x01\xB3"sv); }},
    {"video/mp2t",
     [](Bytes b) {
       // Three packets of 188 bytes, each opening with the sync byte.
       return b.size() > 376 && b[0] == 0x47 && b[188] == 0x47 && b[376] == 0x47;
     }},
    {"video/x-flv", [](Bytes b) { return at(b, 0, "FLV\x01"sv); }},
    {"video/x-ms-asf",
     [](Bytes b) {
       return at(b, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv);
     }},
    {"video/quicktime", [](Bytes b) { return brand_in(b, {"qt  "sv}) || at(b, 4, "moov"sv); }},
    {"video/3gpp", [](Bytes b) { return ftyp_brand(b).starts_with("3gp"); }},
    {"video/3gpp2", [](Bytes b) { return ftyp_brand(b).starts_with("3g2"); }},
    {"video/x-m4v", [](Bytes b) { return brand_in(b, {"M4V "sv, "M4VH"sv, "M4VP"sv}); }},
    {"video/mp4",
     [](Bytes b) {
       return brand_in(b, {"isom"sv, "iso2"sv, "iso3"sv, "iso4"sv, "iso5"sv, "iso6"sv, "mp41"sv,
                           "mp42"sv, "avc1"sv, "dash"sv, "mmp4"sv, "MSNV"sv, "F4V "sv, "F4P "sv});
     }},

    // Archives and packages (formats built on ZIP before ZIP itself).
    {"application/epub+zip", [](Bytes b) { return zip_mimetype(b, "application/epub+zip"sv); }},
    {"application/vnd.oasis.opendocument.text",
     [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.text"sv); }},
    {"application/vnd.oasis.opendocument.spreadsheet",
     [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.spreadsheet"sv); }},
    {"application/vnd.oasis.opendocument.presentation",
     [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.presentation"sv); }},
    {"application/vnd.oasis.opendocument.graphics",
     [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.graphics"sv); }},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     [](Bytes b) { return zip(b) && zip_entry_prefix(b, "word/"sv); }},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     [](Bytes b) { return zip(b) && zip_entry_prefix(b, "xl/"sv); }},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     [](Bytes b) { return zip(b) && zip_entry_prefix(b, "ppt/"sv); }},
    {"application/vnd.android.package-archive",
     [](Bytes b) {
       // The manifest must be among the first 32 local entries, and before any entry whose sizes
       // follow its data.
       return zip(b) &&
              zip_has_entry(b, [](std::string_view n) { return n == "AndroidManifest.xml"; });
     }},
    {"application/java-archive",
     [](Bytes b) {
       return zip(b) &&
              zip_has_entry(b, [](std::string_view n) { return n == "META-INF/MANIFEST.MF"; });
     }},
    {"application/zip",
     [](Bytes b) { return zip(b) || at(b, 0, "PK\x05\x06"sv) || at(b, 0, "PK\x07\x08"sv); }},
    {"application/x-tar", [](Bytes b) { return at(b, 257, "ustar"sv); }},
    {"application/gzip", [](Bytes b) { return at(b, 0, "\x1F\x8B\x08"sv); }},
    {"application/x-bzip2",
     [](Bytes b) {
       // Needs a digit 1-9 at byte 3 and one of two six-byte markers at offset 4.
       return at(b, 0, "BZh"sv) && b.size() >= 10 && b[3] >= '1' && b[3] <= '9' &&
              (at(b, 4, "1AY&SY"sv) || at(b, 4, "\x17rE8P\x90"sv));
     }},
    {"application/x-xz",
     [](Bytes b) {
       return at(b, 0,
                 "\xFD"
                 "7zXZ\0"sv);
     }},
    {"application/x-7z-compressed", [](Bytes b) { return at(b, 0, "7z\xBC\xAF\x27\x1C"sv); }},
    {"application/vnd.rar",
     [](Bytes b) { return at(b, 0, "Rar!\x1A\x07\0"sv) || at(b, 0, "Rar!\x1A\x07\x01\0"sv); }},
    {"application/zstd", [](Bytes b) { return at(b, 0, "\x28\xB5\x2F\xFD"sv); }},
    {"application/x-lz4", [](Bytes b) { return at(b, 0, "\x04\x22\x4D\x18"sv); }},
    {"application/x-lzip", [](Bytes b) { return at(b, 0, "LZIP\x01"sv) || at(b, 0, "LZIP\0"sv); }},
    {"application/x-compress", [](Bytes b) { return at(b, 0, "\x1F\x9D"sv); }},
    {"application/vnd.debian.binary-package",
     [](Bytes b) { return at(b, 0, "!<arch>\ndebian-binary"sv); }},
    {"application/x-archive", [](Bytes b) { return at(b, 0, "!<arch>\n"sv); }},
    {"application/x-rpm", [](Bytes b) { return at(b, 0, "\xED\xAB\xEE\xDB"sv); }},
    {"application/vnd.ms-cab-compressed", [](Bytes b) { return at(b, 0, "MSCF\0\0\0\0"sv); }},
    {"application/x-iso9660-image", [](Bytes b) { return at(b, 0x8001, "CD001"sv); }},
    {"application/vnd.sqlite3", [](Bytes b) { return at(b, 0, "SQLite format 3\0"sv); }},

    // Documents.
    {"application/pdf", [](Bytes b) { return at(b, 0, "%PDF-"sv); }},
    {"application/postscript", [](Bytes b) { return at(b, 0, "%!PS"sv); }},
    {"application/rtf", [](Bytes b) { return at(b, 0, "{\\rtf"sv); }},
    {"application/x-ole-storage",
     [](Bytes b) { return at(b, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv); }},
    {"application/x-mobipocket-ebook", [](Bytes b) { return at(b, 60, "BOOKMOBI"sv); }},
    {"application/vnd.ms-htmlhelp", [](Bytes b) { return at(b, 0, "ITSF\x03\0\0\0"sv); }},

    // Fonts.
    {"font/woff", [](Bytes b) { return at(b, 0, "wOFF"sv); }},
    {"font/woff2", [](Bytes b) { return at(b, 0, "wOF2"sv); }},
    {"font/ttf", [](Bytes b) { return sfnt(b, "\0\x01\0\0"sv) || sfnt(b, "true"sv); }},
    {"font/otf", [](Bytes b) { return sfnt(b, "OTTO"sv); }},
    {"font/collection",
     [](Bytes b) {
       return at(b, 0, "ttcf"sv) && (at(b, 4, "\0\x01\0\0"sv) || at(b, 4, "\0\x02\0\0"sv));
     }},
    {"application/vnd.ms-fontobject",
     [](Bytes b) {
       if (b.size() < 36 || !at(b, 34, "LP"sv)) return false;
       const std::uint32_t version = le32(b, 8);
       return version == 0x00010000 || version == 0x00020001 || version == 0x00020002;
     }},

    // Text, last.
    {"text/html", html},
    {"text/xml", xml},
    {"text/x-shellscript", shell_script},
};

// Types that follow from the extension alone: the program's own kinds of file.
constexpr std::pair<std::string_view, std::string_view> kExtensionTypes[] = {
    {"css", "text/css"},          {"less", "text/css"},
    {"sass", "text/css"},         {"styl", "text/css"},
    {"csv", "text/csv"},          {"html", "text/html"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},
    {"json", "application/json"}, {"jsonld", "application/ld+json"},
    {"svg", "image/svg+xml"},     {"txt", "text/plain"},
};

// Types for bytes without a telling signature.
constexpr std::pair<std::string_view, std::string_view> kFallbackTypes[] = {
    {"bin", "application/octet-stream"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
};

}  // namespace

// The returned view refers to the constant table, so it stays valid for the life of the program.
// When no signature matches, the result is empty.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
  for (const auto& signature : kSignatures) {
    if (signature.matches(bytes)) return signature.type;
  }
  return std::nullopt;
}

std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path) {
  // "/app.min.js" gives the extension "js"; a path without any dot has no extension.
  const auto dot = path.rfind('.');
  const bool has_extension = dot != std::string_view::npos;
  const std::string_view extension = has_extension ? path.substr(dot + 1) : std::string_view();

  // A listed extension decides without looking at the bytes, so "/app.js" is text/javascript
  // whatever it holds.
  if (has_extension) {
    for (const auto& [ext, type] : kExtensionTypes) {
      if (extension == ext) return type;
    }
  }
  // A plain-text verdict says no more than the extension does.
  if (const auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain") {
    return *sniffed;
  }
  // Unrecognised bytes with no extension, such as "/README", are typed as an octet stream.
  if (!has_extension) return "application/octet-stream";
  for (const auto& [ext, type] : kFallbackTypes) {
    if (extension == ext) return type;
  }
  // The fallbacks are tried first, so "/clip.mp4" whose brand is not listed still gets video/mp4.
  // Any other extension with unrecognised bytes, such as "/page.php", ends as text/html.
  return "text/html";
}

}  // namespace quarle::web
