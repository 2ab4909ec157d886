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

// The answer's kind and the rest after its colon.
std::pair<std::string, std::string> Split(const std::string& answer) {
  size_t colon = answer.find(':');
  return {answer.substr(0, colon), colon == std::string::npos ? "" : answer.substr(colon + 1)};
}

// Plays the page for book `id` of `books`, whose file is `bytes`: does what
// each step asks with the native inflater and parsers, as kw-books.js does
// with the browser's. The last step's answer; `rounds` counts the steps.
std::string PlayPage(BookImports* books, int id, const std::string& bytes, int* rounds = nullptr) {
  for (int round = 1;; ++round) {
    std::string answer = books->Step(id);
    if (rounds) *rounds = round;
    auto [kind, rest] = Split(answer);
    if (kind != "need") return answer;
    int count = std::stoi(rest);
    for (int i = 0; i < count; ++i) {
      auto [what, body] = Split(books->Need(id, i));
      std::string data, error;
      bool ok = false;
      if (what == "inflate") {
        uint64_t offset = std::stoull(body), packed = std::stoull(body.substr(body.find(':') + 1));
        uint64_t size = std::stoull(body.substr(body.rfind(':') + 1));
        ok = kwimport::InflateRaw(std::string_view(bytes).substr(offset, packed), size, &data);
      } else {
        EXPECT_TRUE(what == "xml" || what == "html") << what;
        ok = kwimport::ParseMarkup(what == "xml" ? kwimport::MarkupKind::Xml : kwimport::MarkupKind::Html, body,
                                   &data, &error);
        if (!ok) data = error;
      }
      EXPECT_EQ(books->Give(id, i, ok, data), "");
    }
  }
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
  // The EPUB, its entries unpacked and its markup parsed as the page's steps ask.
  const std::string epub = MakeBookEpub();
  std::string start = books_.Start("Café Stories.epub", epub);
  ASSERT_EQ(start.rfind("read:", 0), 0u) << start;
  int rounds = 0;
  std::string ready = PlayPage(&books_, IdOf(start), epub, &rounds);
  ASSERT_EQ(ready, "ready:" + std::to_string(IdOf(start)));
  EXPECT_LE(rounds, 5) << "the container, the package, then the documents asked for together";
  EXPECT_EQ(books_.Place(IdOf(ready)), "new:CAFESTOR.TXT:1");
  std::string list;
  EXPECT_EQ(Books("CAFESTOR.TXT"), NativeBook(epub, "x.epub", &list));
  EXPECT_EQ(Books("CAFESTOR.TXT"), kBookDosText);

  // The page: parsed as the step asks.
  start = books_.Start("page.html", kHtmlPage);
  ASSERT_EQ(start.rfind("read:", 0), 0u) << start;
  ready = PlayPage(&books_, IdOf(start), kHtmlPage);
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
  // A book in a right-to-left script, which the reader would show mirrored.
  std::string hebrew;
  for (int i = 0; i < 40; ++i) hebrew += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D\n";
  const std::string refused = books_.Start("hebrew.txt", hebrew);
  EXPECT_EQ(refused.rfind("error:", 0), 0u) << refused;
  EXPECT_NE(refused.find("right-to-left"), std::string::npos) << refused;
  // An inflater that fails, or gives other bytes than the entry held.
  for (bool fails : {true, false}) {
    std::string epub = MakeZip(BookEntries(), /*deflated=*/true);
    int id = IdOf(books_.Start("x.epub", epub));
    std::string answer;
    for (int round = 0; round < 4; ++round) {
      answer = books_.Step(id);
      if (answer.rfind("need:", 0) != 0) break;
      for (int i = 0; i < std::stoi(answer.substr(5)); ++i) {
        auto [what, body] = Split(books_.Need(id, i));
        std::string events, error;
        if (what == "inflate") books_.Give(id, i, !fails, fails ? "" : "other bytes");
        else if (kwimport::ParseMarkup(kwimport::MarkupKind::Xml, body, &events, &error)) books_.Give(id, i, true, events);
      }
    }
    EXPECT_EQ(answer.rfind("error:damaged EPUB: ", 0), 0u) << answer;
    EXPECT_EQ(books_.Place(id), "error:no such book");
  }
  // A page that never gives what is asked.
  int id = IdOf(books_.Start("x.epub", MakeBookEpub()));
  std::string answer;
  for (int round = 0; round <= BookImports::kMaxSteps; ++round) answer = books_.Step(id);
  EXPECT_EQ(answer.rfind("error:cannot be read here", 0), 0u) << answer;
  // Events out of balance.
  id = IdOf(books_.Start("page.html", kHtmlPage));
  ASSERT_EQ(books_.Step(id), "need:1");
  // (The literal is cut after \x03, which would take the "d" as a hex digit.)
  books_.Give(id, 0, true, std::string("\x01p\0\x03" "div\0", 8));
  EXPECT_EQ(books_.Step(id), "error:unreadable HTML: the page's parser gave damaged events");
  EXPECT_FALSE(fs::exists(drive_ / "BOOKS/.kwbooks"));
}

}  // namespace
}  // namespace kw::testing
