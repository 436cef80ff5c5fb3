/*
 * Checks how a content type is chosen from a path and the first bytes of a file. The helpers build
 * byte strings with embedded zeros and real container headers. TypeCase rows run content_type_for
 * and show three rules: some extensions win over any signature, a found signature wins over the
 * remaining extensions, and without a signature the extension, or else application/octet-stream,
 * decides. SniffCase rows run sniff_content_type alone on formats that share magic bytes or a
 * container.
 */
#include "web/content_type.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quarle::web {
namespace {

using namespace std::string_literals;

// Both functions under test take raw bytes; embedded zeros survive because the string's length,
// not a terminator, bounds the copy.
std::vector<std::uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// `head` followed by zero bytes up to `size`.
std::string padded(std::string head, std::size_t size) {
  // Never shortens: padded("BM", 14) is "BM" plus 12 zero bytes, while a head longer than size
  // comes back unchanged.
  head.resize(std::max(size, head.size()), '\0');
  return head;
}

// A stored ZIP entry (local file header, name, data).
std::string zip_entry(const std::string& name, const std::string& data) {
  // Little-endian writers: le16(0x1234) gives the bytes 0x34 then 0x12, and le32 puts the low half
  // first.
  auto le16 = [](std::size_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  auto le32 = [&](std::size_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  // Fields in ZIP local header order: version 20, no flags, method 0 (stored), zero time and date,
  // zero CRC, the compressed and uncompressed sizes (both the data length, since nothing is
  // compressed), the name length and an empty extra field.
  return "PK\x03\x04"s + le16(20) + le16(0) + le16(0) + le32(0) + le32(0) + le32(data.size()) +
         le32(data.size()) + le16(name.size()) + le16(0) + name + data;
}

// An ISO base media file type box: the big-endian size 0x18 is 24, which is 4 size bytes, "ftyp",
// a 4-byte brand and 12 zero bytes, so the brand must be exactly four characters, as in "qt  ".
std::string ftyp(const std::string& brand) {
  return "\0\0\0\x18"
         "ftyp"s +
         brand + padded("", 12);
}

std::string ogg(const std::string& packet) {
  // An Ogg page: 26 header bytes starting with "OggS", then a segment count of one and that
  // segment's length byte, so the packet starts at offset 28.
  return padded("OggS", 26) + "\x01\x1E"s + packet;
}

// One content_type_for row: the file bytes, the path and the expected type.
struct TypeCase {
  std::string bytes;
  std::string path;
  std::string type;
};

// gtest prints parameters through this overload; only the first 24 bytes are shown because rows
// such as kPng carry binary heads.
void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << "path \"" << c.path << "\", bytes \"" << c.bytes.substr(0, 24) << "\"";
}

class ContentType : public testing::TestWithParam<TypeCase> {};

// This single test body runs every row of the three suites below, each suite named after the rule
// that decides.
TEST_P(ContentType, FollowsExtensionThenSignatureThenExtension) {
  EXPECT_EQ(content_type_for(bytes(GetParam().bytes), GetParam().path), GetParam().type);
}

// The s suffix makes a std::string of the whole literal; without it the zero bytes would end the
// string after its first eight bytes.
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s;

// These extensions decide whatever the bytes hold: kPng under a.html is still text/html and
// "<html>" under a.txt is still text/plain.
INSTANTIATE_TEST_SUITE_P(
    ByExtension, ContentType,
    testing::Values(
        TypeCase{"<html>", "a.css", "text/css"}, TypeCase{kPng, "a.less", "text/css"},
        TypeCase{"", "a.sass", "text/css"}, TypeCase{"", "a.styl", "text/css"},
        TypeCase{"", "a.csv", "text/csv"}, TypeCase{kPng, "a.html", "text/html"},
        TypeCase{"", "dir/a.js", "text/javascript"}, TypeCase{"", "a.mjs", "text/javascript"},
        TypeCase{"", "a.json", "application/json"}, TypeCase{"", "a.jsonld", "application/ld+json"},
        TypeCase{kPng, "a.svg", "image/svg+xml"}, TypeCase{"<html>", "a.txt", "text/plain"}));

// Here the bytes override the path: a PDF head under a.rtf is application/pdf. Leading spaces,
// tabs, CR, LF and form feeds are skipped before markup, and tag names match in any letter case.
INSTANTIATE_TEST_SUITE_P(
    BySignature, ContentType,
    testing::Values(TypeCase{kPng, "a.bin", "image/png"}, TypeCase{kPng, "image", "image/png"},
                    TypeCase{"%PDF-1.7\n", "a.rtf", "application/pdf"},
                    TypeCase{"<!DOCTYPE html>\n<html>", "", "text/html"},
                    TypeCase{" \t\r\n\f<!doctype HTML>", "a.png", "text/html"},
                    TypeCase{"<HtMl lang=en>", "route", "text/html"},
                    TypeCase{"\n<p>text</p>", "a.bin", "text/html"},
                    TypeCase{"<!-- note -->", "x", "text/html"}, TypeCase{"<br>", "x", "text/html"},
                    TypeCase{"<A href=x>", "x", "text/html"},
                    TypeCase{"<h1>Title", "x", "text/html"},
                    TypeCase{"<?xml version=\"1.0\"?><r/>", "x", "text/xml"},
                    TypeCase{"  <?xml version=\"1.0\"?>", "x", "text/xml"},
                    TypeCase{"#!/bin/sh\necho", "x", "text/x-shellscript"},
                    TypeCase{"#! /usr/bin/env bash\n", "x", "text/x-shellscript"},
                    // Binary signatures are tried before the text ones.
                    TypeCase{"#!AMR\n\x3C", "x", "audio/amr"}));

// No signature (or a near miss of one): the extension decides.
INSTANTIATE_TEST_SUITE_P(
    Fallback, ContentType,
    testing::Values(TypeCase{"plain text", "a.bin", "application/octet-stream"},
                    TypeCase{"plain text", "a.ico", "image/vnd.microsoft.icon"},
                    TypeCase{"plain text", "a.mp4", "video/mp4"},
                    TypeCase{"plain text", "a.rtf", "application/rtf"},
                    TypeCase{"plain text", "a.png", "text/html"},
                    TypeCase{"plain text", "dir.d/file", "text/html"},
                    TypeCase{"plain text", "file", "application/octet-stream"},
                    TypeCase{"", "file", "application/octet-stream"},
                    TypeCase{"<html", "file", "application/octet-stream"},
                    TypeCase{"<bx>", "file", "application/octet-stream"},
                    TypeCase{"<htmlx>", "file", "application/octet-stream"},
                    TypeCase{"x<html>", "file", "application/octet-stream"},
                    TypeCase{"\xEF\xBB\xBF<html>", "file", "application/octet-stream"},
                    TypeCase{"#!bash", "file", "application/octet-stream"}));

struct SniffCase {
  std::string bytes;
  std::string type;  // empty: no signature
};

// Only the type is printed, since most SniffCase bytes are binary.
void PrintTo(const SniffCase& c, std::ostream* os) {
  *os << "type \"" << c.type << "\"";
}

class Sniff : public testing::TestWithParam<SniffCase> {};

// A row with an empty type expects nothing to be found: value_or maps an empty optional to the
// empty string.
TEST_P(Sniff, TellsLookAlikeFormatsApart) {
  const auto type = sniff_content_type(bytes(GetParam().bytes));
  EXPECT_EQ(type.value_or(""), GetParam().type);
}

// Worked offsets: padded("MZ", 0x3C) puts the four-byte value 0x40 at offset 60 and "PE" at 64,
// that is 0x40, while "MZ" alone yields nothing. The ELF rows share the 16-byte identification and
// differ only in the two bytes after it. The ZIP rows are told apart by entry names and the
// mimetype entry's data, and "word/" inside file data is not enough. "ustar" sits at offset 257.
// In the font-object row, "LP" at offset 34 counts only with the four bytes at offset 8 (8 + 4 +
// 22 = 34).
INSTANTIATE_TEST_SUITE_P(
    All, Sniff,
    testing::Values(
        SniffCase{"\0asm\x01\0\0\0"s, "application/wasm"},
        SniffCase{padded("\x7F"
                         "ELF\x02\x01\x01\0"s,
                         16) +
                      "\x02\0"s,
                  "application/x-executable"},
        SniffCase{padded("\x7F"
                         "ELF\x02\x01\x01\0"s,
                         16) +
                      "\x03\0"s,
                  "application/x-sharedlib"},
        SniffCase{padded("\x7F"
                         "ELF\x01\x02\x01\0"s,
                         16) +
                      "\0\x01"s,
                  "application/x-object"},
        SniffCase{padded("MZ", 0x3C) + "\x40\0\0\0PE\0\0"s,
                  "application/vnd.microsoft.portable-executable"},
        SniffCase{padded("MZ", 0x50), ""},
        SniffCase{"\xCA\xFE\xBA\xBE\0\0\0\x02"s, "application/x-mach-binary"},
        SniffCase{"\xCA\xFE\xBA\xBE\0\0\0\x41"s, "application/java-vm"},
        SniffCase{"\xFF\xD8\xFF\xE0"s, "image/jpeg"}, SniffCase{"GIF89a", "image/gif"},
        SniffCase{"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
        SniffCase{"RIFF\0\0\0\0WAVEfmt "s, "audio/wav"},
        SniffCase{"RIFF\0\0\0\0AVI LIST"s, "video/x-msvideo"},
        SniffCase{"II*\0\x10\0\0\0CR\x02\0"s, "image/x-canon-cr2"},
        SniffCase{"II*\0\x08\0\0\0"s, "image/tiff"}, SniffCase{padded("BM", 14), "image/bmp"},
        SniffCase{"BMW cars, mostly blue", ""},
        SniffCase{padded("\0\0\x01\0\x01\0\x10\x10"s, 22), "image/vnd.microsoft.icon"},
        SniffCase{ftyp("avif"), "image/avif"}, SniffCase{ftyp("heic"), "image/heic"},
        SniffCase{ftyp("isom"), "video/mp4"}, SniffCase{ftyp("qt  "), "video/quicktime"},
        SniffCase{ftyp("M4A "), "audio/mp4"}, SniffCase{ftyp("3gp5"), "video/3gpp"},
        SniffCase{ftyp("zzzz"), ""}, SniffCase{"ID3\x04\0"s, "audio/mpeg"},
        SniffCase{"\xFF\xFB\x90\x64"s, "audio/mpeg"},
        SniffCase{"\xFF\xF1\x50\x80\x02\x1F\xFC"s, "audio/aac"}, SniffCase{"\xFF\xFF\xFF\xFF"s, ""},
        SniffCase{ogg("OpusHead"), "audio/opus"}, SniffCase{ogg("\x01vorbis"), "audio/ogg"},
        SniffCase{ogg("\x80theora"), "video/ogg"}, SniffCase{ogg("unknown!"), "application/ogg"},
        SniffCase{"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
        SniffCase{"\x1A\x45\xDF\xA3\xA3\x42\x82\x88matroska"s, "video/x-matroska"},
        SniffCase{zip_entry("mimetype", "application/epub+zip"), "application/epub+zip"},
        SniffCase{zip_entry("mimetype", "application/vnd.oasis.opendocument.text"),
                  "application/vnd.oasis.opendocument.text"},
        SniffCase{zip_entry("[Content_Types].xml", "<x/>") + zip_entry("word/document.xml", "<d/>"),
                  "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        SniffCase{zip_entry("META-INF/MANIFEST.MF", "M") + zip_entry("AndroidManifest.xml", "A"),
                  "application/vnd.android.package-archive"},
        SniffCase{zip_entry("META-INF/MANIFEST.MF", "M"), "application/java-archive"},
        SniffCase{zip_entry("notes.txt", "word/"), "application/zip"},
        SniffCase{padded("notes.txt", 257) + "ustar\0"
                                             "00"s,
                  "application/x-tar"},
        SniffCase{"\x1F\x8B\x08\0"s, "application/gzip"},
        SniffCase{"BZh91AY&SY", "application/x-bzip2"}, SniffCase{"BZh9 not bzip2", ""},
        SniffCase{"\xFD"
                  "7zXZ\0\0"s,
                  "application/x-xz"},
        SniffCase{"\x28\xB5\x2F\xFD"s, "application/zstd"},
        SniffCase{"!<arch>\ndebian-binary   "s, "application/vnd.debian.binary-package"},
        SniffCase{"!<arch>\nlibx.o/        "s, "application/x-archive"},
        SniffCase{"%PDF-1.4", "application/pdf"}, SniffCase{"{\\rtf1\\ansi", "application/rtf"},
        SniffCase{"wOF2\0\x01\0\0"s, "font/woff2"},
        SniffCase{"\0\x01\0\0\0\x0E\0\x80\0\x03\0\x60"s, "font/ttf"},
        SniffCase{"\0\x01\0\0\0\0\0\0\0\0\0\0"s, ""},
        SniffCase{"OTTO\0\x0B\0\x80\0\x03\0\x30"s, "font/otf"},
        SniffCase{padded("", 34) + "LP", ""},
        SniffCase{padded("", 8) + "\0\0\x01\0"s + padded("", 22) + "LP",
                  "application/vnd.ms-fontobject"},
        SniffCase{"SQLite format 3\0"s, "application/vnd.sqlite3"}, SniffCase{"hello world", ""}));

}  // namespace
}  // namespace quarle::web
