// kw_test_books FOLDER: writes the tests' own books into FOLDER for the
// browser's tests (tests/web/books.test.mjs), which import them in the page
// and natively and compare: the EPUB of tests/books (stored, and deflated),
// its HTML page, the EPUB damaged and encrypted (broken-NAME.epub), hostile
// books (hostile-NAME), a page and an EPUB that go through the reading rules,
// texts in several encodings, and a text long enough to be split into parts.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "books/book_fixtures.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out.flush());
}

// `text` in UTF-16LE with its byte-order mark.
std::string Utf16Le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// A book of chapters, UTF-8, that passes the page table in the default set-up's
// fonts: about 430 KB, three parts.
std::string LongBook() {
  std::string text = "The Long Caf\xC3\xA9 Book\n\n";
  for (int chapter = 1; chapter <= 30; ++chapter) {
    text += "Chapter " + std::to_string(chapter) + "\n\n";
    for (int p = 0; p < 60; ++p) {
      text += "In the caf\xC3\xA9 of chapter " + std::to_string(chapter) + ", paragraph " + std::to_string(p) +
              ", the reader turned the page \xE2\x80\x94 \xE2\x80\x9Cone more,\xE2\x80\x9D she said, and the words "
              "went on across the little grey-green screen of the palmtop, line after line, until the night "
              "was over and the morning came.\n\n";
    }
  }
  return text;
}

// A page that goes through the reading rules: inline and unknown elements,
// lists with their numbers, a line break in a heading, table cells,
// preformatted lines, what is left out, entities, paragraphs left open, the
// author from a meta element.
const char* kRulesPage =
    "<!DOCTYPE html><html><head><title>Rules Page</title>"
    "<meta name=\"Author\" content=\" Ann  Other \"></head>\n<body><h1>Rules Page</h1>\n"
    "<p>One <b>bold</b>, <i>italic</i>, <custom-tag>custom</custom-tag> and <o:p>office</o:p> words.</p>\n"
    "<ol start=\"3\"><li>Three</li><li>Four<ul><li>Inner</li></ul></li><li>Five</li></ol>\n"
    "<ol start=\" -2x\"><li>minus two</li><li>minus one</li></ol>\n"
    "<h2>A<br>heading</h2>\n"
    "<table><tr><th>Name</th><td>Value</td></tr><tr><td>x</td><td> y </td></tr></table>\n"
    "<pre>  indented\n\ttabbed\r\nline</pre>\n"
    "<p>Before<script>no</script><style>no</style> after<img alt=\"no\"><svg><text>no</text></svg>"
    "<math><mi>x</mi></math>.</p>\n"
    "<select><option>no</option></select><button>no</button><textarea>no</textarea>\n"
    "<dl><dt>Term</dt><dd>Definition</dd></dl>\n"
    "<blockquote><p>Quoted</p> tail</blockquote><figure><figcaption>Caption</figcaption></figure>\n"
    "<p>&eacute;&mdash;&hellip; &#x263A; &nbsp;end</p><center>Centered</center>\n"
    "<p>Open paragraph<p>Second<div>In a div</div>\n"
    "<meta name=\"author\" content=\"Not this one\"></body></html>\n";

// A page written as XHTML: read as XML in the browser, with a self-closed
// title and script and an entity that XML knows.
const char* kXhtmlPage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
    "<head><title/><script src=\"s.js\"/><meta name=\"author\" content=\"X. Writer\"/></head>"
    "<body><h1>An XHTML page</h1><p>Fish &amp; chips<br/>for two.</p><ol start=\"9\"><li>nine</li>"
    "<li>ten</li></ol></body></html>\n";

// An EPUB whose package binds no namespace for its dc: prefix, with spine
// documents in Windows-1252, with entities of the XHTML DTD, with an entity
// that only HTML knows, with a CDATA section, foreign elements, an HTML
// document and an item left out of the reading order.
std::string RulesEpub() {
  using kw::testing::ZipEntry;
  const char* opf =
      "<?xml version=\"1.0\"?>\n<package version=\"2.0\" xmlns=\"http://www.idpf.org/2007/opf\">\n"
      "<metadata><dc:title>  The   Rules\n Book </dc:title><dc:title>Second title</dc:title>"
      "<dc:creator opf:role=\"aut\">Ann Other</dc:creator><dc:creator> </dc:creator>"
      "<dc:creator>Bo \xC3\x85" "berg</dc:creator></metadata>\n"
      "<manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"b\" href=\"sub/../b.xhtml#start\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"c\" href=\"c.html\" media-type=\"text/html\"/>"
      "<item id=\"d\" href=\"d.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"e\" href=\"e.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>\n"
      "<spine><itemref idref=\"a\"/><itemref idref=\"e\" linear=\"no\"/><itemref idref=\"b\"/>"
      "<itemref idref=\"c\"/><itemref idref=\"d\"/></spine></package>\n";
  const char* a =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
      "<head><title>A</title></head><body><h1>Caf\xE9 \x93One\x94</h1>"
      "<p>A <epub:switch>switched</epub:switch> word.<![CDATA[ not kept ]]></p>"
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>no</title></svg><p/><p>After.</p></body></html>\n";
  const char* b =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
      "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
      "<head><title>B</title></head><body><h2>Two&nbsp;parts</h2><p>x&nbsp;&amp;&nbsp;y</p>"
      "<ul><li>one</li><li>two</li></ul></body></html>\n";
  const char* c = "<html><body><h3>HTML chapter</h3><p>Plain&nbsp;HTML <br> line</p></body></html>\n";
  const char* d =
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>No DTD but&nbsp;an entity.</p>"
      "<p>Last line.</p></body></html>\n";
  const char* e = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Left out.</p></body></html>\n";
  return kw::testing::MakeZip(
      {{"mimetype", "application/epub+zip"},
       {"META-INF/container.xml", kw::testing::kContainerXml},
       {"OEBPS/content.opf", opf},
       {"OEBPS/a.xhtml", a},
       {"OEBPS/b.xhtml", b},
       {"OEBPS/c.html", c},
       {"OEBPS/d.xhtml", d},
       {"OEBPS/e.xhtml", e}},
      true);
}

// Hostile books, which the import refuses before the work they would cause:
// 300,000 self-closed tags, 1.2 MB of tags the HTML parser leaves open, and an
// EPUB whose document unpacks a thousandfold.
std::string Repeated(const std::string& head, const std::string& s, size_t bytes) {
  std::string out = head;
  while (out.size() < bytes) out += s;
  return out;
}

std::string BombEpub() {
  std::vector<kw::testing::ZipEntry> entries = kw::testing::BookEntries();
  for (kw::testing::ZipEntry& e : entries) {
    if (e.name == "OEBPS/text/ch1.xhtml") e.data = "<html><body><p>" + std::string(60u << 20, 'a') + "</p></body></html>";
  }
  return kw::testing::MakeZip(entries, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kw_test_books FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  using namespace kw::testing;
  bool ok = Write(dir + "/book.epub", MakeBookEpub()) &&
            Write(dir + "/book-deflated.epub", MakeZip(BookEntries(), true)) &&
            Write(dir + "/page.html", kHtmlPage) && Write(dir + "/rules.html", kRulesPage) &&
            Write(dir + "/page.xhtml", kXhtmlPage) &&
            Write(dir + "/rules.epub", RulesEpub()) &&
            Write(dir + "/utf16.txt", Utf16Le(u"Caf\u00e9 \u201cnoir\u201d \u2014 na\u00efve.\n")) &&
            Write(dir + "/cp1252.txt", "\x93" "Caf\xE9\x94 isn\x92t na\xEFve \x96 it\x92s late.\r\n") &&
            Write(dir + "/dos.txt", "\xDA\xC4\xC4\xC4\xC4\xBF\r\n\xB3 Caf\x82 \xB3\r\n\xC0\xC4\xC4\xC4\xC4\xD9\r\n") &&
            Write(dir + "/long.txt", LongBook());
  for (const BrokenEpub& b : BrokenEpubs()) ok = ok && Write(dir + "/broken-" + b.name + ".epub", b.bytes);
  ok = ok && Write(dir + "/hostile-selfclosed.html", Repeated("<html><body>", "<div/>", 300000 * 6)) &&
       Write(dir + "/hostile-unclosed.html", Repeated("<html><body>", "<div><table></div></table>", 1200000)) &&
       Write(dir + "/hostile-bomb.epub", BombEpub());
  if (!ok) {
    std::fprintf(stderr, "kw_test_books: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
