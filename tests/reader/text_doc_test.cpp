#include "reader/text_doc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "reader/word_scan.h"
#include "support/reader_fixture.h"
#include "support/test_host.h"

namespace kw {
namespace {

using testing::AllEvents;
using testing::NextEvent;
using testing::OpenText;
using testing::TestHost;
using Events = std::vector<std::string>;

std::string Repeat(char c, size_t n) { return std::string(n, c); }

struct EventCase {
  const char* name;
  std::string text;
  Events events;
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class WordReaderEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(WordReaderEvents, GivesTheEventsOfItsText) {
  TestHost host;
  const EventCase& c = GetParam();
  auto doc = OpenText(host, c.text);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(AllEvents(doc.get()), c.events);
  // Once the text is exhausted every call gives the end of the text.
  EXPECT_EQ(NextEvent(doc.get()), "EOT");
  EXPECT_EQ(NextEvent(doc.get()), "EOT");
}

const std::string k255 = Repeat('a', 255);
const std::string k45 = Repeat('b', 45);

INSTANTIATE_TEST_SUITE_P(
    Texts, WordReaderEvents,
    ::testing::Values(
        EventCase{"Empty", "", {"EOT"}},
        EventCase{"ParagraphBreak",
                  "one two\r\n\r\nthree\r\n",
                  {"one", "two", "EOL", "EOL", "three", "EOT"}},
        EventCase{"BlankBeforeLineEnd",
                  "one two \r\n\r\nthree\r\n",
                  {"one", "two", "EOL", "EOL", "EOL", "three", "EOT"}},
        EventCase{"BlanksOnlyLine", " \t \r\nx\r\n", {"EOL", "x", "EOT"}},
        EventCase{"TabsAndRunsOfBlanks", "a\t\tb   c\r\n", {"a", "b", "c", "EOT"}},
        EventCase{"LineOf300Letters",
                  Repeat('a', 255) + k45 + "\r\n",
                  {k255, k45, "EOT"}},
        EventCase{"LineOf255Characters",
                  k255 + "\r\nb\r\n",
                  {k255, "EOL", "EOL", "b", "EOT"}},
        EventCase{"LineOf510Characters",
                  k255 + k255 + "\r\nb\r\n",
                  {k255, k255, "EOL", "EOL", "b", "EOT"}},
        // 250 letters, a space and 10 letters: the chunk boundary cuts the
        // second word after 4 letters.
        EventCase{"WordSplitAtChunkBoundary",
                  Repeat('a', 250) + " " + Repeat('b', 10) + "\r\n",
                  {Repeat('a', 250), Repeat('b', 4), Repeat('b', 6), "EOT"}},
        EventCase{"CtrlZEndsTheText", "one\x1Atwo\r\nthree\r\n", {"one", "EOT"}},
        EventCase{"NoFinalLineEnd", "one two", {"one", "two", "EOT"}},
        EventCase{"BareLineFeeds", "one\n\ntwo", {"one", "EOL", "EOL", "two", "EOT"}},
        EventCase{"CarriageReturnsDropped", "a\rb\r\n", {"ab", "EOT"}},
        EventCase{"HighBytesAreWordCharacters", "\xE4\xF6 \x80\r\n", {"\xE4\xF6", "\x80", "EOT"}},
        EventCase{"ControlCharactersAreWordCharacters",
                  "a\x01" "b\x1B" "c\x1F \x7F\r\n",
                  {"a\x01" "b\x1B" "c\x1F", "\x7F", "EOT"}},
        // A NUL byte ends its chunk: the rest of that line is not read.
        EventCase{"NulEndsTheChunk", std::string("ab\0cd ef\r\ngh", 13), {"ab", "gh", "EOT"}},
        EventCase{"LongWordsAndDelimiterRuns",
                  "abcdefghijklmnopqrstuvwxyz0123456789 \t \t x\r\n",
                  {"abcdefghijklmnopqrstuvwxyz0123456789", "x", "EOT"}}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

TEST(TextDocTest, OpensWithOnePageAndNoBookmarks) {
  TestHost host;
  auto doc = OpenText(host, "hello\r\n");
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(doc->Path, "C:\\T.TXT");
  EXPECT_EQ(doc->FileSize, 7);
  EXPECT_EQ(doc->PageCount, 1);
  EXPECT_EQ(doc->CurrentPage, 0);
  EXPECT_EQ(doc->PageStarts[0], 0);
  for (int32_t b : doc->Bookmarks) EXPECT_EQ(b, 0);
}

TEST(TextDocTest, EmptyFileHasSizeZeroAndOnePage) {
  TestHost host;
  auto doc = OpenText(host, "");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->FileSize, 0);
  EXPECT_EQ(NextEvent(doc.get()), "EOT");
  EXPECT_EQ(doc->PageCount, 1);
  EXPECT_EQ(doc->ChunkPos, 0);
}

TEST(TextDocTest, RefusesMissingFilesAndPathsThatDoNotFit) {
  TestHost host;
  EXPECT_EQ(OpenTextDoc("C:\\NONE.TXT"), nullptr);
  EXPECT_EQ(OpenTextDoc(nullptr), nullptr);

  // C:\ + six 8-character directories + a 7.1 directory + an 8.3 file name is
  // 79 characters; one more letter in the last directory makes 80.
  std::string dirs;
  for (int i = 0; i < 6; ++i) dirs += "DDDDDDD" + std::to_string(i) + "/";
  for (const char* last : {"DDDDDDD.D", "DDDDDDDD.D"}) {
    std::string rel = dirs + last + "/FILENAME.TXT";
    host.WriteFile(rel, "word\r\n");
    std::string dos = "C:\\" + rel;
    for (char& ch : dos) {
      if (ch == '/') ch = '\\';
    }
    TextDoc* doc = OpenTextDoc(dos.c_str());
    if (dos.size() <= 79) {
      ASSERT_NE(doc, nullptr) << dos;
      EXPECT_EQ(std::string(doc->Path), dos);
      EXPECT_EQ(NextEvent(doc), "word");
      CloseTextDoc(doc);
    } else {
      EXPECT_EQ(dos.size(), 80u);
      EXPECT_EQ(doc, nullptr) << "a path of 80 characters is refused, not cut";
      CloseTextDoc(doc);
    }
  }
}

TEST(TextDocTest, RefusesTextsOfTwoGigabytesOrMore) {
  TestHost host;
  // Sparse files: nothing is written but their sizes.
  struct Case {
    const char* name;
    off_t size;
    bool opens;
  };
  for (const Case& c : {Case{"MAX.TXT", 0x7FFFFFFF, true}, Case{"TWOGIB.TXT", 0x80000000LL, false},
                        Case{"HUGE.TXT", 0x100000005LL, false}}) {
    host.WriteFile(c.name, "");
    ASSERT_EQ(truncate(host.HostPath(c.name).c_str(), c.size), 0);
    TextDoc* doc = OpenTextDoc((std::string("C:\\") + c.name).c_str());
    if (c.opens) {
      ASSERT_NE(doc, nullptr) << c.name;
      EXPECT_EQ(doc->FileSize, 0x7FFFFFFF);
    } else {
      EXPECT_EQ(doc, nullptr) << c.name;
    }
    CloseTextDoc(doc);
  }
  CloseTextDoc(nullptr);  // accepted, does nothing
}

// The largest text has its last byte at 2^31 - 2: reading it to its end
// takes the reader to position 2^31 - 1, which still counts as a position.
TEST(TextDocTest, ReadsTheLargestTextToItsEnd) {
  TestHost host;
  const std::string tail = "last words\r\n";
  const off_t size = 0x7FFFFFFF;
  const off_t tail_at = size - static_cast<off_t>(tail.size());
  host.WriteFile("MAX.TXT", "");
  {
    // Sparse: only the tail is written.
    std::FILE* f = std::fopen(host.HostPath("MAX.TXT").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, tail_at, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  testing::DocPtr doc(OpenTextDoc("C:\\MAX.TXT"));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->FileSize, size);
  doc->PageStarts[1] = static_cast<int32_t>(tail_at);
  doc->PageCount = 2;
  ASSERT_EQ(SeekPage(doc.get(), 1), 1);
  EXPECT_EQ(AllEvents(doc.get()), (Events{"last", "words", "EOT"}));
  EXPECT_EQ(doc->ChunkPos, size);
  EXPECT_EQ(ParsePosition(doc.get()), size);
  EXPECT_EQ(PageOfPosition(doc.get(), ParsePosition(doc.get())), 1);
  EXPECT_EQ(NextEvent(doc.get()), "EOT");
  EXPECT_EQ(doc->ChunkPos, size);
}

TEST(TextDocTest, ChunkPosAtTheEndIsTheSizeOrTheCtrlZ) {
  TestHost host;
  auto plain = OpenText(host, "one two\r\nthree\r\n", "PLAIN.TXT");
  AllEvents(plain.get());
  EXPECT_EQ(plain->ChunkPos, 16);
  auto ended = OpenText(host, "one two\r\nthree\x1Arest\r\n", "CTRLZ.TXT");
  AllEvents(ended.get());
  EXPECT_EQ(ended->ChunkPos, 14);
}

// ParsePosition after a number of NextWord calls.
struct PositionCase {
  const char* text;
  int calls;
  int32_t position;
};

TEST(TextDocTest, ParsePositionCountsCharactersOfTheChunk) {
  const PositionCase cases[] = {
      {"one two\r\nthree\r\n", 1, 4},  // on "two"
      {"one two\r\nthree\r\n", 2, 8},  // after the eaten line end: its LF byte
      {"one two \r\nthree\r\n", 3, 9},  // the end of line after the blank
      {"\r\n\r\nx", 1, 0},             // an empty line: on its line end
      {"\r\n\r\nx", 2, 1},             // after it: the LF byte
      {"\r\n\r\nx", 3, 2},             // the next empty line starts at its CR
      {"ab\r\ncd ef\r\n", 2, 7},       // chunk 2 starts at 4; "ef" at 4 + 3
  };
  TestHost host;
  for (const PositionCase& c : cases) {
    auto doc = OpenText(host, c.text);
    for (int i = 0; i < c.calls; ++i) NextEvent(doc.get());
    EXPECT_EQ(ParsePosition(doc.get()), c.position) << c.text << " after " << c.calls;
  }
}

TEST(TextDocTest, ReadingFromTheLineFeedGivesALineEndAlone) {
  TestHost host;
  auto doc = OpenText(host, "one two\r\nthree\r\n");
  NextEvent(doc.get());
  NextEvent(doc.get());
  doc->PageStarts[1] = ParsePosition(doc.get());
  doc->PageCount = 2;
  ASSERT_EQ(SeekPage(doc.get(), 1), 1);
  EXPECT_EQ(AllEvents(doc.get()), (Events{"EOL", "EOL", "three", "EOT"}));
}

TEST(TextDocTest, PushedBackWordComesAgainAndTheRestIsUnchanged) {
  TestHost host;
  auto doc = OpenText(host, "one two\r\nthree\r\n");
  EXPECT_EQ(NextEvent(doc.get()), "one");
  EXPECT_EQ(NextEvent(doc.get()), "two");
  PushBackWord(doc.get());
  EXPECT_EQ(ParsePosition(doc.get()), 4);
  EXPECT_EQ(AllEvents(doc.get()), (Events{"two", "three", "EOT"}));
}

TEST(TextDocTest, PushBackAtTheEndOfAFullChunk) {
  TestHost host;
  // The first chunk is 255 characters and ends inside the word of b's.
  std::string bs = Repeat('b', 54);
  auto doc = OpenText(host, Repeat('a', 200) + " " + bs + "cc dd\r\n");
  EXPECT_EQ(NextEvent(doc.get()), Repeat('a', 200));
  EXPECT_EQ(NextEvent(doc.get()), bs);
  PushBackWord(doc.get());
  EXPECT_EQ(ParsePosition(doc.get()), 201);
  EXPECT_EQ(NextEvent(doc.get()), bs);
  EXPECT_EQ(doc->ChunkPos, 0);
  EXPECT_EQ(NextEvent(doc.get()), "cc");  // the next chunk is read
  EXPECT_EQ(doc->ChunkPos, 255);
  EXPECT_EQ(AllEvents(doc.get()), (Events{"dd", "EOT"}));
}

// Pushing back any word, once, changes nothing of what is read after it.
TEST(TextDocTest, PushBackAfterEveryWordKeepsTheEventSequence) {
  TestHost host;
  std::mt19937 rng(7);
  const char alphabet[] = "abc  \t\n\r";
  for (int round = 0; round < 40; ++round) {
    std::string text;
    size_t length = rng() % 1500;
    for (size_t i = 0; i < length; ++i) text.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    auto plain = OpenText(host, text, "A.TXT");
    Events expected = AllEvents(plain.get());
    auto pushed = OpenText(host, text, "B.TXT");
    Events got;
    for (;;) {
      std::string e = NextEvent(pushed.get());
      if (e != "EOL" && e != "EOT") {
        PushBackWord(pushed.get());
        std::string again = NextEvent(pushed.get());
        ASSERT_EQ(again, e);
      }
      got.push_back(e);
      if (e == "EOT") break;
    }
    EXPECT_EQ(got, expected) << "round " << round;
  }
}

TEST(TextDocTest, SeekPageReachesKnownPagesOnly) {
  TestHost host;
  auto doc = OpenText(host, "alpha beta gamma delta\r\n");
  doc->PageStarts[1] = 6;
  doc->PageStarts[2] = 17;
  doc->PageCount = 3;
  EXPECT_EQ(NextEvent(doc.get()), "alpha");

  // Outside the known pages: nothing changes, the reader goes on where it was.
  EXPECT_EQ(SeekPage(doc.get(), 3), 0);
  EXPECT_EQ(SeekPage(doc.get(), -1), 0);
  EXPECT_EQ(doc->CurrentPage, 0);
  EXPECT_EQ(NextEvent(doc.get()), "beta");

  ASSERT_EQ(SeekPage(doc.get(), 2), 1);
  EXPECT_EQ(doc->CurrentPage, 2);
  EXPECT_EQ(NextEvent(doc.get()), "delta");
  EXPECT_EQ(doc->ChunkPos, 17);
  ASSERT_EQ(SeekPage(doc.get(), 1), 1);
  EXPECT_EQ(NextEvent(doc.get()), "beta");
  ASSERT_EQ(SeekPage(doc.get(), 0), 1);
  EXPECT_EQ(NextEvent(doc.get()), "alpha");
}

TEST(TextDocTest, PageOfPosition) {
  TextDoc* doc = new TextDoc();
  const int32_t starts[] = {0, 100, 250, 400, 900};
  for (int i = 0; i < 5; ++i) doc->PageStarts[i] = starts[i];
  doc->PageStarts[5] = 50;  // beyond PageCount: never looked at
  doc->PageCount = 5;
  struct Case {
    int32_t position;
    int16_t page;
  };
  for (Case c : {Case{0, 0}, Case{99, 0}, Case{100, 1}, Case{400, 3}, Case{899, 3}, Case{900, 4},
                 Case{2000000000, 4}, Case{-1, -1}}) {
    EXPECT_EQ(PageOfPosition(doc, c.position), c.page) << c.position;
  }
  // Starts that do not ascend (after a change of font): the search stops at
  // the first start beyond the position.
  doc->PageStarts[2] = 1000;
  EXPECT_EQ(PageOfPosition(doc, 950), 1);
  delete doc;
}


// The word reader as the rules state it, over the text as text mode reads it
// (carriage returns dropped, Ctrl-Z ends it): chunks of at most 255
// characters up to and including a line end, each ending at its first NUL.
Events ReferenceEvents(const std::string& file) {
  std::string text;
  for (char c : file) {
    if (c == '\x1A') break;
    if (c != '\r') text.push_back(c);
  }
  Events out;
  size_t at = 0;
  auto delimiter = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    size_t length = std::min(end == std::string::npos ? text.size() - at : end - at + 1, size_t{255});
    std::string raw = text.substr(at, length);
    at += length;
    std::string chunk = raw.substr(0, raw.find('\0'));
    size_t i = 0;
    if (raw[0] == '\n') out.push_back("EOL");
    for (;;) {
      while (i < chunk.size() && delimiter(chunk[i])) ++i;
      if (i == chunk.size()) {
        out.push_back("EOL");
        break;
      }
      size_t j = i;
      while (j < chunk.size() && !delimiter(chunk[j])) ++j;
      out.push_back(chunk.substr(i, j - i));
      if (j == chunk.size() || j + 1 == chunk.size()) break;  // next call: a new chunk
      i = j + 1;
    }
  }
  out.push_back("EOT");
  return out;
}

TEST(TextDocTest, EventsMatchTheRulesOverRandomTexts) {
  TestHost host;
  std::mt19937 rng(99);
  const std::string alphabet = "aZ09~!\x01\x1B\x1F\x7F\x80\xFF  \t\n\r";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    size_t length = rng() % 2000;
    while (text.size() < length) {
      unsigned kind = rng() % 100;
      if (kind < 3) {
        text += std::string(rng() % 400, 'w');  // words across chunk boundaries
      } else if (kind < 4) {
        text.push_back('\0');
      } else if (kind == 4 && rng() % 4 == 0) {
        text.push_back('\x1A');
      } else if (kind < 12) {
        text += "\r\n";
      } else {
        text.push_back(alphabet[rng() % alphabet.size()]);
      }
    }
    auto doc = OpenText(host, text);
    ASSERT_EQ(AllEvents(doc.get()), ReferenceEvents(text)) << "round " << round;
  }
}

// A page that begins in the line just read takes the rest of it from Line
// instead of reading the file again, where that is what reading again
// gives: the line is plain (no carriage return but its line end's) and Line
// holds it as read. Either way the chunks from the page's start on are the
// ones a fresh text gives from there.
TEST(TextDocTest, APageBeginningInTheLineJustReadTakesItsRestFromLine) {
  struct RestCase {
    const char* name;
    std::string text;
    int32_t page_start;
    bool words_read;  // the word reader went through the line (it writes into Line)
    bool from_line;   // the rest is taken from Line
  };
  const RestCase cases[] = {
      {"inside a cr lf line", "In the beginning\r\nGod created\r\n", 7, false, true},
      {"on its line end", "In the beginning\r\nGod\r\n", 16, false, true},
      {"at its first character", "In the beginning\r\nGod\r\n", 0, false, true},
      {"inside an lf line", "In the beginning\nGod\n", 3, false, true},
      {"past the line", "In the beginning\r\nGod created\r\n", 20, false, false},
      {"a lone carriage return", "In the\rbeginning\r\nGod\r\n", 8, false, false},
      {"a line cut at a chunk", std::string(300, 'w') + "\r\nGod\r\n", 100, false, false},
      {"after the word reader", "In the beginning\r\nGod created\r\n", 7, true, false},
  };
  for (const RestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost host;
    auto doc = OpenText(host, c.text, "A.TXT");
    auto fresh = OpenText(host, c.text, "B.TXT");
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(fresh, nullptr);
    if (c.words_read) {
      NextEvent(doc.get());
    } else {
      ASSERT_GT(word_scan::ReadNextChunk(doc.get()), 0);
    }
    for (TextDoc* d : {doc.get(), fresh.get()}) {
      d->PageStarts[1] = c.page_start;
      d->PageCount = 2;
      ASSERT_EQ(SeekPage(d, 1), 1);
    }
    EXPECT_EQ(doc->LineWaiting > 0, c.from_line);
    for (int chunk = 0; chunk < 3; ++chunk) {
      int n = word_scan::ReadNextChunk(doc.get());
      ASSERT_EQ(n, word_scan::ReadNextChunk(fresh.get())) << "chunk " << chunk;
      if (n == 0) break;
      EXPECT_EQ(doc->ChunkPos, fresh->ChunkPos) << "chunk " << chunk;
      EXPECT_EQ(std::string(doc->Line, static_cast<size_t>(n)),
                std::string(fresh->Line, static_cast<size_t>(n)));
    }
  }
}

}  // namespace
}  // namespace kw
