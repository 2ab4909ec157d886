// Books placed into a library folder: names, no duplicates, parts, and no
// trace of a failed write.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <string>

#include "books/book_fixtures.h"
#include "host/dos_drives.h"
#include "host/safe_files.h"
#include "books/library_setup.h"
#include "robustness/robust_support.h"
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

// A book placed before is found by its source alone, as PlaceBook would
// take it; not before it is placed, not once one of its files is gone, not
// for other bytes or another way of importing them.
TEST(PlaceBook, ABookPlacedBeforeIsFoundWithoutImportingIt) {
  TempDir dir;
  std::string epub = MakeBookEpub();
  PlacedBook found;
  EXPECT_FALSE(kwimport::FindPlacedBook(host::SafeDir::AtPath(dir.path()), epub, false, &found));
  Placed first = Place(dir.path(), epub, "a.epub");
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(kwimport::FindPlacedBook(host::SafeDir::AtPath(dir.path()), epub, false, &found));
  EXPECT_EQ(found.names, first.book.names);
  EXPECT_TRUE(found.already_there);
  EXPECT_FALSE(kwimport::FindPlacedBook(host::SafeDir::AtPath(dir.path()), epub, true, &found));
  EXPECT_FALSE(kwimport::FindPlacedBook(host::SafeDir::AtPath(dir.path()), epub + " ", false, &found));
  fs::remove(dir / first.book.names.front());
  EXPECT_FALSE(kwimport::FindPlacedBook(host::SafeDir::AtPath(dir.path()), epub, false, &found));
  EXPECT_TRUE(found.names.empty());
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

// The files of a library folder that are not the reader's: temporary files,
// a record of a placing left behind.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.rfind(".kwtmp-", 0) == 0 || n.rfind(".kwimport-", 0) == 0 || n == kwimport::kPlacingRecord) {
      found.push_back(n);
    }
  }
  return found;
}

// A .kwbooks naming the way out of the folder, or anything else than a book
// name, is not followed: the book is placed inside under a name of its own.
TEST(HostileLibrary, ARecordNamingAPathOutIsIgnored) {
  TempDir root;
  fs::create_directory(root / "BOOKS");
  const std::string source = "A small book.\n";
  const std::string key = kwimport::SourceKey(source, false);
  for (const char* bad : {"../OUT.TXT", "/tmp/OUT.TXT", "SUB/OUT.TXT", "COM1.TXT", "lower.txt", "TOOLONGNAME.TXT"}) {
    WriteBytes(root / "BOOKS/.kwbooks", key + " " + bad + "\n");
    Placed p = Place(root / "BOOKS", source, "small.txt");
    ASSERT_TRUE(p.ok) << bad << ": " << p.error;
    EXPECT_EQ(p.book.names, std::vector<std::string>{"SMALL.TXT"}) << bad;
    EXPECT_EQ(ReadBytes(root / "BOOKS/SMALL.TXT"), "A small book.\r\n") << bad;
    EXPECT_EQ(ReadBytes(root / "BOOKS/.kwbooks"), key + " SMALL.TXT\n") << bad;
    fs::remove(root / "BOOKS/SMALL.TXT");
  }
  EXPECT_FALSE(FileExists(root / "OUT.TXT"));
  EXPECT_EQ(std::vector<std::string>(), Leftovers(root / "BOOKS"));
  // The book still there under its name: the record is rebuilt from the
  // folder, no second copy made.
  WriteBytes(root / "BOOKS/SMALL.TXT", "A small book.\r\n");
  WriteBytes(root / "BOOKS/.kwbooks", key + " ../SMALL.TXT\n");
  Placed p = Place(root / "BOOKS", source, "small.txt");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.book.names, std::vector<std::string>{"SMALL.TXT"});
  EXPECT_EQ(ReadBytes(root / "BOOKS/.kwbooks"), key + " SMALL.TXT\n");
  EXPECT_EQ(Listing(root / "BOOKS").size(), 2u);
}

// A .kwbooks that is a link (to a private file, to /dev/zero), a pipe, or a
// pipe under the name the book would take: nothing is read through them,
// nothing is copied, nothing waits. Run in a child under a watchdog.
TEST(HostileLibrary, LinksPipesAndDevicesInTheFolderAreNeverReadNorCopied) {
  TempDir root;
  fs::create_directory(root / "BOOKS");
  const std::string secret = root / "private";
  const std::string source = "A small book.\n";
  WriteBytes(secret, "0123456789abcdef-01234567-99 SECRET.TXT\n");
  ::chmod(secret.c_str(), 0600);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;  // given the folder
  };
  const Case cases[] = {
      {"a link to a private file", [&](const std::string& d) { fs::create_symlink(secret, d + "/.kwbooks"); }},
      {"a link to /dev/zero", [](const std::string& d) { fs::create_symlink("/dev/zero", d + "/.kwbooks"); }},
      {"a pipe", [](const std::string& d) { ::mkfifo((d + "/.kwbooks").c_str(), 0644); }},
      {"a pipe under the book's name", [](const std::string& d) { ::mkfifo((d + "/SMALL.TXT").c_str(), 0644); }},
      {"a link under the book's name", [&](const std::string& d) { fs::create_symlink(secret, d + "/SMALL.TXT"); }},
      {"a pipe as the record of a placing", [](const std::string& d) { ::mkfifo((d + "/.kwplace").c_str(), 0644); }},
      {"a link as the record of a placing", [&](const std::string& d) { fs::create_symlink(secret, d + "/.kwplace"); }},
      {"a record naming the link", [&](const std::string& d) {
         fs::create_symlink(secret, d + "/OTHER.TXT");
         WriteBytes(d + "/.kwplace", "OTHER.TXT 40 00000000\n../private 40 00000000\n");
       }},
  };
  for (const Case& c : cases) {
    const std::string books = root / "BOOKS";
    fs::remove_all(books);
    fs::create_directory(books);
    c.make(books);
    kw::testing::ChildResult r = kw::testing::RunInChild(
        [&] {
          Placed p = Place(books, source, "small.txt");
          if (!p.ok) std::fprintf(stderr, "%s\n", p.error.c_str());
          return p.ok ? 0 : 1;
        },
        30);
    EXPECT_TRUE(r.exited && r.status == 0) << c.what << ": " << r.Describe();
    std::string list = ReadBytes(books + "/.kwbooks");
    EXPECT_EQ(list.find("SECRET"), std::string::npos) << c.what;
    EXPECT_NE(list.find("SMALL"), std::string::npos) << c.what << ": " << list;
    struct stat st;
    EXPECT_TRUE(::lstat((books + "/.kwbooks").c_str(), &st) == 0 && S_ISREG(st.st_mode)) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(books + "/.kwplace"))) << c.what;
  }
  EXPECT_EQ(ReadBytes(secret), "0123456789abcdef-01234567-99 SECRET.TXT\n");
  // A font of the library that is a pipe: the import fails, it does not wait.
  ::mkfifo((root / "F.FNT").c_str(), 0644);
  kw::testing::ChildResult r = kw::testing::RunInChild(
      [&] {
        PlaceOptions options;
        options.split.fonts = {root / "F.FNT"};
        Placed p = Place(root / "BOOKS", "Another book.\n", "another.txt", options);
        return p.ok ? 1 : 0;
      },
      30);
  EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
}

// A .kwbooks that cannot be read (no read permission, for root too) or is
// too large refuses the import: its records are not lost, nothing is
// written.
TEST(HostileLibrary, AnUnreadableListOfImportsRefusesTheImport) {
  TempDir root;
  fs::create_directory(root / "BOOKS");
  const std::string books = root / "BOOKS";
  Placed first = Place(books, "The first book.\n", "first.txt");
  ASSERT_TRUE(first.ok) << first.error;
  const std::string list = ReadBytes(books + "/.kwbooks");
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<void()> undo;
  };
  const Case cases[] = {
      {"no read permission", [&] { ::chmod((books + "/.kwbooks").c_str(), 0); },
       [&] { ::chmod((books + "/.kwbooks").c_str(), 0644); }},
      {"too large", [&] { WriteBytes(books + "/.kwbooks", list + std::string(kwimport::kMaxImportListBytes, '#')); },
       [&] { WriteBytes(books + "/.kwbooks", list); }},
  };
  for (const Case& c : cases) {
    c.make();
    auto before = Listing(books);
    Placed p = Place(books, "Another book.\n", "another.txt");
    EXPECT_FALSE(p.ok) << c.what;
    EXPECT_NE(p.error.find(".kwbooks"), std::string::npos) << c.what << ": " << p.error;
    EXPECT_EQ(Listing(books), before) << c.what;
    c.undo();
    EXPECT_EQ(ReadBytes(books + "/.kwbooks"), list) << c.what;
  }
}

// Names: the device names hold for the final name, suffix and part number
// included; more than 999 parts still get 8.3 names.
TEST(BookFileNames, FinalNamesAreEightThreeAndNoDevice) {
  struct Case {
    const char* stem;
    int k;
    size_t count;
    std::vector<std::string> want;  // empty: no such candidate
  };
  const Case cases[] = {
      {"CAFESTOR", 1, 1, {"CAFESTOR.TXT"}},
      {"CAFESTOR", 2, 1, {"CAFESTO2.TXT"}},
      {"COM", 2, 1, {}},                          // COM2.TXT
      {"LPT", 1, 3, {}},                          // LPT1.TXT..
      {"LPT", 2, 3, {"LPT21.TXT", "LPT22.TXT", "LPT23.TXT"}},
      {"CON", 1, 1, {}},
      {"AUX", 12, 1, {"AUX12.TXT"}},
      {"LONGSTOR", 1, 12, {}},                    // checked below by count
  };
  for (const Case& c : cases) {
    if (c.want.empty() && c.count != 12) {
      EXPECT_TRUE(kwimport::BookFileNames(c.stem, c.k, c.count, "TXT").empty()) << c.stem << " " << c.k;
    } else if (!c.want.empty()) {
      EXPECT_EQ(kwimport::BookFileNames(c.stem, c.k, c.count, "TXT"), c.want) << c.stem << " " << c.k;
    }
  }
  for (size_t count : {size_t{9}, size_t{12}, size_t{999}, size_t{1000}, size_t{12345}}) {
    for (int k : {1, 2, 17}) {
      std::vector<std::string> names = kwimport::BookFileNames("LONGSTOR", k, count, "TXT");
      ASSERT_EQ(names.size(), count) << count << " " << k;
      std::set<std::string> unique(names.begin(), names.end());
      EXPECT_EQ(unique.size(), count);
      for (const std::string& n : names) {
        EXPECT_TRUE(kw::host::IsValidDosName(n)) << n;
        EXPECT_FALSE(kw::host::IsDosDeviceName(n.substr(0, n.find('.')))) << n;
      }
      EXPECT_LT(names.front(), names.back());
    }
  }
  // A stem of a device's letters with a user's file in the way: the next
  // free name is no device either.
  TempDir dir;
  WriteBytes(dir / "COM.TXT", "mine\r\n");
  ImportedBook book = ImportBook("Text.\n", "x.txt", kwimport::ImportOptions{});
  book.title = "Com";
  PlacedBook placed;
  std::string error;
  ASSERT_TRUE(PlaceBook(host::SafeDir::AtPath(dir.path()), "Text.\n", "x.txt", book, {}, &placed, &error)) << error;
  ASSERT_EQ(placed.names.size(), 1u);
  EXPECT_FALSE(kw::host::IsDosDeviceName(placed.names[0].substr(0, placed.names[0].find('.')))) << placed.names[0];
}

// The fault hook of the kill test: counts the steps of each kind, and sends
// SIGKILL at the `kill_at`-th step of kind `kill_step`.
host::FileStep kill_step;
int kill_at = 0;
std::map<host::FileStep, int> step_calls;
int KillNth(host::FileStep step) {
  if (++step_calls[step] == kill_at && step == kill_step) ::kill(::getpid(), SIGKILL);
  return 0;
}

// An import killed at any step of placing a book of many parts: the next
// import takes away what it left and places the book once, whole.
TEST(HostileLibrary, AKilledImportLeavesNothingTheNextOneKeeps) {
  TempDir root;
  std::vector<uint8_t> font = BuildFont(CodeFontDesign8());
  WriteBytes(root / "F.FNT", std::string(font.begin(), font.end()));
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Paragraph " + std::to_string(i) + " of a long and winding story.\n\n";
  PlaceOptions options;
  options.split.fonts = {root / "F.FNT"};
  options.split.max_pages = 3;
  const std::string books = root / "BOOKS";
  fs::create_directory(books);
  // A placing counted step by step, nothing killed.
  kill_at = 0;
  step_calls.clear();
  host::SetFileFaultHook(KillNth);
  Placed whole = Place(books, text, "story.txt", options);
  host::SetFileFaultHook(nullptr);
  ASSERT_TRUE(whole.ok) << whole.error;
  ASSERT_GE(whole.book.names.size(), 3u);
  const std::map<host::FileStep, int> counts = step_calls;
  const auto done = Listing(books);
  int kills = 0;
  for (const auto& [step, count] : counts) {
    for (int at = 1; at <= count; ++at) {
      const std::string what = std::to_string(static_cast<int>(step)) + " #" + std::to_string(at);
      fs::remove_all(books);
      fs::create_directory(books);
      kw::testing::ChildResult r = kw::testing::RunInChild([&] {
        kill_step = step;
        kill_at = at;
        step_calls.clear();
        host::SetFileFaultHook(KillNth);
        Placed p = Place(books, text, "story.txt", options);
        return p.ok ? 0 : 1;
      });
      EXPECT_EQ(r.signal, SIGKILL) << what << ": " << r.Describe();
      kills += r.signal == SIGKILL;
      Placed again = Place(books, text, "story.txt", options);
      ASSERT_TRUE(again.ok) << what << ": " << again.error;
      EXPECT_EQ(again.book.names, whole.book.names) << what;
      EXPECT_EQ(Listing(books), done) << what;
      EXPECT_EQ(Leftovers(books), std::vector<std::string>()) << what;
    }
  }
  EXPECT_GT(kills, 8);
}

// The fault hook of the failure test: EIO at the `fail_at`-th step of kind
// `fail_step`.
host::FileStep fail_step;
int fail_at = 0;
int fail_calls = 0;
int FailNth(host::FileStep step) {
  if (step != fail_step) return 0;
  return ++fail_calls == fail_at ? EIO : 0;
}

// Every step of placing a book failing in turn (a create, a write, a flush,
// a rename, a removal, a folder's flush): the import reports the failure
// and the folder is as it was, or the book is placed whole.
TEST(HostileLibrary, AFailureAtAnyStepLeavesTheFolderAsItWasOrTheBookWhole) {
  TempDir root;
  std::vector<uint8_t> font = BuildFont(CodeFontDesign8());
  WriteBytes(root / "F.FNT", std::string(font.begin(), font.end()));
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Paragraph " + std::to_string(i) + " of a long and winding story.\n\n";
  PlaceOptions options;
  options.split.fonts = {root / "F.FNT"};
  options.split.max_pages = 3;
  const std::string books = root / "BOOKS";
  fs::create_directory(books);
  ASSERT_TRUE(Place(books, "Another book.\n", "other.txt").ok);
  const auto before = Listing(books);
  const std::string list = ReadBytes(books + "/.kwbooks");
  Placed whole = Place(books, text, "story.txt", options);
  ASSERT_TRUE(whole.ok) << whole.error;
  const auto after = Listing(books);
  int failures = 0;
  for (host::FileStep step : {host::FileStep::Create, host::FileStep::Write, host::FileStep::Flush,
                              host::FileStep::Rename, host::FileStep::FlushFolder, host::FileStep::Remove,
                              host::FileStep::Read}) {
    for (int at = 1; at <= 12; ++at) {
      const std::string what = std::to_string(static_cast<int>(step)) + " #" + std::to_string(at);
      for (const std::string& n : whole.book.names) fs::remove(books + "/" + n);
      WriteBytes(books + "/.kwbooks", list);
      fail_step = step;
      fail_at = at;
      fail_calls = 0;
      host::SetFileFaultHook(FailNth);
      Placed p = Place(books, text, "story.txt", options);
      host::SetFileFaultHook(nullptr);
      if (!p.ok) {
        ++failures;
        EXPECT_EQ(Listing(books), before) << what << ": " << p.error;
      } else {
        // A record of the placing that could not be removed goes with the
        // next import.
        Placed again = Place(books, text, "story.txt", options);
        EXPECT_TRUE(again.ok && again.book.already_there) << what;
        EXPECT_EQ(Listing(books), after) << what;
      }
      EXPECT_EQ(Leftovers(books), std::vector<std::string>()) << what;
    }
  }
  EXPECT_GT(failures, 10);
}

// Every file and folder under `root` (links as links) with its contents.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    files[rel] = e.is_symlink() ? "<link>" : e.is_regular_file() ? ReadBytes(e.path().string()) : "<dir>";
  }
  return files;
}

// A default set-up of a few files and folders.
void MakeSetup(const std::string& setup) {
  fs::create_directories(setup + "/KW");
  fs::create_directories(setup + "/TEXTS");
  WriteBytes(setup + "/KW/KW.cfg", "[Options]\r\nSaveStatus=1\r\n");
  WriteBytes(setup + "/KW/TEXT8.FNT", std::string(300, 'f'));
  WriteBytes(setup + "/KW/KW.SAV", "C:\\TEXTS\\README.TXT\r\n");  // never handed on
  WriteBytes(setup + "/TEXTS/README.TXT", "Welcome.\r\n");
  WriteBytes(setup + "/TEXTS/STORY.TXT", std::string(5000, 's'));
}

// A first run killed with SIGKILL at any step of the safe file layer: the
// next run removes what it left and makes the library whole; and every such
// step failing instead: the run fails with nothing left beside the library,
// or the library is whole.
TEST(FirstRun, KilledOrFailingAtAnyStepItLeavesNoHalfLibrary) {
  TempDir root;
  const std::string setup = root / "setup", share = root / "share", library = root / "share/kw";
  MakeSetup(setup);
  kill_at = 0;
  step_calls.clear();
  host::SetFileFaultHook(KillNth);
  std::string error;
  ASSERT_TRUE(kwimport::PrepareLibrary(library, setup, &error)) << error;
  host::SetFileFaultHook(nullptr);
  const std::map<host::FileStep, int> counts = step_calls;
  const auto whole = Tree(share);
  EXPECT_EQ(whole.count("kw/KW/KW.SAV"), 0u);
  EXPECT_EQ(whole.at("kw/TEXTS/README.TXT"), "Welcome.\r\n");
  EXPECT_EQ(whole.at("kw/BOOKS"), "<dir>");
  int kills = 0, failures = 0;
  for (const auto& [step, count] : counts) {
    for (int at = 1; at <= count; ++at) {
      const std::string what = std::to_string(static_cast<int>(step)) + " #" + std::to_string(at);
      fs::remove_all(share);
      kw::testing::ChildResult r = kw::testing::RunInChild([&] {
        kill_step = step;
        kill_at = at;
        step_calls.clear();
        host::SetFileFaultHook(KillNth);
        std::string e;
        return kwimport::PrepareLibrary(library, setup, &e) ? 0 : 1;
      });
      kills += r.signal == SIGKILL;
      ASSERT_TRUE(kwimport::PrepareLibrary(library, setup, &error)) << what << ": " << error;
      EXPECT_EQ(Tree(share), whole) << what;

      fs::remove_all(share);
      fail_step = step;
      fail_at = at;
      fail_calls = 0;
      host::SetFileFaultHook(FailNth);
      bool ok = kwimport::PrepareLibrary(library, setup, &error);
      host::SetFileFaultHook(nullptr);
      if (ok) {
        EXPECT_EQ(Tree(share), whole) << what;
      } else {
        ++failures;
        for (const auto& [name, contents] : Tree(share)) {
          EXPECT_EQ(name.rfind(".kw-new-", 0), std::string::npos) << what << ": " << name;
        }
      }
    }
  }
  EXPECT_GT(kills, 5);
  EXPECT_GT(failures, 5);

  // A library that lacks a font of the set-up, its copy killed at each
  // step: the next run copies it whole and leaves no temporary file.
  for (int at = 1; at <= 4; ++at) {
    for (host::FileStep step : {host::FileStep::Write, host::FileStep::Flush, host::FileStep::Rename}) {
      fs::remove(library + "/KW/TEXT8.FNT");
      kw::testing::ChildResult r = kw::testing::RunInChild([&] {
        kill_step = step;
        kill_at = at;
        step_calls.clear();
        host::SetFileFaultHook(KillNth);
        std::string e;
        return kwimport::PrepareLibrary(library, setup, &e) ? 0 : 1;
      });
      ASSERT_TRUE(kwimport::PrepareLibrary(library, setup, &error)) << error;
      EXPECT_EQ(Tree(share), whole) << static_cast<int>(step) << " #" << at << ": " << r.Describe();
    }
  }
}

// C:\BOOKS swapped again and again for a link out of the drive while books
// are placed: the folder is held open once found, nothing lands outside.
TEST(HostileLibrary, TheBooksFolderSwappedForALinkOutIsNeverWrittenThrough) {
  TempDir root, outside;
  fs::create_directories(root / "C/KW");
  fs::create_directory(root / "C/BOOKS");
  kw::host::DosDrives drives;
  std::string error;
  ASSERT_TRUE(drives.Configure({{'C', root / "C"}}, "C:\\", &error)) << error;
  const std::string books = root / "C/BOOKS", link = root / "C/LINK";
  fs::create_directory_symlink(outside.path(), link);
  // BOOKS and the link exchanged in one step, again and again: BOOKS is
  // always there, by turns the folder and the link out.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
    while (!stop) {
      ::syscall(SYS_renameat2, AT_FDCWD, books.c_str(), AT_FDCWD, link.c_str(), kExchange);
      std::this_thread::yield();
    }
  });
  int placed = 0;
  // 300 rounds, more (at most 3000) until one has placed a book.
  for (int round = 0; round < 3000 && (round < 300 || placed == 0); ++round) {
    kwimport::LibrarySetup setup;
    if (!kwimport::ReadLibrarySetup(drives, "C:\\KW\\KW.EXE", false, &setup, &error)) continue;
    std::string source = "Book number " + std::to_string(round) + ".\n";
    ImportedBook book = ImportBook(source, "b.txt", kwimport::ImportOptions{});
    PlacedBook p;
    if (PlaceBook(setup.books, source, "b.txt", book, setup.place, &p, &error)) ++placed;
  }
  stop = true;
  swapper.join();
  std::string landed;
  for (const auto& e : fs::directory_iterator(outside.path())) landed += " " + e.path().filename().string();
  EXPECT_EQ(landed, "") << "written outside the drive";
  EXPECT_GT(placed, 0) << "the race never let a book be placed";
}

}  // namespace
}  // namespace kw::testing
