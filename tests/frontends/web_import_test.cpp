// Books picked on the web page, through the steps the page takes (its own
// readers for EPUB and HTML between them): the same books in the same
// library files as the native import makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontends/web/web_import.h"
#include "books/book_fixtures.h"
#include "books/book_import.h"
#include "books/epub.h"
#include "books/html_text.h"
#include "books/library.h"
#include "tools/tool_test_util.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using host::web::BookImports;

// The paragraphs as the page hands them over: a line each, 'H' or 'P' first.
std::string Lines(const std::vector<kwimport::Paragraph>& paragraphs) {
  std::string out;
  for (const kwimport::Paragraph& p : paragraphs) out += (p.heading ? "H" : "P") + p.text + "\n";
  return out;
}

// The answer's kind and the id after it ("ready:3" is 3).
int IdOf(const std::string& answer) { return std::stoi(answer.substr(answer.find(':') + 1)); }

class WebBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(drives_.Configure({{'C', drive_.path()}}, "C:\\", &error)) << error;
  }

  // What the native import writes for `bytes` into a books folder of its own.
  std::string NativeBook(const std::string& bytes, const std::string& file, std::string* list) {
    TempDir native;
    kwimport::ImportedBook book = kwimport::ImportBook(bytes, file, kwimport::ImportOptions{});
    kwimport::PlacedBook placed;
    std::string error;
    EXPECT_TRUE(kwimport::PlaceBook(kw::host::SafeDir::AtPath(native.path()), bytes, file, book, {}, &placed, &error)) << error;
    *list = ReadBytes(native / ".kwbooks");
    return ReadBytes(native / placed.names.front());
  }

  std::string Books(const std::string& name) { return ReadBytes(drive_ / ("BOOKS/" + name)); }

  TempDir drive_;
  host::DosDrives drives_;
  BookImports books_{&drives_, "C:\\KW\\KW.EXE"};
};

TEST_F(WebBooks, AnEpubAPageAndATextBecomeTheNativeImportsFiles) {
  // The EPUB as the page reads it: the native reader stands in for the page's.
  const std::string epub = MakeBookEpub();
  std::string start = books_.Start("Café Stories.epub", epub);
  ASSERT_EQ(start.rfind("epub:", 0), 0u) << start;
  kwimport::EpubBook read;
  kwimport::EpubFault fault;
  std::string error;
  ASSERT_TRUE(kwimport::ReadEpub(epub, &read, &fault, &error)) << error;
  std::string ready = books_.FinishEpub(IdOf(start), 0, "", read.title, read.author, Lines(read.paragraphs));
  ASSERT_EQ(ready, "ready:" + std::to_string(IdOf(start)));
  EXPECT_EQ(books_.Place(IdOf(ready)), "new:CAFESTOR.TXT:1");
  std::string list;
  EXPECT_EQ(Books("CAFESTOR.TXT"), NativeBook(epub, "x.epub", &list));
  EXPECT_EQ(Books("CAFESTOR.TXT"), kBookDosText);

  // The page: its prepared text goes to the page's reader.
  start = books_.Start("page.html", kHtmlPage);
  ASSERT_EQ(start.rfind("html:", 0), 0u) << start;
  std::string page_text = start.substr(start.find(':', 5) + 1);
  kwimport::HtmlText page;
  ASSERT_TRUE(kwimport::ReadHtmlText(page_text, &page, &error)) << error;
  ready = books_.FinishHtml(IdOf(start), page.title, page.author, Lines(page.paragraphs));
  EXPECT_EQ(books_.Place(IdOf(ready)), "new:PAGE.TXT:1");
  EXPECT_EQ(Books("PAGE.TXT"), NativeBook(kHtmlPage, "page.html", &list));

  // A text is converted at once; picked again, it is there already.
  const std::string text = "\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D\nThe end.\n";
  ready = books_.Start("story.txt", text);
  ASSERT_EQ(ready.rfind("ready:", 0), 0u) << ready;
  EXPECT_EQ(books_.Place(IdOf(ready)), "new:STORY.TXT:1");
  EXPECT_EQ(Books("STORY.TXT"), NativeBook(text, "story.txt", &list));
  EXPECT_EQ(books_.Place(IdOf(books_.Start("other name.txt", text))), "same:STORY.TXT:1");
  EXPECT_EQ(books_.Place(IdOf(ready)), "error:no such book");
}

TEST_F(WebBooks, TheListOfImportsIsTheNativeOne) {
  const std::string text = "A story.\n";
  EXPECT_EQ(books_.Place(IdOf(books_.Start("story.txt", text))), "new:STORY.TXT:1");
  std::string list;
  NativeBook(text, "story.txt", &list);
  EXPECT_EQ(Books(".kwbooks"), list);
}

TEST_F(WebBooks, RefusalsSayWhyAsTheNativeImportDoes) {
  EXPECT_EQ(books_.Start("a.pdf", "%PDF-1.4\n"), "error:unknown format (a PDF document)");
  EXPECT_EQ(books_.Start("a.txt", " \r\n"), "error:holds no text");
  std::string start = books_.Start("x.epub", MakeBookEpub());
  EXPECT_EQ(books_.FinishEpub(IdOf(start), 3, "encrypted EPUB (DRM): OEBPS/text/ch1.xhtml is encrypted", "",
                              "", ""),
            "error:encrypted EPUB (DRM): OEBPS/text/ch1.xhtml is encrypted");
  EXPECT_EQ(books_.Place(IdOf(start)), "error:no such book");
  start = books_.Start("x.epub", MakeBookEpub());
  EXPECT_EQ(books_.FinishEpub(IdOf(start), 1, "a zip archive without META-INF/container.xml, not an EPUB", "",
                              "", ""),
            "error:unknown format (a zip archive without META-INF/container.xml, not an EPUB)");
  start = books_.Start("x.epub", MakeBookEpub());
  EXPECT_EQ(books_.FinishEpub(IdOf(start), 0, "", "", "", "P \n"), "error:holds no text");
  EXPECT_FALSE(fs::exists(drive_ / "BOOKS/.kwbooks"));
}

TEST(WebBookPages, DocumentsInTheirCharsetReadyForTheReader) {
  EXPECT_EQ(BookImports::Page("<?xml version=\"1.0\" encoding=\"windows-1252\"?><p>caf\xE9</p>", 0),
            "text:<?xml version=\"1.0\" encoding=\"windows-1252\"?><p>caf\xC3\xA9</p>");
  EXPECT_EQ(BookImports::Page("<html><head><title/></head><body>x</body></html>", 1),
            "text:<html><head><title></title></head><body>x</body></html>");
  EXPECT_EQ(BookImports::Page("<?xml version=\"1.0\" encoding=\"nonsense\"?><p/>", 0).rfind("error:", 0), 0u);
  std::string deep = "<html><body>";
  for (int i = 0; i < 6000; ++i) deep += "<div>";
  EXPECT_EQ(BookImports::Page(deep, 1), "error:elements nested more than 5000 deep");
}

}  // namespace
}  // namespace kw::testing
