#include "host/dos_drives.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/test_host.h"

namespace kw::host {
namespace {

namespace fs = std::filesystem;
using kw::testing::FindAll;
using kw::testing::ReadToEnd;
using kw::testing::TestHost;

// One DOS path and the host file it must lead to. An empty `host` stands for the drive's root
// folder itself, which differs from nullptr.
struct ResolveCase {
  const char* dos;
  const char* host;  // relative to C:'s root; nullptr: must not resolve
};

TEST(DosDrivesTest, ResolvesPathsCaseInsensitivelyAndNeverLeavesTheDrive) {
  TestHost h;
  h.WriteFile("TEXTS/BOOK.TXT", "book");
  h.WriteFile("War and Peace.txt", "war");
  h.WriteFile("notes/today.txt", "today");
  // Links of each kind: out of the drive by an absolute target, to itself, out by "..", and two
  // that stay inside. Only the last two may resolve.
  fs::create_symlink("/etc", h.HostPath("out"));
  fs::create_symlink("loop", h.HostPath("loop"));
  fs::create_symlink("..", h.HostPath("up"));
  fs::create_symlink("TEXTS/BOOK.TXT", h.HostPath("inlink"));
  fs::create_symlink("notes", h.HostPath("dirlink"));
  ::mkfifo(h.HostPath("fifo").c_str(), 0644);
  const std::string root = h.drives().HostRoot('C');
  ASSERT_FALSE(root.empty());

  // ".." at the root stays at the root, so three of them before TEXTS still find the book. A long
  // host name is reached by its short alias WARAND~1.TXT alone, not by the long name. An inside
  // link resolves to its own path ("inlink"), not to its target's. A fifo, a file used as a folder
  // and an unmapped drive give nothing.
  const ResolveCase cases[] = {
      {"C:\\TEXTS\\BOOK.TXT", "TEXTS/BOOK.TXT"},
      {"c:\\texts\\book.txt", "TEXTS/BOOK.TXT"},
      {"C:/Texts/Book.Txt", "TEXTS/BOOK.TXT"},
      {"\\TEXTS\\..\\TEXTS\\.\\BOOK.TXT", "TEXTS/BOOK.TXT"},
      {"C:\\..\\..\\..\\TEXTS\\BOOK.TXT", "TEXTS/BOOK.TXT"},
      {"TEXTS\\BOOK.TXT", "TEXTS/BOOK.TXT"},
      {"C:TEXTS\\BOOK.TXT", "TEXTS/BOOK.TXT"},
      {"C:\\TEXTS\\BOOK.TXT.", "TEXTS/BOOK.TXT"},
      {"C:\\WARAND~1.TXT", "War and Peace.txt"},
      {"C:\\NOTES\\TODAY.TXT", "notes/today.txt"},
      {"C:\\INLINK", "inlink"},
      {"C:\\DIRLINK\\TODAY.TXT", "dirlink/today.txt"},
      {"C:\\", ""},
      {"C:\\War and Peace.txt", nullptr},
      {"C:\\OUT\\PASSWD", nullptr},
      {"C:\\OUT", nullptr},
      {"C:\\UP", nullptr},
      {"C:\\UP\\C\\TEXTS\\BOOK.TXT", nullptr},
      {"C:\\LOOP", nullptr},
      {"C:\\FIFO", nullptr},
      {"C:\\TEXTS\\BOOK.TXT\\X", nullptr},
      {"C:\\...\\BOOK.TXT", nullptr},
      {"C:\\MISSING.TXT", nullptr},
      {"A:\\TEXTS\\BOOK.TXT", nullptr},
      {"B:\\X", nullptr},
      {"", nullptr},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.dos);
    // With true the entry must exist; with false, as further down, the last part may be a name
    // still to be created.
    std::string got = h.drives().Resolve(c.dos, true);
    if (!c.host) {
      EXPECT_EQ(got, "");
    } else {
      // The root is expected without a trailing slash, so "" must not become root + "/".
      std::string want = *c.host ? root + "/" + c.host : root;
      EXPECT_EQ(got, want);
    }
  }
  // A new file may be named in an existing directory only, with a DOS name.
  EXPECT_EQ(h.drives().Resolve("C:\\TEXTS\\NEW.KWP", false), root + "/TEXTS/NEW.KWP");
  EXPECT_EQ(h.drives().Resolve("C:\\NODIR\\NEW.KWP", false), "");
  EXPECT_EQ(h.drives().Resolve("C:\\TEXTS\\long name.txt", false), "");
  // Nothing can be created through a name that is a hidden escaping link.
  fs::create_symlink("/etc/hostname", h.HostPath("OUTX"));
  EXPECT_EQ(h.drives().Open("C:\\OUTX", OpenMode::WriteText), nullptr);
  fs::create_symlink(h.DriveADir() + "/escaped", h.HostPath("DANGLE"));
  // The link's target does not exist yet, so an open that followed it would create the file in
  // A:'s folder. A null stream alone would not prove that nothing was made; the check of the
  // target does.
  EXPECT_EQ(h.drives().Open("C:\\DANGLE", OpenMode::WriteText), nullptr);
  EXPECT_FALSE(fs::exists(h.DriveADir() + "/escaped"));
}

// A name has one to eight characters, then at most one dot with one to three more; a dot with
// nothing after it is refused. '~' is allowed because the short aliases use it.
TEST(DosDrivesTest, ValidNamesAndPatterns) {
  struct NameCase {
    const char* name;
    bool valid;
  } names[] = {{"BOOK.TXT", true}, {"book.txt", true}, {"A", true}, {"ABCDEFGH.IJK", true},
               {"ABCDEFGHI.TXT", false}, {"A.TEXT", false}, {"A.B.C", false}, {"A B.TXT", false},
               {".PROFILE", false}, {"A.", false}, {"", false}, {".", false}, {"..", false},
               {"A+B.TXT", false}, {"A~1.TXT", true}, {"\xc3\xa9.TXT", false}};
  for (const NameCase& c : names) EXPECT_EQ(IsValidDosName(c.name), c.valid) << c.name;

  // Base and extension are matched apart. "*.*" therefore takes README, while "*" has no extension
  // and refuses A.TXT. A '*' fills the rest of its part and what follows it there is ignored, so
  // "B*K.TXT" takes BX.TXT. A '?' may also stand for no character at the end of a part: "A?.*"
  // takes A.C.
  struct PatternCase {
    const char* pattern;
    const char* name;
    bool match;
  } patterns[] = {{"*.*", "A.TXT", true},      {"*.*", "README", true},   {"*.*", ".", true},
                  {"*.*", "..", true},         {"*.txt", "A.TXT", true},  {"*.TXT", "a.txt", true},
                  {"*.TXT", "A.TX", false},    {"*.TXT", "README", false}, {"*.TXT", "..", false},
                  {"*", "README", true},       {"*", "A.TXT", false},     {"A?.*", "AB.C", true},
                  {"A?.*", "A.C", true},       {"A?.*", "ABC.C", false},  {"B*.TXT", "BOOK.TXT", true},
                  {"B*K.TXT", "BX.TXT", true}, {"?????????.TXT", "ABCDEFGH.TXT", true},
                  {"*.T*", "A.TXT", true},     {"*.T*", "A", false},      {"BOOK.TXT", "BOOK.TXT", true}};
  for (const PatternCase& c : patterns)
    EXPECT_EQ(MatchDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// A file's bytes and the full run of reads expected from it; after the last entry of `lines` the
// stream must report its end.
struct LineCase {
  const char* name;
  std::string bytes;
  // Room in the buffer including the closing zero, so 256 gives at most 255 characters.
  int size;
  std::vector<std::pair<std::string, int64_t>> lines;  // text and Tell() after it
};

TEST(DosStreamTest, TextModeReadLineDropsCarriageReturnsAndStopsAtCtrlZ) {
  const std::string x300(300, 'x');
  // Tell counts file bytes, dropped carriage returns included: "a\rb\r\n" reads as "ab\n" but
  // leaves the position at 5. In "limit after cr" the size 3 lets "ab" through and stops at 2; the
  // next read skips both CRs and returns "\n" at 5. A Ctrl-Z is not consumed: after "cd" the
  // position is 6, on the Ctrl-Z itself. The literals are split after \x1A because a following
  // letter such as 'c' or 'e' would be taken as another hex digit.
  const LineCase cases[] = {
      {"crlf", "ab\r\ncd\r\n", 256, {{"ab\n", 4}, {"cd\n", 8}}},
      {"lone lf and no final newline", "ab\ncd", 256, {{"ab\n", 3}, {"cd", 5}}},
      {"cr inside a line", "a\rb\r\n", 256, {{"ab\n", 5}}},
      {"ctrl-z ends the file", "ab\r\ncd\x1A" "ef\r\n", 256, {{"ab\n", 4}, {"cd", 6}}},
      {"ctrl-z at a line start", "ab\r\n\x1A" "cd", 256, {{"ab\n", 4}}},
      {"size limit", x300 + "\r\n", 256, {{std::string(255, 'x'), 255}, {std::string(45, 'x') + "\n", 302}}},
      {"limit just before cr lf", "abc\r\nd", 4, {{"abc", 3}, {"\n", 5}, {"d", 6}}},
      {"limit after cr", "ab\r\r\ncd", 3, {{"ab", 2}, {"\n", 5}, {"cd", 7}}},
      {"empty file", "", 256, {}},
      {"only cr", "\r\r", 256, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost h;
    h.WriteFile("T.TXT", c.bytes);
    DosFile f = h.Open("C:\\T.TXT", OpenMode::ReadText);
    ASSERT_NE(f, nullptr);
    // Exactly as long as the size passed on, so the closing zero has to fit inside it.
    std::vector<char> buf(static_cast<size_t>(c.size));
    for (const auto& [text, tell] : c.lines) {
      int n = f->ReadLine(buf.data(), c.size);
      ASSERT_EQ(n, static_cast<int>(text.size()));
      EXPECT_EQ(std::string(buf.data()), text);
      EXPECT_EQ(f->Tell(), tell);
    }
    // A marker that shows whether a read at the end writes into the buffer.
    std::strcpy(buf.data(), "-");
    EXPECT_EQ(f->ReadLine(buf.data(), c.size), 0);
    EXPECT_STREQ(buf.data(), "-");  // untouched at the end
    EXPECT_EQ(f->Close(), 0);
  }
}

// A reader that goes back into the line it has just read (a page that begins
// inside a line) and reads from there must get what a stream that never read
// that line gets: the same characters, the same Tell, for every place in the
// line and for a size that cuts the rest short.
TEST(DosStreamTest, ReadingALineAgainFromInsideItGivesWhatAFreshReadGives) {
  // The texts cover an empty line, a lone CR, a Ctrl-Z at a line start, a CR right before a
  // Ctrl-Z, and a line of 300 characters that takes more than one read of 255.
  const std::string texts[] = {
      "In the beginning\r\nGod created\nthe heaven\r\n\r\nand the earth.",
      "lone\rcarriage return\r\nlast\r\n",
      "a line\r\n\x1A" "after the end\r\n",
      "cut\r\x1A" "\r\n",
      std::string(300, 'w') + "\r\n" + std::string(250, 'v') + "\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    TestHost h;
    h.WriteFile("T.TXT", text);
    DosFile again = h.Open("C:\\T.TXT", OpenMode::ReadText);
    ASSERT_NE(again, nullptr);
    char buf[300];
    char fresh_buf[300];
    // `start` moves on only at the bottom of the loop, to the end of the line just read. With a
    // Ctrl-Z in the text the position never reaches the text's size, so the loop is left when a
    // read returns nothing.
    for (int64_t start = 0; start < static_cast<int64_t>(text.size());) {
      ASSERT_TRUE(again->Seek(start, SeekFrom::Start));
      if (again->ReadLine(buf, 256) <= 0) break;
      const int64_t end = again->Tell();
      for (int64_t at = start; at < end; ++at) {
        // Size 256 takes the rest of the line in one read; 3 cuts it after two characters.
        for (int size : {256, 3}) {
          SCOPED_TRACE("from " + std::to_string(at) + ", size " + std::to_string(size));
          // The whole line is read again before each step back, so that every inner seek starts
          // from a stream that has just passed this line.
          ASSERT_TRUE(again->Seek(start, SeekFrom::Start));
          ASSERT_GT(again->ReadLine(buf, 256), 0);
          ASSERT_TRUE(again->Seek(at, SeekFrom::Start));
          int n = again->ReadLine(buf, size);
          DosFile fresh = h.Open("C:\\T.TXT", OpenMode::ReadText);
          ASSERT_TRUE(fresh->Seek(at, SeekFrom::Start));
          int fresh_n = fresh->ReadLine(fresh_buf, size);
          ASSERT_EQ(n, fresh_n);
          // A read that returns 0 leaves its buffer alone, and the two buffers may then hold
          // different older text. Only the count and the position can be compared in that case.
          if (n > 0) {
            EXPECT_STREQ(buf, fresh_buf);
          }
          EXPECT_EQ(again->Tell(), fresh->Tell());
        }
      }
      start = end;
    }
  }
}

// ReadLineAt gives where each line was read from, and calls a line plain
// only when reading again from any of its characters gives the rest of it
// and leaves the stream where the line left it: the reader then takes the
// rest from what it holds instead of reading it again.
TEST(DosStreamTest, APlainLineIsWhatReadingAgainFromInsideItGives) {
  struct PlainCase {
    const char* name;
    std::string text;
    std::vector<bool> plain;  // for each line read
  };
  const PlainCase cases[] = {
      {"cr lf, lf and empty lines", "In the\r\nbeginning\n\r\n\nGod", {true, true, true, true, false}},
      {"a lone cr", "lone\rcr\r\nnext\r\n", {false, true}},
      {"ctrl-z", "a line\r\ncut\x1A" "\r\n", {true, false}},
      {"cr before ctrl-z", "cut\r\x1A" "\r\n", {false}},
      {"longer than a chunk", std::string(300, 'w') + "\r\n", {false, true}},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost h;
    h.WriteFile("T.TXT", c.text);
    DosFile f = h.Open("C:\\T.TXT", OpenMode::ReadText);
    ASSERT_NE(f, nullptr);
    char buf[300];
    char fresh_buf[300];
    for (size_t line = 0; line < c.plain.size(); ++line) {
      SCOPED_TRACE("line " + std::to_string(line));
      const int64_t before = f->Tell();
      int64_t start = -2;
      bool plain = !c.plain[line];
      const int n = f->ReadLineAt(buf, 256, &start, &plain);
      ASSERT_GT(n, 0);
      EXPECT_EQ(start, before);
      EXPECT_EQ(plain, c.plain[line]);
      if (!plain) continue;
      ASSERT_EQ(buf[n - 1], '\n');
      const int64_t end = f->Tell();
      for (int i = 0; i < n; ++i) {
        DosFile fresh = h.Open("C:\\T.TXT", OpenMode::ReadText);
        ASSERT_TRUE(fresh->Seek(start + i, SeekFrom::Start));
        ASSERT_EQ(fresh->ReadLine(fresh_buf, 256), n - i);
        EXPECT_STREQ(fresh_buf, buf + i);
        EXPECT_EQ(fresh->Tell(), end);
      }
    }
    int64_t start = 0;
    bool plain = true;
    EXPECT_EQ(f->ReadLineAt(buf, 256, &start, &plain), 0);
    EXPECT_FALSE(plain);
  }
}

// The buffer a reader may take its lines from: the file's bytes as they are
// (carriage returns kept) from the read position to the first Ctrl-Z, at the
// offset Tell gives; skipping some is reading them. Not in binary mode.
TEST(DosStreamTest, TheBufferedBytesAreTheFilesUpToACtrlZ) {
  TestHost h;
  h.WriteFile("T.TXT", std::string("ab\r\ncd\r\n\x1A" "ef"));
  DosFile f = h.Open("C:\\T.TXT", OpenMode::ReadText);
  ASSERT_NE(f, nullptr);
  const char* bytes = nullptr;
  int64_t start = -1;
  ASSERT_EQ(f->Buffered(&bytes, &start), 8u);
  EXPECT_EQ(std::string(bytes, 8), "ab\r\ncd\r\n");
  EXPECT_EQ(start, 0);
  f->Skip(4);
  EXPECT_EQ(f->Tell(), 4);
  ASSERT_EQ(f->Buffered(&bytes, &start), 4u);
  EXPECT_EQ(start, 4);
  f->Skip(5);  // more than there is: nothing taken
  EXPECT_EQ(f->Tell(), 4);
  char buf[16];
  ASSERT_EQ(f->ReadLine(buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "cd\n");
  EXPECT_EQ(f->Buffered(&bytes, &start), 0u);  // at the Ctrl-Z
  EXPECT_EQ(f->ReadLine(buf, sizeof buf), 0);

  DosFile binary = h.Open("C:\\T.TXT", OpenMode::ReadBinary);
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->Buffered(&bytes, &start), 0u);
}

TEST(DosStreamTest, SeekTellBinaryReadAndLargeFiles) {
  TestHost h;
  std::string text;
  // Gives 228890 bytes: 7 for "line " and CR LF in each of 20000 lines, plus 88890 digits.
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  h.WriteFile("BIG.TXT", text);
  DosFile f = h.Open("C:\\BIG.TXT", OpenMode::ReadText);
  ASSERT_NE(f, nullptr);
  char buf[256];
  int64_t pos = 0;
  // Positions taken from Tell after each line, used below as seek targets. They work only because
  // Tell gives the place of the next unread byte, not how far the stream has read ahead. The last
  // one is 228878, twelve bytes before the end.
  std::vector<int64_t> starts;
  for (int i = 0; i < 20000; ++i) {
    starts.push_back(pos);
    ASSERT_GT(f->ReadLine(buf, sizeof buf), 0);
    ASSERT_EQ(std::string(buf), "line " + std::to_string(i) + "\n");
    pos = f->Tell();
  }
  EXPECT_EQ(pos, static_cast<int64_t>(text.size()));
  // Back to any stored line start, across buffer boundaries.
  for (int i : {19999, 0, 12345, 7000, 7001}) {
    ASSERT_TRUE(f->Seek(starts[i], SeekFrom::Start));
    ASSERT_GT(f->ReadLine(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), "line " + std::to_string(i) + "\n");
  }
  ASSERT_TRUE(f->Seek(0, SeekFrom::End));
  EXPECT_EQ(f->Tell(), static_cast<int64_t>(text.size()));
  // A position before the start of the file is refused.
  EXPECT_FALSE(f->Seek(-1, SeekFrom::Start));

  // The length 6 counts a, CR, LF, b, Ctrl-Z and c. Binary mode must return all six; text mode
  // drops the CR and ends before the Ctrl-Z.
  h.WriteFile("B.BIN", std::string("a\r\nb\x1A" "c", 6));
  DosFile b = h.Open("C:\\B.BIN", OpenMode::ReadBinary);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ReadToEnd(*b), std::string("a\r\nb\x1A" "c", 6));
  // After a Ctrl-Z, a seek back reads again.
  DosFile t = h.Open("C:\\B.BIN", OpenMode::ReadText);
  EXPECT_EQ(ReadToEnd(*t), "a\nb");
  ASSERT_TRUE(t->Seek(0, SeekFrom::Start));
  EXPECT_EQ(ReadToEnd(*t), "a\nb");
  // One byte before the end is offset 5, just past the Ctrl-Z at 4, so text mode can read the "c"
  // that a read from the start does not reach.
  ASSERT_TRUE(t->Seek(-1, SeekFrom::End));
  EXPECT_EQ(ReadToEnd(*t), "c");
  // Seeks within the buffer, past one Ctrl-Z and back before it: each read
  // ends at the first Ctrl-Z after its start.
  h.WriteFile("Z.TXT", std::string("a\x1A" "b\x1A" "c", 5));
  // The offsets are a 0, Ctrl-Z 1, b 2, Ctrl-Z 3, c 4. Seeking to 2, back to 0 and on to 4 must
  // clear or restore the end of the text each time; an end remembered from an earlier read would
  // give the wrong part.
  DosFile z = h.Open("C:\\Z.TXT", OpenMode::ReadText);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(ReadToEnd(*z), "a");
  ASSERT_TRUE(z->Seek(2, SeekFrom::Start));
  EXPECT_EQ(ReadToEnd(*z), "b");
  ASSERT_TRUE(z->Seek(0, SeekFrom::Start));
  EXPECT_EQ(ReadToEnd(*z), "a");
  ASSERT_TRUE(z->Seek(4, SeekFrom::Start));
  EXPECT_EQ(z->ReadLine(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "c");
}

TEST(DosStreamTest, WritingTranslatesLineFeedsAndReportsFailures) {
  TestHost h;
  DosFile w = h.Open("C:\\OUT.KWP", OpenMode::WriteText);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Write("12\n3", 4));
  EXPECT_TRUE(w->Write("\n", 1));
  // Each line feed goes out as two bytes: "12\n3" becomes 5 and "\n" becomes 2. Tell counts the
  // bytes of the file, not the characters passed in.
  EXPECT_EQ(w->Tell(), 7);
  EXPECT_EQ(w->Close(), 0);
  // Closing again is allowed and repeats success.
  EXPECT_EQ(w->Close(), 0);
  EXPECT_EQ(h.ReadFile("OUT.KWP"), "12\r\n3\r\n");
  // Rewriting truncates; binary writing keeps bytes as they are.
  DosFile b = h.Open("c:\\out.kwp", OpenMode::WriteBinary);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Write("x\ny", 3));
  EXPECT_EQ(b->Close(), 0);
  // Three bytes are left of the earlier seven, and the lower-case name has found the same OUT.KWP
  // instead of making a second file.
  EXPECT_EQ(h.ReadFile("OUT.KWP"), "x\ny");
  // Neither a directory nor a file in a missing directory can be opened.
  h.WriteFile("DIR/F.TXT", "f");
  EXPECT_EQ(h.Open("C:\\DIR", OpenMode::ReadText), nullptr);
  EXPECT_EQ(h.Open("C:\\DIR", OpenMode::WriteText), nullptr);
  EXPECT_EQ(h.Open("C:\\NODIR\\F.TXT", OpenMode::WriteText), nullptr);
  EXPECT_EQ(h.Open("C:\\NOFILE.TXT", OpenMode::ReadText), nullptr);
  // Remove is for files only; a folder is refused like a missing name.
  EXPECT_EQ(h.Remove("C:\\DIR"), -1);
  EXPECT_EQ(h.Remove("C:\\NOFILE.TXT"), -1);
  // A link to a device outside the drive is neither listed nor opened.
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", h.HostPath("FULL"));
    EXPECT_EQ(h.Open("C:\\FULL", OpenMode::WriteText), nullptr);  // outside the drive
  }
}

TEST(DosStreamTest, LostWritesShowAtCloseAndInWrite) {
  TestHost h;
  // A file size limit makes the host refuse the bytes, as a full disk would.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the host's write fail with an error that
  // the stream can report.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again without
  // privileges.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  DosFile w = h.Open("C:\\FULL.TXT", OpenMode::WriteText);
  ASSERT_NE(w, nullptr);
  std::string line(99, 'x');
  line += '\n';
  bool all = true;
  // 20 lines of 100 characters make 2020 bytes with their CRs, over the limit of 1000. Write
  // stands before `all` in the condition so that it is called even after a failure.
  for (int i = 0; i < 20; ++i) all = w->Write(line.data(), line.size()) && all;
  EXPECT_TRUE(all);  // still buffered
  // The results are kept in variables and checked once the limit is lifted, because the limit
  // holds for every file this process writes, a test report included.
  int closed = w->Close();
  DosFile big = h.Open("C:\\BIG.BIN", OpenMode::WriteBinary);
  std::string block(200000, 'b');
  // A block of 200000 bytes does not stay in the buffer, so here Write itself reports the loss,
  // and Close must report it too.
  bool wrote = big->Write(block.data(), block.size());
  int big_closed = big->Close();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(closed, -1);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(big_closed, -1);
}

TEST(DosDrivesTest, ReplaceMovesOverTheTarget) {
  TestHost h;
  h.WriteFile("KW.$$$", "new");
  h.WriteFile("KW.SAV", "old");
  EXPECT_EQ(h.Replace("C:\\KW.$$$", "C:\\KW.SAV"), 0);
  EXPECT_EQ(h.ReadFile("KW.SAV"), "new");
  EXPECT_FALSE(h.Exists("KW.$$$"));
  // The first call has moved the source away, so nothing is left to move. KW.SAV must survive the
  // failed call, as the next move shows.
  EXPECT_EQ(h.Replace("C:\\KW.$$$", "C:\\KW.SAV"), -1);
  EXPECT_EQ(h.Replace("C:\\KW.SAV", "C:\\FRESH.SAV"), 0);
  EXPECT_EQ(h.ReadFile("FRESH.SAV"), "new");
}

// DOS's "create new file" and "create unique file": a new file only, never
// through an entry already there (shown or not), under a name no entry of
// the folder has.
TEST(DosDrivesTest, CreateNewAndCreateUniqueMakeNewFilesOnly) {
  TestHost h;
  h.WriteFile("TEXTS/OLD.TXT", "old");
  h.WriteFile("TEXTS/lower.txt", "lower");
  // A link without a target looks absent to a check that follows links, yet its name is taken.
  fs::create_symlink("/nonexistent", h.HostPath("TEXTS/DANGLE"));
  DosFile n = h.CreateNew("C:\\TEXTS\\NEW.KWP", OpenMode::WriteText);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->Write("1\n", 2));
  EXPECT_EQ(n->Close(), 0);
  EXPECT_EQ(h.ReadFile("TEXTS/NEW.KWP"), "1\r\n");
  // Refused in turn: a file just made, one named in another case, one with a lower-case host name,
  // the dangling link, a folder, a missing folder and a name that is not a DOS name.
  for (const char* taken : {"C:\\TEXTS\\NEW.KWP", "C:\\TEXTS\\old.txt", "C:\\TEXTS\\LOWER.TXT",
                            "C:\\TEXTS\\DANGLE", "C:\\TEXTS", "C:\\NODIR\\X.TXT",
                            "C:\\TEXTS\\long name.txt"}) {
    EXPECT_EQ(h.CreateNew(taken, OpenMode::WriteBinary), nullptr) << taken;
  }
  // READ.TXT is a free name, so it is the reading mode that is refused.
  EXPECT_EQ(h.CreateNew("C:\\TEXTS\\READ.TXT", OpenMode::ReadText), nullptr);
  EXPECT_EQ(h.ReadFile("TEXTS/OLD.TXT"), "old");

  // The path buffer goes in with a folder and comes back with the new name appended. A backslash
  // is added after a folder name that lacks one, but not after "" or "C:", where it would turn the
  // current directory into the root.
  struct UniqueCase {
    const char* folder;
    const char* host_dir;  // where the file must appear, under C:
    const char* prefix;    // what the path starts with afterwards
  } const cases[] = {
      {"C:\\TEXTS\\", "TEXTS", "C:\\TEXTS\\"},
      {"C:\\TEXTS", "TEXTS", "C:\\TEXTS\\"},
      {"c:/texts/", "TEXTS", "c:/texts/"},
      {"", "", ""},
      {"C:", "", "C:"},
  };
  // Shared by all cases: the names must differ even though each file is removed before the next
  // one is made.
  std::set<std::string> names;
  for (const UniqueCase& c : cases) {
    SCOPED_TRACE(c.folder);
    char path[80];
    std::snprintf(path, sizeof path, "%s", c.folder);
    DosFile u = h.CreateUnique(path, sizeof path, OpenMode::WriteBinary);
    ASSERT_NE(u, nullptr);
    std::string got = path;
    ASSERT_EQ(got.compare(0, std::strlen(c.prefix), c.prefix), 0) << got;
    std::string name = got.substr(std::strlen(c.prefix));
    EXPECT_EQ(name.size(), 8u) << got;
    EXPECT_TRUE(IsValidDosName(name)) << got;
    EXPECT_TRUE(names.insert(name).second) << got;
    EXPECT_TRUE(u->Write("x", 1));
    EXPECT_EQ(u->Close(), 0);
    EXPECT_EQ(h.ReadFile(std::string(c.host_dir) + (*c.host_dir ? "/" : "") + name), "x");
    EXPECT_EQ(h.Remove(path), 0);
  }
  // The name fits the buffer: a shorter one when room is short, none when
  // there is no room for one character (the path is then unchanged).
  char tight[12] = "C:\\TEXTS\\";
  // The folder takes 9 characters and the closing zero 1, so a size of 11 leaves room for a name
  // of one character.
  DosFile t = h.CreateUnique(tight, 11, OpenMode::WriteText);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::strlen(tight), 10u);
  t->Close();
  char full[10] = "C:\\TEXTS\\";
  // Here 9 characters and the zero fill all 10 bytes.
  EXPECT_EQ(h.CreateUnique(full, 10, OpenMode::WriteText), nullptr);
  EXPECT_STREQ(full, "C:\\TEXTS\\");
  char nodir[80] = "C:\\NODIR\\";
  EXPECT_EQ(h.CreateUnique(nodir, 80, OpenMode::WriteText), nullptr);
  EXPECT_STREQ(nodir, "C:\\NODIR\\");
  char reading[80] = "C:\\TEXTS\\";
  EXPECT_EQ(h.CreateUnique(reading, 80, OpenMode::ReadText), nullptr);
}

// The read-only attribute (no write permission for the file's owner) holds
// whoever runs the reader, root included: such a file is not opened for
// writing, not removed and not replaced.
TEST(DosDrivesTest, ReadOnlyFilesAreNeitherWrittenRemovedNorReplaced) {
  TestHost h;
  h.WriteFile("RO.TXT", "kept");
  h.WriteFile("NEW.TXT", "new");
  // The mode is changed from the host's side after the file is written. The host would let root
  // write to such a file, so the refusals below have to come from a look at the mode.
  ASSERT_EQ(::chmod(h.HostPath("RO.TXT").c_str(), 0444), 0);
  EXPECT_EQ(h.Open("C:\\RO.TXT", OpenMode::WriteText), nullptr);
  EXPECT_EQ(h.Remove("C:\\RO.TXT"), -1);
  EXPECT_EQ(h.Replace("C:\\NEW.TXT", "C:\\RO.TXT"), -1);
  EXPECT_EQ(h.ReadFile("RO.TXT"), "kept");
  EXPECT_EQ(h.ReadFile("NEW.TXT"), "new");
  DosFile r = h.Open("C:\\RO.TXT", OpenMode::ReadText);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReadToEnd(*r), "kept");
  // A read-only file may still be moved to a new name, as DOS allows.
  EXPECT_EQ(h.Replace("C:\\RO.TXT", "C:\\MOVED.TXT"), 0);
  EXPECT_EQ(h.ReadFile("MOVED.TXT"), "kept");
  ::chmod(h.HostPath("MOVED.TXT").c_str(), 0644);
}

TEST(DosDrivesTest, DrivesAndCurrentDirectories) {
  TestHost h;
  h.WriteFile("TEXTS/OLD/X.TXT", "x");
  h.WriteFile("My Books/Y.TXT", "y");
  fs::create_directories(h.HostPathA("DISK"));
  char buf[80];
  // Drives are counted from 0 for A:, so C: is 2.
  EXPECT_EQ(h.GetDrive(), 2);
  ASSERT_EQ(h.GetCurDir(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "C:\\");
  // The directory is reported in upper case whatever case was typed, and a failed ChDir further
  // down must leave it as it was.
  EXPECT_EQ(h.ChDir("texts"), 0);
  ASSERT_EQ(h.GetCurDir(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "C:\\TEXTS");
  EXPECT_EQ(h.ChDir("OLD"), 0);
  EXPECT_EQ(h.ChDir(".."), 0);
  EXPECT_EQ(h.ChDir("NOPE"), -1);
  ASSERT_EQ(h.GetCurDir(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "C:\\TEXTS");
  EXPECT_EQ(h.GetCurDir(buf, 8), -1);  // "C:\TEXTS" needs 9
  // A folder with a long host name is entered, and then reported, by its short alias.
  EXPECT_EQ(h.ChDir("\\MYBOOK~1"), 0);
  ASSERT_EQ(h.GetCurDir(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "C:\\MYBOOK~1");
  EXPECT_EQ(h.ChDir("C:\\TEXTS\\OLD\\X.TXT"), -1);  // a file is no directory
  // A drive letter changes that drive's directory, not the default drive.
  EXPECT_EQ(h.ChDir("A:\\DISK"), 0);
  EXPECT_EQ(h.GetDrive(), 2);
  // SetDrive is given no result to check here; asking GetDrive afterwards shows that the unmapped
  // drive was ignored.
  h.SetDrive(1);  // B: is not mapped
  EXPECT_EQ(h.GetDrive(), 2);
  h.SetDrive(0);
  EXPECT_EQ(h.GetDrive(), 0);
  // A:'s directory was set while C: was the default drive, and C:'s must still be there after
  // switching back: each drive keeps its own.
  ASSERT_EQ(h.GetCurDir(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "A:\\DISK");
  h.SetDrive(2);
  ASSERT_EQ(h.GetCurDir(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "C:\\MYBOOK~1");
  // Relative paths follow the current directory.
  EXPECT_EQ(h.drives().Resolve("Y.TXT", true), h.drives().HostRoot('C') + "/My Books/Y.TXT");
  // The way back from a host path to a DOS path, with the alias for the long folder name. A host
  // path outside the drives gives an empty string.
  EXPECT_EQ(h.drives().DosPathOf(h.HostPath("My Books/Y.TXT")), "C:\\MYBOOK~1\\Y.TXT");
  EXPECT_EQ(h.drives().DosPathOf(h.DriveCDir()), "C:\\");
  EXPECT_EQ(h.drives().DosPathOf("/"), "");
}

TEST(DosFindTest, PatternsAndAttributeMasks) {
  TestHost h;
  h.WriteFile("TEXTS/A.TXT", std::string(1500, 'a'));
  h.WriteFile("TEXTS/B.TXT", "");
  h.WriteFile("TEXTS/notes.doc", "12");
  // A leading dot makes a file hidden in DOS terms. It gets the alias HIDDEN~1.TXT and is listed
  // only when the mask asks for hidden files.
  h.WriteFile("TEXTS/.hidden.txt", "h");
  h.WriteFile("TEXTS/RO.TXT", "r");
  ::chmod(h.HostPath("TEXTS/RO.TXT").c_str(), 0444);
  fs::create_directories(h.HostPath("TEXTS/OLD"));
  fs::create_directories(h.HostPath("TEXTS/BOOKS"));
  h.WriteFile("ROOT.TXT", "r");

  using V = std::vector<std::string>;
  // Each string is the name, the attributes in hex and the size: 20 is a plain file, 10 a folder,
  // 21 adds read-only and 22 hidden. The mask adds kinds to the plain files instead of selecting
  // one kind, and read-only files appear with any of the masks used here.
  EXPECT_EQ(FindAll(h, "C:\\TEXTS\\*.*", kAttrDirectory),
            (V{". 10 0", ".. 10 0", "A.TXT 20 1500", "B.TXT 20 0", "BOOKS 10 0", "NOTES.DOC 20 2",
               "OLD 10 0", "RO.TXT 21 1"}));
  EXPECT_EQ(FindAll(h, "C:\\TEXTS\\*.txt", 0), (V{"A.TXT 20 1500", "B.TXT 20 0", "RO.TXT 21 1"}));
  EXPECT_EQ(FindAll(h, "C:\\TEXTS\\*.*", 0),
            (V{"A.TXT 20 1500", "B.TXT 20 0", "NOTES.DOC 20 2", "RO.TXT 21 1"}));
  EXPECT_EQ(FindAll(h, "C:\\TEXTS\\*.TXT", kAttrHidden),
            (V{"A.TXT 20 1500", "B.TXT 20 0", "HIDDEN~1.TXT 22 1", "RO.TXT 21 1"}));
  // The root has no "." or "..".
  EXPECT_EQ(FindAll(h, "C:\\*.*", kAttrDirectory), (V{"ROOT.TXT 20 1", "TEXTS 10 0"}));
  // Relative to the current directory, and through "C:".
  ASSERT_EQ(h.ChDir("TEXTS"), 0);
  EXPECT_EQ(FindAll(h, "*.DOC", 0), (V{"NOTES.DOC 20 2"}));
  EXPECT_EQ(FindAll(h, "C:*.DOC", 0), (V{"NOTES.DOC 20 2"}));
  // ".." is taken from TEXTS, the current directory, so this searches the root.
  EXPECT_EQ(FindAll(h, "..\\*.TXT", 0), (V{"ROOT.TXT 20 1"}));
  EXPECT_EQ(FindAll(h, "*.XYZ", 0), V{});
  EXPECT_EQ(FindAll(h, "C:\\NOPE\\*.*", 0x10), V{});
  DosFindData f;
  // A search record that no search has filled gives no entry.
  EXPECT_EQ(h.FindNext(f), -1);
}

TEST(DosFindTest, ListsTenThousandFiles) {
  TestHost h;
  fs::create_directories(h.HostPath("MANY"));
  for (int i = 0; i < 10000; ++i) {
    char name[20];
    // Five padded digits keep the name within eight characters and make the order by name the
    // order by number, which the checks of the first and last entry need.
    std::snprintf(name, sizeof name, "F%05d.TXT", i);
    std::FILE* f = std::fopen(h.HostPath(std::string("MANY/") + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::vector<std::string> all = FindAll(h, "C:\\MANY\\*.TXT", 0);
  // Stops the test on a wrong count, since front and back must not be called on an empty list.
  ASSERT_EQ(all.size(), 10000u);
  EXPECT_EQ(all.front(), "F00000.TXT 20 0");
  EXPECT_EQ(all.back(), "F09999.TXT 20 0");
}

}  // namespace
}  // namespace kw::host
