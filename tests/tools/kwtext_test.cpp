// kwtext: UTF-8 and Latin-1 texts into DOS texts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/codepage.h"
#include "common/convert.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace {

using kw::testing::ReadBytes;
using kw::testing::RunProgram;
using kw::testing::TempDir;
using kw::testing::WriteBytes;
using namespace kwtools;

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

TEST(KwTextTool, WritesDosTextAndReports) {
  TempDir dir;
  WriteBytes(dir / "in.txt", "\xEF\xBB\xBF\xE2\x80\x9CQuote\xE2\x80\x9D \xE4\xB8\xAD\n");
  auto r = RunProgram(KWTEXT_BINARY, {dir / "in.txt", dir / "OUT.TXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "OUT.TXT"), "\"Quote\" ?\r\n");
  EXPECT_NE(r.out.find("1 could not be mapped"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("U+4E2D"), std::string::npos) << r.err;

  // Invalid UTF-8: an error with the offset, and nothing written.
  WriteBytes(dir / "bad.txt", "caf\xE9 au lait");
  r = RunProgram(KWTEXT_BINARY, {dir / "bad.txt", dir / "BAD.TXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("byte offset 3"), std::string::npos) << r.err;
  EXPECT_FALSE(kw::testing::FileExists(dir / "BAD.TXT"));
  // The same file read as Latin-1.
  r = RunProgram(KWTEXT_BINARY, {dir / "bad.txt", dir / "BAD.TXT", "--from", "latin1", "--codepage", "cp850"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "BAD.TXT"), "caf\x82 au lait\r\n");

  r = RunProgram(KWTEXT_BINARY, {dir / "in.txt", dir / "X.TXT", "--codepage", "cp1234"});
  EXPECT_EQ(r.status, 1);
  r = RunProgram(KWTEXT_BINARY, {dir / "missing.txt", dir / "X.TXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(kw::testing::FileExists(dir / "X.TXT"));
}

TEST(KwTextCodePages, RoundTripOfEveryPrintableCode) {
  for (CodePage cp : {CodePage::Cp437, CodePage::Cp850, CodePage::Latin1}) {
    for (unsigned c = 32; c < 256; ++c) {
      if (c == 127 || (cp == CodePage::Latin1 && c >= 0x80 && c < 0xA0)) continue;
      char32_t u = CodeToUnicode(cp, c, false);
      auto back = UnicodeToCode(cp, u);
      ASSERT_TRUE(back.has_value()) << CodePageName(cp) << " " << c;
      EXPECT_EQ(*back, c) << CodePageName(cp) << " " << c;
    }
  }
  EXPECT_EQ(CodeToUnicode(CodePage::Cp437, 1, true), U'\x263A');
  EXPECT_EQ(CodeToUnicode(CodePage::Cp437, 1, false), U'\x01');
  EXPECT_FALSE(UnicodeToCode(CodePage::Cp437, 0x263A).has_value());  // only a picture of a control code
}

}  // namespace
