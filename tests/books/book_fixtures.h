// Books made by the tests: zip archives (stored entries, written here byte
// by byte so that the tests can damage them at will), a small EPUB, an HTML
// page, the EPUB damaged and encrypted. The browser's tests take them from
// kw_test_books (tests/web/write_books.cpp).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kw::testing {

// One member of an archive for MakeZip, which copies the name unchanged into both of the member's
// headers and works out sizes and checksum itself.
struct ZipEntry {
  std::string name;
  std::string data;
  bool encrypted = false;  // sets the entry's encryption flag (the data stays plain)
};

// Appends the low 16 bits of `v`, low byte first, as zip wants them whatever the host's byte
// order: 0x1234 becomes 34 12. Higher bits are dropped without notice.
inline void Put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so the whole value is little-endian: 0x04034b50 comes out as 50 4B 03 04, the
// "PK" mark at the start of a zip entry.
inline void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// `data` deflated without a zlib header, as zip archives hold it.
inline std::string RawDeflate(const std::string& data) {
  z_stream z{};
  // The negative window size asks zlib for raw deflate: a 32 KB window with no header and no
  // trailing checksum. With a positive 15 the zlib wrapper would be inside the entry and a zip
  // reader would fail on it.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after deflateInit2 because it depends on those settings. A buffer of
  // that size lets the single Z_FINISH call below complete, so no output loop is needed.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer from the worst-case bound to the bytes really written; the entry's packed size
  // is taken from this length.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A zip archive of `entries`, each stored uncompressed (or deflated).
inline std::string MakeZip(const std::vector<ZipEntry>& entries, bool deflated = false) {
  // `zip` receives the local headers and data while `central` gathers the matching directory
  // records. The directory goes after the last entry, so it can only be appended once the loop is
  // done.
  std::string zip, central;
  for (const ZipEntry& e : entries) {
    // The checksum covers the unpacked data, also when the entry is deflated, since readers check
    // it after inflating.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    // Must be taken before the local header is appended: the directory record points at the
    // header's first byte, which is 0 for the first entry.
    uint32_t offset = static_cast<uint32_t>(zip.size());
    // Bit 0 of the flags marks an entry as encrypted. It is written to both headers so that they
    // agree.
    uint16_t flags = e.encrypted ? 1 : 0;
    uint16_t method = deflated ? 8 : 0;
    std::string packed = deflated ? RawDeflate(e.data) : e.data;
    // Local header. The order and width of these fields are fixed by the zip format; name and data
    // follow directly, found by the lengths given here.
    Put32(&zip, 0x04034b50);
    Put16(&zip, 20);
    Put16(&zip, flags);
    Put16(&zip, method);
    Put32(&zip, 0);  // time, date
    Put32(&zip, crc);
    Put32(&zip, static_cast<uint32_t>(packed.size()));
    Put32(&zip, static_cast<uint32_t>(e.data.size()));
    Put16(&zip, static_cast<uint32_t>(e.name.size()));
    // No extra field, so the data begins right after the name.
    Put16(&zip, 0);
    zip += e.name + packed;
    // Directory record for the same entry. It repeats the local header's values and adds a second
    // version field in front, then comment length, disk number, attributes and the offset.
    Put32(&central, 0x02014b50);
    Put16(&central, 20);
    Put16(&central, 20);
    Put16(&central, flags);
    Put16(&central, method);
    Put32(&central, 0);
    Put32(&central, crc);
    Put32(&central, static_cast<uint32_t>(packed.size()));
    Put32(&central, static_cast<uint32_t>(e.data.size()));
    Put16(&central, static_cast<uint32_t>(e.name.size()));
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put32(&central, 0);
    Put32(&central, offset);
    central += e.name;
  }
  // Taken before the directory is appended, since the end record has to say where the directory
  // starts.
  uint32_t central_at = static_cast<uint32_t>(zip.size());
  zip += central;
  // End record, which readers look for from the back of the file. With no entries it is the whole
  // archive, 22 bytes long.
  Put32(&zip, 0x06054b50);
  Put16(&zip, 0);
  Put16(&zip, 0);
  // The number of entries on this disk, then in total; they are equal because the archive is a
  // single piece.
  Put16(&zip, static_cast<uint32_t>(entries.size()));
  Put16(&zip, static_cast<uint32_t>(entries.size()));
  Put32(&zip, static_cast<uint32_t>(central.size()));
  Put32(&zip, central_at);
  Put16(&zip, 0);
  return zip;
}

// Its full-path has to match the package's entry name in BookEntries, or the book has no package
// to open.
inline const char* kContainerXml =
    "<?xml version=\"1.0\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles>\n</container>\n";

// The manifest lists chapter 2 before chapter 1 and the spine puts them right, so a reader that
// follows the manifest gets the wrong order. The href with %20 must be decoded to find the entry
// "chapter 2.xhtml". The notes are linear="no", and their text does not appear in kBookDosText.
inline const char* kPackageOpf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">\n"
    "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "    <dc:identifier id=\"id\">urn:uuid:1234</dc:identifier>\n"
    "    <dc:title>Caf\xC3\xA9 Stories</dc:title>\n"
    "    <dc:creator>Zo\xC3\xAB \xC3\x89mile</dc:creator>\n"
    "  </metadata>\n"
    "  <manifest>\n"
    "    <item id=\"c2\" href=\"text/chapter%202.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
    "    <item id=\"c1\" href=\"text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
    "    <item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n"
    "    <item id=\"pic\" href=\"cover.png\" media-type=\"image/png\"/>\n"
    "    <item id=\"notes\" href=\"text/notes.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
    "  </manifest>\n"
    "  <spine><itemref idref=\"pic\"/><itemref idref=\"c1\"/><itemref idref=\"c2\"/>"
    "<itemref idref=\"notes\" linear=\"no\"/></spine>\n"
    "</package>\n";

// Accents, curly quotes, a dash, an ellipsis, a line break, a self-closed
// script and title, a style, a picture.
inline const char* kChapter1 =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE html>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title/>"
    "<script src=\"x.js\" type=\"text/javascript\"/>"
    "<style>p { color: red; }</style></head>\n"
    "<body>\n<h1>Chapter One</h1>\n"
    "<p>\xE2\x80\x9C" "D\xC3\xA9j\xC3\xA0 vu,\xE2\x80\x9D she said \xE2\x80\x94 again\xE2\x80\xA6</p>\n"
    "<p>It   was\n   late.<br/>The caf\xC3\xA9 was <em>closed</em>.</p>\n"
    "<img src=\"../cover.png\" alt=\"A cover\"/>\n"
    "</body></html>\n";

// A list of each kind, a script with text, a heading of the second level.
inline const char* kChapter2 =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Two</title></head>\n"
    "<body><h2>Chapter Two</h2>\n"
    "<ul><li>Bread</li><li>Na\xC3\xAFve <b>cheese</b></li></ul>\n"
    "<script>document.write(\"no\");</script>\n"
    "<ol><li>First</li><li>Second</li></ol>\n"
    "<p>The end.</p></body></html>\n";

// The DOS text (CP437) of the book above.
inline const char* kBookDosText =
    "Caf\x82 Stories\r\n\r\n"
    "Zo\x89 \x90mile \r\n\r\n"
    "Chapter One \r\n\r\n"
    "\"D\x82j\x85 vu,\" she said -- again...\r\n\r\n"
    "It was late.\r\n\r\n"
    "The caf\x82 was closed. \r\n\r\n"
    "Chapter Two \r\n\r\n"
    "- Bread\r\n\r\n"
    "- Na\x8Bve cheese\r\n\r\n"
    "1. First\r\n\r\n"
    "2. Second\r\n\r\n"
    "The end.\r\n\r\n";

// The mimetype entry comes first, as EPUB asks. Hrefs in the package are relative to its own
// folder, hence the OEBPS/ prefix on the names here.
inline std::vector<ZipEntry> BookEntries() {
  return {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", kContainerXml},
      {"OEBPS/content.opf", kPackageOpf},
      {"OEBPS/style.css", "p { margin: 0 }"},
      {"OEBPS/cover.png", "\x89PNG not really"},
      {"OEBPS/text/ch1.xhtml", kChapter1},
      {"OEBPS/text/chapter 2.xhtml", kChapter2},
      {"OEBPS/text/notes.xhtml", "<html><body><p>Notes.</p></body></html>"},
  };
}

// Entries are stored, not deflated, so chapter text can be found in the archive's bytes;
// BrokenEpubs depends on that.
inline std::string MakeBookEpub() { return MakeZip(BookEntries()); }

// An HTML page in Windows-1252 with entities, its author in a meta element,
// a style and a script in its head, blocks, a table, preformatted lines and
// a noscript.
inline const char* kHtmlPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\">"
    "<meta name=\"author\" content=\"A. Writer\"><title>A  Page</title>"
    "<style>body{}</style><script>var x = \"<p>no</p>\";</script></head>\n"
    "<body><div><p>Caf\xE9 &amp; cr&egrave;me&nbsp;br\xFBl\xE9" "e \x93quoted\x94.</p>"
    "text in a div<blockquote>Quoted\nlines</blockquote>"
    "<table><tr><td>a</td><td>b</td></tr></table>"
    "<pre>line 1\nline  2</pre><noscript>Enable scripts</noscript></div></body></html>\n";

// Works on its own copy of the list. A name that matches no entry leaves the list whole, so a
// misspelt name would give an undamaged book.
inline std::vector<ZipEntry> Without(std::vector<ZipEntry> entries, const std::string& name) {
  std::erase_if(entries, [&](const ZipEntry& e) { return e.name == name; });
  return entries;
}

// The book damaged, encrypted or not an EPUB, by name.
struct BrokenEpub {
  // The key that BrokenEpubNamed compares with.
  const char* name;
  std::string bytes;
};
inline std::vector<BrokenEpub> BrokenEpubs() {
  std::string book = MakeBookEpub();
  std::string bad_crc = book;
  // Changes one letter of the stored heading in place. Sizes and offsets stay right and only the
  // CRC disagrees, so nothing but a checksum test can notice.
  bad_crc[bad_crc.find("Chapter One")] = 'c';
  std::vector<ZipEntry> locked = BookEntries();
  // Only chapter 1 gets the flag; the other entries stay readable.
  for (ZipEntry& e : locked) e.encrypted = e.name == "OEBPS/text/ch1.xhtml";
  std::vector<ZipEntry> drm = BookEntries();
  // Here the zip flags stay clear and the chapter's bytes stay plain: this file alone declares the
  // chapter encrypted.
  drm.push_back({"META-INF/encryption.xml",
                 "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                 "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                 "<enc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
                 "<enc:CipherData><enc:CipherReference URI=\"OEBPS/text/ch1.xhtml\"/></enc:CipherData>"
                 "</enc:EncryptedData></encryption>"});
  std::vector<ZipEntry> broken_opf = BookEntries();
  for (ZipEntry& e : broken_opf) {
    // The first 200 bytes end inside the metadata, before manifest and spine, with elements left
    // open. The archive is built afterwards, so its checksum matches the cut text.
    if (e.name == "OEBPS/content.opf") e.data = e.data.substr(0, 200);
  }
  return {
      {"TruncatedEpub", book.substr(0, book.size() / 2)},
      {"BadChecksum", bad_crc},
      {"EncryptedEntry", MakeZip(locked)},
      {"EncryptionXml", MakeZip(drm)},
      {"MissingChapter", MakeZip(Without(BookEntries(), "OEBPS/text/ch1.xhtml"))},
      {"MissingPackage", MakeZip(Without(BookEntries(), "OEBPS/content.opf"))},
      {"BrokenPackage", MakeZip(broken_opf)},
      {"ZipWithoutContainer", MakeZip({{"a.txt", "hello"}})},
  };
}

// The bytes of broken EPUB `name`.
inline std::string BrokenEpubNamed(const std::string& name) {
  for (const BrokenEpub& b : BrokenEpubs()) {
    if (b.name == name) return b.bytes;
  }
  // An unknown name gives an empty string, not an error.
  return {};
}

}  // namespace kw::testing
