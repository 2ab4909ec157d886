// kwtext: UTF-8 and Latin-1 texts into DOS texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "convert/convert.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace {

using namespace kw::tool_testing;

TEST(KwTextConvert, TableOfCharacters) {
  struct Case {
    std::string in;
    CodePage cp;
    InputEncoding from;
    std::string out;
    size_t unmapped;
  } cases[] = {
      {"\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x98there\xE2\x80\x99", CodePage::Cp437, InputEncoding::Utf8,
       "\"Hi\" 'there'\r\n", 0},
      {"a\xE2\x80\x93" "b\xE2\x80\x94" "c", CodePage::Cp437, InputEncoding::Utf8, "a-b--c\r\n", 0},
      {"wait\xE2\x80\xA6", CodePage::Cp437, InputEncoding::Utf8, "wait...\r\n", 0},
      {"a\xC2\xA0" "b\xE2\x80\xAF" "c", CodePage::Cp850, InputEncoding::Utf8, "a b c\r\n", 0},
      {"\xEF\xBB\xBFx", CodePage::Cp437, InputEncoding::Utf8, "x\r\n", 0},
      {"\xC3\xA9t\xC3\xA9", CodePage::Cp437, InputEncoding::Utf8, "\x82t\x82\r\n", 0},
      {"\xC3\x98", CodePage::Cp850, InputEncoding::Utf8, "\x9D\r\n", 0},  // Ø is in CP850 only
      {"\xC3\x98", CodePage::Cp437, InputEncoding::Utf8, "O\r\n", 0},
      {"\xC3\xA9", CodePage::Latin1, InputEncoding::Utf8, "\xE9\r\n", 0},
      {"\xE2\x82\xAC" "5", CodePage::Cp437, InputEncoding::Utf8, "EUR5\r\n", 0},
      {"\xC5\x91\xC5\x81", CodePage::Cp437, InputEncoding::Utf8, "oL\r\n", 0},       // ő Ł
      {"\xC3\x9F", CodePage::Latin1, InputEncoding::Utf8, "\xDF\r\n", 0},            // ß
      {"\xCE\xB2", CodePage::Cp437, InputEncoding::Utf8, "\xE1\r\n", 0},             // β drawn as CP437's ß
      {"\xE4\xB8\xAD!", CodePage::Cp437, InputEncoding::Utf8, "?!\r\n", 1},         // 中
      {"Cafe\xCC\x81 nai\xCC\x88ve", CodePage::Cp437, InputEncoding::Utf8, "Caf\x82 na\x8Bve\r\n", 0},
      {"q\xCC\x81", CodePage::Cp437, InputEncoding::Utf8, "q\r\n", 0},  // no such letter: the mark goes
      {"so\xC2\xAD" "ft", CodePage::Cp437, InputEncoding::Utf8, "soft\r\n", 0},      // soft hyphen
      {"\xE9\x93x\x94", CodePage::Cp437, InputEncoding::Latin1, "\x82\"x\"\r\n", 0},  // Latin-1 (with 1252 quotes)
      {"a\nb\r\nc\rd", CodePage::Cp437, InputEncoding::Utf8, "a\r\nb\r\nc\r\nd\r\n", 0},
      {"a\r\n\r\nb\n", CodePage::Cp437, InputEncoding::Utf8, "a\r\n\r\nb\r\n", 0},
      {"a\x1A" "b\x07\tc", CodePage::Cp437, InputEncoding::Utf8, "ab\tc\r\n", 0},  // Ctrl-Z would end the text
      {"p\xE2\x80\xA9q", CodePage::Cp437, InputEncoding::Utf8, "p\r\n\r\nq\r\n", 0},
      {"", CodePage::Cp437, InputEncoding::Utf8, "", 0},
  };
  for (const auto& c : cases) {
    ConvertOptions options;
    options.code_page = c.cp;
    options.from = c.from;
    ConvertResult r = ConvertToDos(c.in, options);
    ASSERT_TRUE(r.ok) << c.in << ": " << r.error;
    EXPECT_EQ(r.text, c.out) << c.in;
    EXPECT_EQ(r.unmapped, c.unmapped) << c.in;
  }
}

// Texts of other scripts in the DOS code page made for them, and what a code
// page lacks: soft hyphens never reach the text, romanisation when asked.
TEST(KwTextConvert, CodePagesOfOtherScripts) {
  struct Case {
    const char* name;
    std::string in;
    CodePage cp;
    bool romanize;
    std::string out;
  } cases[] = {
      {"Russian in cp866", "\xD0\x9C\xD0\xB8\xD1\x80 \xD1\x91\xD0\xB6", CodePage::Cp866, false,
       "\x8C\xA8\xE0 \xF1\xA6\r\n"},  // Мир ёж
      {"Czech in cp852", "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88",
       CodePage::Cp852, false, "P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5\r\n"},  // Příliš žluťoučký kůň
      {"Greek in cp737", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", CodePage::Cp737,
       false, "\x89\x98\xA2\x9E\xA3\xE2\xA8\x98\r\n"},  // Καλημέρα
      {"polytonic Greek loses its accents", "\xE1\xBC\x80\xCE\xB3", CodePage::Cp737, false, "\x98\x9A\r\n"},  // ἀγ
      {"Cyrillic decomposed", "\xD0\xB8\xCC\x86", CodePage::Cp866, false, "\xA9\r\n"},  // и + breve = й
      {"Cyrillic romanized", "\xD0\x96\xD1\x83\xD0\xBA \xD1\x89\xD0\xB8", CodePage::Cp437, true,
       "Zhuk shchi\r\n"},
      {"Greek romanized even where cp437 has the letter", "\xCE\xB1\xCE\xB8\xCF\x8E", CodePage::Cp437, true,
       "atho\r\n"},
      {"Cyrillic unasked in cp437", "\xD0\x96", CodePage::Cp437, false, "?\r\n"},
      {"soft hyphen in cp850", "Silben\xC2\xAD" "trennung", CodePage::Cp850, false, "Silbentrennung\r\n"},
      {"soft hyphen in latin1", "Silben\xC2\xAD" "trennung", CodePage::Latin1, false, "Silbentrennung\r\n"},
      {"euro in cp858", "\xE2\x82\xAC", CodePage::Cp858, false, "\xD5\r\n"},
  };
  for (const auto& c : cases) {
    ConvertOptions options;
    options.code_page = c.cp;
    options.romanize = c.romanize;
    ConvertResult r = ConvertToDos(c.in, options);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.text, c.out) << c.name;
  }
}

// UTF-16 with either byte-order mark, read even when the caller expects
// UTF-8; other charsets through iconv; their errors with the input's offsets.
TEST(KwTextConvert, Utf16AndOtherCharsets) {
  auto utf16 = [](bool big, const std::u16string& s, bool bom) {
    std::string out = bom ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char16_t c : s) {
      char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  const std::u16string sample = u"caf\u00E9 \u2014 \U0001F600\n";
  for (bool big : {false, true}) {
    for (InputEncoding from : {InputEncoding::Utf8, InputEncoding::Utf16}) {
      ConvertOptions options;
      options.from = from;
      ConvertResult r = ConvertToDos(utf16(big, sample, true), options);
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.text, "caf\x82 -- ?\r\n");
      EXPECT_TRUE(r.had_bom);
      EXPECT_EQ(r.encoding, big ? "UTF-16BE" : "UTF-16LE");
    }
  }
  ConvertOptions le;
  le.from = InputEncoding::Utf16;
  EXPECT_EQ(ConvertToDos(utf16(false, u"ab", false), le).text, "ab\r\n");  // no mark: little-endian

  // A lone surrogate: the offset counts the byte-order mark.
  ConvertResult bad = ConvertToDos(utf16(false, u"ab", true) + "\x00\xDC" + "c", le);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error_offset, 6u) << bad.error;

  ConvertOptions koi;
  koi.from = InputEncoding::Charset;
  koi.charset = "KOI8-R";
  koi.code_page = CodePage::Cp866;
  ConvertResult r = ConvertToDos("\xED\xC9\xD2", koi);  // Мир
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "\x8C\xA8\xE0\r\n");
  koi.charset = "no-such-charset";
  EXPECT_FALSE(ConvertToDos("x", koi).ok);
  koi.charset = "UTF-8";
  r = ConvertToDos("ok\xC3", koi);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error_offset, 2u) << r.error;
}

TEST(KwTextConvert, InvalidUtf8IsReportedWithItsOffset) {
  struct Case {
    std::string in;
    size_t offset;
  } cases[] = {
      {"ab\xC3(", 2},            // a lead byte without its continuation
      {"abc\xC0\xAF", 3},        // overlong "/"
      {"\xED\xA0\x80", 0},       // a surrogate
      {"ok \xF4\x90\x80\x80", 3},  // above U+10FFFF
      {"x\x80", 1},              // a lone continuation byte
      {"end\xE2\x80", 3},        // cut short at the end
  };
  for (const auto& c : cases) {
    ConvertResult r = ConvertToDos(c.in, ConvertOptions{});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_offset, c.offset) << r.error;
    EXPECT_NE(r.error.find("offset " + std::to_string(c.offset)), std::string::npos) << r.error;
  }
}

TEST(KwTextConvert, LongLinesAreBrokenAtBlanksWithinTheChunkSize) {
  std::string para;
  for (int i = 0; i < 200; ++i) para += "word" + std::to_string(i) + (i % 7 ? " " : "   ");
  para.pop_back();  // no blank before the paragraph's own line end
  std::string longword(300, 'x');
  ConvertResult r = ConvertToDos(para + "\n\n" + longword + " tail\n", ConvertOptions{});
  ASSERT_TRUE(r.ok);
  std::istringstream lines(r.text);
  std::string line, words_in, words_out;
  int empty = 0;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    if (line.empty()) {
      ++empty;
      continue;
    }
    if (line != longword) {
      EXPECT_LE(line.size(), 254u);
    }
    EXPECT_NE(line.back(), ' ');  // a blank before the line end would add a line break
    EXPECT_NE(line.front(), ' ');
    std::istringstream w(line);
    std::string word;
    while (w >> word) words_out += word + " ";
  }
  EXPECT_EQ(empty, 1);  // the paragraph break stays the only empty line
  std::istringstream w(para + " " + longword + " tail");
  std::string word;
  while (w >> word) words_in += word + " ";
  EXPECT_EQ(words_out, words_in);
  EXPECT_GT(r.lines_wrapped, 3u);
}

// Lines of a DOS text, line ends checked and taken off.
std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += word + " ";
  return out;
}

// Every paragraph is wrapped, whatever it starts with; only a single word
// longer than the limit stands whole, on a line of its own, and is counted.
TEST(KwTextConvert, EveryLineIsWrappedButASingleWordLongerThanTheLimit) {
  std::string words;
  for (int i = 0; i < 400; ++i) words += "word" + std::to_string(i) + " ";
  words.pop_back();
  const std::string x300(300, 'x');
  struct Case {
    const char* name;
    std::string line;
    size_t long_words;
    std::string first;  // the first line written; empty: not checked
  } cases[] = {
      {"plain", words, 0, ""},
      {"starts with blanks", "    " + words, 0, ""},
      {"starts with blanks before a long word", "  " + x300 + " " + words, 1, "  " + x300},
      {"a long word inside", words + " " + x300 + " " + words, 1, ""},
      {"a long word at the end", words + " " + x300, 1, ""},
      {"blanks at the break", words.substr(0, 250) + std::string(30, ' ') + words, 0, ""},
      {"a long word alone", x300, 1, x300},
  };
  for (const Case& c : cases) {
    ConvertResult r = ConvertToDos(c.line + "\n", ConvertOptions{});
    ASSERT_TRUE(r.ok) << c.name;
    std::vector<std::string> lines = DosLines(r.text);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      ASSERT_FALSE(line.empty()) << c.name;  // no paragraph break added
      if (line.find(x300) == std::string::npos) {
        EXPECT_LE(line.size(), 254u) << c.name << ": line " << i;
      } else {
        EXPECT_EQ(line.substr(line.find_first_not_of(' ')), x300) << c.name << ": the long word stands alone";
      }
      if (i > 0) {
        EXPECT_NE(line.front(), ' ') << c.name << ": line " << i;
      }
      EXPECT_NE(line.back(), ' ') << c.name << ": line " << i;
    }
    EXPECT_EQ(Words(r.text), Words(c.line)) << c.name;
    EXPECT_EQ(r.long_words, c.long_words) << c.name;
    if (!c.first.empty()) {
      EXPECT_EQ(lines.front(), c.first) << c.name;
    }
  }

  // A line of nothing but blanks is cut to the limit; no word is counted.
  ConvertResult blanks = ConvertToDos(std::string(300, ' ') + "\n", ConvertOptions{});
  EXPECT_EQ(blanks.text, std::string(254, ' ') + "\r\n");
  EXPECT_EQ(blanks.long_words, 0u);

  // A megabyte without a blank, and a megabyte of short words, in one line:
  // in time linear in the line.
  std::string run(1 << 20, 'a');
  ConvertResult r = ConvertToDos(run + " end\n", ConvertOptions{});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, run + "\r\nend\r\n");
  EXPECT_EQ(r.long_words, 1u);
  std::string many;
  while (many.size() < (1u << 20)) many += "ab ";
  r = ConvertToDos(many + "\n", ConvertOptions{});
  ASSERT_TRUE(r.ok);
  for (const std::string& line : DosLines(r.text)) ASSERT_LE(line.size(), 254u);
  EXPECT_EQ(Words(r.text), Words(many));
}

TEST(KwTextTool, WritesDosTextAndReports) {
  TempDir dir;
  WriteBytes(dir / "in.txt", "\xEF\xBB\xBF\xE2\x80\x9CQuote\xE2\x80\x9D \xE4\xB8\xAD\n");
  auto r = RunProgram(KWTEXT_BINARY, {dir / "in.txt", dir / "OUT.TXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "OUT.TXT"), "\"Quote\" ?\r\n");
  EXPECT_NE(r.out.find("1 could not be mapped"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("U+4E2D"), std::string::npos) << r.err;

  // UTF-8 named with --from is obeyed: the invalid byte written as '?', its
  // offset named.
  WriteBytes(dir / "bad.txt", "caf\xE9 au lait");
  r = RunProgram(KWTEXT_BINARY, {dir / "bad.txt", dir / "BAD.TXT", "--from", "utf8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "BAD.TXT"), "caf? au lait\r\n");
  EXPECT_NE(r.out.find("1 invalid byte of UTF-8 written as '?' (at byte offset 3)"), std::string::npos) << r.out;
  // The same file read as Latin-1.
  r = RunProgram(KWTEXT_BINARY, {dir / "bad.txt", dir / "BAD.TXT", "--from", "latin1", "--codepage", "cp850"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "BAD.TXT"), "caf\x82 au lait\r\n");

  // UTF-16: read by its byte-order mark, or without one by its zero bytes.
  WriteBytes(dir / "u16.txt", std::string("\xFF\xFE" "h\0i\0\n\0", 8));
  r = RunProgram(KWTEXT_BINARY, {dir / "u16.txt", dir / "U16.TXT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "U16.TXT"), "hi\r\n");
  WriteBytes(dir / "nobom.txt", std::string("h\0i\0 \0t\0h\0e\0r\0e\0\n\0", 18));
  r = RunProgram(KWTEXT_BINARY, {dir / "nobom.txt", dir / "NOBOM.TXT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "NOBOM.TXT"), "hi there\r\n");
  EXPECT_NE(r.out.find("read as UTF-16LE"), std::string::npos) << r.out;
  r = RunProgram(KWTEXT_BINARY, {dir / "nobom.txt", dir / "NOBOM.TXT", "--from", "utf16le"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "NOBOM.TXT"), "hi there\r\n");

  // Bad option values are bad options: exit status 2.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--codepage", "cp1234"},
                                       {"--from", "no-such-charset"}, {"--wrap", "8"}}) {
    std::vector<std::string> args = {dir / "in.txt", dir / "X.TXT"};
    args.insert(args.end(), bad.begin(), bad.end());
    r = RunProgram(KWTEXT_BINARY, args);
    EXPECT_EQ(r.status, 2) << bad[0] << " " << bad[1] << ": " << r.err;
  }
  r = RunProgram(KWTEXT_BINARY, {dir / "missing.txt", dir / "X.TXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(kw::testing::FileExists(dir / "X.TXT"));
}

// Every code page's table, as iconv gave it, against Python's codecs (a
// reader of the same tables written independently), and the PC's pictures
// of the control codes (0x7F the house) that fonts draw.
TEST(KwTextCodePages, TablesAgreeWithPythonsCodecs) {
  TempDir dir;
  std::string table;
  for (CodePage cp : AllCodePages()) {
    for (unsigned c = 0; c < 256; ++c) {
      char line[64];
      std::snprintf(line, sizeof line, "%s %02X %X %X\n", CodePageName(cp), c,
                    static_cast<unsigned>(CodeToUnicode(cp, c, false)),
                    static_cast<unsigned>(CodeToUnicode(cp, c, true)));
      table += line;
    }
  }
  WriteBytes(dir / "tables.txt", table);
  auto r = RunProgram("/usr/bin/env", {"python3", std::string(KW_SOURCE_DIR) + "/tests/tools/check_codepages.py",
                                       dir / "tables.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("0 differ"), std::string::npos) << r.out;
  EXPECT_EQ(ParseCodePage("CP866"), CodePage::Cp866);
  EXPECT_EQ(ParseCodePage("ibm852"), CodePage::Cp852);
  EXPECT_EQ(ParseCodePage("737"), CodePage::Cp737);
  EXPECT_FALSE(ParseCodePage("cp1234").has_value());
}

TEST(KwTextCodePages, RoundTripOfEveryPrintableCode) {
  for (CodePage cp : AllCodePages()) {
    for (unsigned c = 32; c < 256; ++c) {
      if (c == 127 || (cp == CodePage::Latin1 && c >= 0x80 && c < 0xA0)) continue;
      char32_t u = CodeToUnicode(cp, c, false);
      if (u == 0) continue;  // a code the page leaves undefined (cp864 has some)
      auto back = UnicodeToCode(cp, u);
      ASSERT_TRUE(back.has_value()) << CodePageName(cp) << " " << c;
      EXPECT_EQ(*back, c) << CodePageName(cp) << " " << c;
    }
  }
  EXPECT_EQ(CodeToUnicode(CodePage::Cp437, 1, true), U'\x263A');
  EXPECT_EQ(CodeToUnicode(CodePage::Cp437, 1, false), U'\x01');
  EXPECT_FALSE(UnicodeToCode(CodePage::Cp437, 0x263A).has_value());  // only a picture of a control code
}

// An output that is the tool's own input, under its own name, through a
// link or a second hard link, is refused and the input stays; a read-only
// output stays too (the permission bits decide, for root as well).
TEST(KwTextTool, NeverWritesOverItsInputOrAReadOnlyFile) {
  TempDir dir;
  WriteBytes(dir / "a.txt", "The input.\n");
  std::filesystem::create_symlink(dir / "a.txt", dir / "link.txt");
  std::filesystem::create_hard_link(dir / "a.txt", dir / "hard.txt");
  WriteBytes(dir / "RO.TXT", "keep\r\n");
  std::filesystem::permissions(dir / "RO.TXT", std::filesystem::perms::owner_read);
  struct Case {
    const char* out;
    const char* reason;
  };
  const Case cases[] = {{"a.txt", "is the input itself"},
                        {"link.txt", "is the input itself"},
                        {"hard.txt", "is the input itself"},
                        {"RO.TXT", "read-only"}};
  for (const Case& c : cases) {
    auto r = RunProgram(KWTEXT_BINARY, {dir / "a.txt", dir / c.out});
    EXPECT_EQ(r.status, 1) << c.out << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.out << ": " << r.err;
  }
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "The input.\n");
  EXPECT_EQ(ReadBytes(dir / "RO.TXT"), "keep\r\n");
}

// A name from outside is shown with its control characters escaped, and a
// message is one line.
TEST(KwTextTool, NamesInMessagesAreEscapedOnOneLine) {
  TempDir dir;
  const std::string name = dir / "evil\n\x1b[2Jname.txt";
  auto r = RunProgram(KWTEXT_BINARY, {name, dir / "OUT.TXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("evil\\x0a\\x1b[2Jname.txt"), std::string::npos) << r.err;
  // The command line's own messages too.
  r = RunProgram(KWTEXT_BINARY, {dir / "a.txt", dir / "B.TXT", "extra\n\x1b[2J"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("extra\\x0a\\x1b[2J"), std::string::npos) << r.err;
}

}  // namespace
