// Books placed into a library folder: names, no duplicates, parts, and no
// trace of a failed write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>

#include "books/book_fixtures.h"
#include "books/checksum.h"
#include "books/library.h"
#include "support/fixture_font.h"
#include "tools/tool_test_util.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using kwimport::ImportBook;
using kwimport::ImportedBook;
using kwimport::PlaceBook;
using kwimport::PlacedBook;
using kwimport::PlaceOptions;

// Every name in `dir` (hidden ones too) with its size.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    names.insert(e.path().filename().string() + " " + std::to_string(e.is_regular_file() ? e.file_size() : 0));
  }
  return names;
}

struct Placed {
  bool ok;
  PlacedBook book;
  std::string error;
};

Placed Place(const std::string& dir, const std::string& source, const std::string& name,
             const PlaceOptions& options = {}) {
  ImportedBook book = ImportBook(source, name, kwimport::ImportOptions{});
  Placed p;
  p.ok = PlaceBook(host::SafeDir::AtPath(dir), source, name, book, options, &p.book, &p.error);
  return p;
}

// The core's CRC-32 (the source keys of .kwbooks, the browser's zip reader)
// is zlib's, whole and in pieces, so that a library keeps its keys.
TEST(Crc32, AsZlibComputesIt) {
  std::string bytes = MakeBookEpub();
  for (std::string_view s : {std::string_view(), std::string_view("a"), std::string_view("123456789"),
                             std::string_view(bytes)}) {
    uLong want = crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    EXPECT_EQ(kwimport::Crc32(0, s), want) << s.size() << " bytes";
    size_t half = s.size() / 2;
    EXPECT_EQ(kwimport::Crc32(kwimport::Crc32(0, s.substr(0, half)), s.substr(half)), want);
  }
  EXPECT_EQ(kwimport::Crc32(0, "123456789"), 0xCBF43926u);
}

TEST(BookStem, FromTheTitleElseTheFileName) {
  struct Case {
    const char* title;
    const char* file;
    const char* stem;
  };
  const Case cases[] = {
      {"War and Peace", "x.epub", "WARANDPE"},
      {"The Adventures of Sherlock Holmes", "x.epub", "ADVENTUR"},
      {"The", "x.epub", "THE"},
      {"Caf\xC3\xA9 \xE2\x80\x9CNoir\xE2\x80\x9D", "x.epub", "CAFENOIR"},
      {"Alice\xE2\x80\x99s Adventures", "x.epub", "ALICESAD"},
      {"\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0", "x.epub", "VOYNA"},
      {"", "/home/me/Downloads/my-book.v2.txt", "MYBOOK"},
      {"", "/tmp/\xE2\x80\x94.txt", "BOOK"},
      {"Con", "x.txt", "CON_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kwimport::BookStem(c.title, c.file, 8), c.stem) << c.title << " / " << c.file;
  }
}

TEST(PlaceBook, SameSourceSameNameAndAnotherBookAnotherName) {
  TempDir dir;
  std::string epub = MakeBookEpub();
  Placed first = Place(dir.path(), epub, "a.epub");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.book.names, std::vector<std::string>{"CAFESTOR.TXT"});
  EXPECT_FALSE(first.book.already_there);
  EXPECT_EQ(ReadBytes(dir / "CAFESTOR.TXT"), kBookDosText);
  auto before = Listing(dir.path());

  // The same bytes under another file name: found, nothing written.
  Placed again = Place(dir.path(), epub, "copy of a.epub");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.book.names, first.book.names);
  EXPECT_TRUE(again.book.already_there);
  EXPECT_EQ(Listing(dir.path()), before);

  // Another book with the same title: another name, the first one untouched.
  std::vector<ZipEntry> entries = BookEntries();
  entries[5].data = std::string(kChapter1).replace(std::string(kChapter1).find("late"), 4, "early");
  Placed other = Place(dir.path(), MakeZip(entries), "b.epub");
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_EQ(other.book.names, std::vector<std::string>{"CAFESTO2.TXT"});
  EXPECT_EQ(ReadBytes(dir / "CAFESTOR.TXT"), kBookDosText);
  EXPECT_NE(ReadBytes(dir / "CAFESTO2.TXT").find("early"), std::string::npos);

  // A book deleted in the reader comes back under its own name; a user's own
  // file of another name is never taken.
  fs::remove(dir / "CAFESTOR.TXT");
  WriteBytes(dir / "cafesto3.txt", "mine\r\n");
  Placed back = Place(dir.path(), epub, "a.epub");
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_FALSE(back.book.already_there);
  EXPECT_EQ(back.book.names, std::vector<std::string>{"CAFESTOR.TXT"});
  EXPECT_EQ(ReadBytes(dir / "cafesto3.txt"), "mine\r\n");
}

TEST(PlaceBook, ABookAlreadyThereUnderItsNameIsTakenAsItIs) {
  TempDir dir;
  WriteBytes(dir / "CAFESTOR.TXT", kBookDosText);  // imported before the list knew it
  Placed p = Place(dir.path(), MakeBookEpub(), "a.epub");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.book.names, std::vector<std::string>{"CAFESTOR.TXT"});
  EXPECT_EQ(Listing(dir.path()).size(), 2u);  // the book and the list of imports
}

TEST(PlaceBook, ALongBookInPartsThatSortInReadingOrder) {
  TempDir dir;
  std::vector<uint8_t> font = BuildFont(CodeFontDesign8());
  WriteBytes(dir / "F.FNT", std::string(font.begin(), font.end()));
  fs::create_directory(dir / "BOOKS");
  std::string text;
  for (int i = 0; i < 800; ++i) text += "Paragraph " + std::to_string(i) + " of a long and winding story.\n\n";
  PlaceOptions options;
  options.split.fonts = {dir / "F.FNT"};
  options.split.max_pages = 3;
  Placed p = Place(dir / "BOOKS", text, "/somewhere/Long Story.txt", options);
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_GE(p.book.names.size(), 10u);
  EXPECT_EQ(p.book.names[0], "LONGST01.TXT");
  std::string joined;
  for (size_t i = 0; i < p.book.names.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(p.book.names[i - 1], p.book.names[i]);
    }
    joined += ReadBytes(dir / ("BOOKS/" + p.book.names[i]));
  }
  EXPECT_NE(joined.find("Paragraph 0 of"), std::string::npos);
  EXPECT_NE(joined.find("Paragraph 799 of"), std::string::npos);
  Placed again = Place(dir / "BOOKS", text, "/elsewhere/copy.txt", options);
  EXPECT_TRUE(again.book.already_there);
  EXPECT_EQ(again.book.names, p.book.names);
}

// A write that fails part way (a full disk, a file size limit) leaves the
// folder exactly as it was: no part of the book, no temporary file.
TEST(PlaceBook, AFailedWriteLeavesTheFolderAsItWas) {
  TempDir dir;
  Placed small = Place(dir.path(), "A small book.\n", "small.txt");
  ASSERT_TRUE(small.ok) << small.error;
  auto before = Listing(dir.path());
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); i += 60) big[i] = '\n';
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved);
  struct rlimit limit = old;
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  Placed p = Place(dir.path(), big, "big.txt");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_FALSE(p.ok);
  EXPECT_NE(p.error.find("cannot write the book into"), std::string::npos) << p.error;
  EXPECT_EQ(Listing(dir.path()), before);
}

}  // namespace
}  // namespace kw::testing
