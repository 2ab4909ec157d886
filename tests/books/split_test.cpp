// kwtext --split: parts laid out with the reader's own layout code.
#include <gtest/gtest.h>

#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "books/book_import.h"
#include "books/headings.h"
#include "books/split.h"
#include "support/fixture_font.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace {

using namespace kw::tool_testing;

// A 16-pixel font whose letters are 20 columns wide and whose space is 4:
// six letters fill a line, so a page holds a dozen short words and 1000
// pages come quickly.
std::string WideFont() {
  kw::testing::FontDesign design;
  design.stride = 21;
  design.height = 2;
  design.first = 32;
  design.last = 126;
  for (int c = 32; c <= 126; ++c) {
    design.glyphs.push_back(kw::testing::Glyph{c == ' ' ? std::vector<uint16_t>(4, 0)
                                                      : std::vector<uint16_t>(20, 0x7FFE)});
  }
  auto image = kw::testing::BuildFont(design);
  return std::string(image.begin(), image.end());
}

// Paragraphs of 1..40 words of 1..5 letters, lines of up to 8 words, CR LF.
std::string Book(int words, bool paragraphs, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text, line;
  int in_para = 0, para_len = 1 + static_cast<int>(rng() % 40);
  for (int w = 0; w < words; ++w) {
    std::string word(1 + rng() % 5, static_cast<char>('a' + rng() % 26));
    line += (line.empty() ? "" : " ") + word;
    if (rng() % 8 == 0) {
      text += line + "\r\n";
      line.clear();
    }
    if (paragraphs && ++in_para == para_len) {
      if (!line.empty()) text += line + "\r\n";
      line.clear();
      text += "\r\n";
      in_para = 0;
      para_len = 1 + static_cast<int>(rng() % 40);
    }
  }
  if (!line.empty()) text += line + "\r\n";
  return text;
}

int Pages(const std::string& text, const std::string& font, const SplitOptions& options) {
  std::string error;
  int n = CountPages(text, font, options, 5000, &error);
  EXPECT_GE(n, 0) << error;
  return n;
}

TEST(KwTextSplit, PartsFitTheTableAndEndAtTheLastParagraphBreakThatFits) {
  TempDir dir;
  WriteBytes(dir / "W.FNT", WideFont());
  SplitOptions options;
  options.fonts = {dir / "W.FNT"};
  std::string text = Book(40000, true, 7);
  ASSERT_GT(Pages(text, dir / "W.FNT", options), 2000);  // needs three parts at least

  std::vector<SplitPart> parts;
  std::string error;
  ASSERT_TRUE(SplitText(text, options, &parts, &error)) << error;
  ASSERT_GE(parts.size(), 3u);
  EXPECT_EQ(parts.front().begin, 0u);
  EXPECT_EQ(parts.back().end, text.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    const SplitPart& p = parts[i];
    std::string body = text.substr(p.begin, p.end - p.begin);
    int pages = Pages(body, dir / "W.FNT", options);
    EXPECT_LE(pages, 1000) << "part " << i;
    EXPECT_EQ(pages, p.pages) << "part " << i;
    if (i + 1 == parts.size()) break;
    // The cut: the part ends a line of text, an empty line follows it, and
    // the next part starts right after the empty line.
    EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
    EXPECT_NE(body.substr(body.size() - 4), "\r\n\r\n");
    EXPECT_EQ(text.substr(p.end, 2), "\r\n") << "part " << i;
    EXPECT_EQ(parts[i + 1].begin, p.end + 2);
    // The last break that fits: taking the next paragraph in too is too much.
    size_t next_break = text.find("\r\n\r\n", parts[i + 1].begin);
    ASSERT_NE(next_break, std::string::npos);
    std::string longer = text.substr(p.begin, next_break + 2 - p.begin);
    EXPECT_GT(Pages(longer, dir / "W.FNT", options), 1000) << "part " << i;
    EXPECT_GT(p.pages, 900);  // paragraphs are short: a part is nearly full
  }
}

TEST(KwTextSplit, WithoutParagraphsTheCutIsAtALineEnd) {
  TempDir dir;
  WriteBytes(dir / "W.FNT", WideFont());
  SplitOptions options;
  options.fonts = {dir / "W.FNT"};
  options.no_frame = true;  // a wider window: fewer pages than with a frame
  options.status_height = 2;
  std::string text = Book(20000, false, 3);
  std::vector<SplitPart> parts;
  std::string error;
  ASSERT_TRUE(SplitText(text, options, &parts, &error)) << error;
  ASSERT_GE(parts.size(), 2u);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string body = text.substr(parts[i].begin, parts[i].end - parts[i].begin);
    EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
    EXPECT_EQ(parts[i + 1].begin, parts[i].end);
    EXPECT_LE(Pages(body, dir / "W.FNT", options), 1000);
    // One line more would not fit.
    size_t next_line = text.find("\r\n", parts[i].end) + 2;
    EXPECT_GT(Pages(text.substr(parts[i].begin, next_line - parts[i].begin), dir / "W.FNT", options), 1000);
  }
}

TEST(KwTextSplit, ToolWritesNumberedPartsThatFitEveryFont) {
  TempDir dir;
  WriteBytes(dir / "W.FNT", WideFont());
  // A narrower font: 10 columns a letter.
  kw::testing::FontDesign narrow;
  narrow.stride = 11;
  narrow.height = 1;
  for (int c = 32; c <= 126; ++c) {
    narrow.glyphs.push_back(kw::testing::Glyph{c == ' ' ? std::vector<uint16_t>(3, 0)
                                                        : std::vector<uint16_t>(10, 0x7E)});
  }
  auto img = kw::testing::BuildFont(narrow);
  WriteBytes(dir / "N.FNT", std::string(img.begin(), img.end()));
  std::string text = Book(30000, true, 11);
  // The tool reads UTF-8 with LF line ends, as people write texts.
  std::string lf;
  for (char c : text)
    if (c != '\r') lf.push_back(c);
  WriteBytes(dir / "book.txt", lf);
  auto r = RunProgram(KWTEXT_BINARY, {"--split", "--font", dir / "N.FNT", "--font", dir / "W.FNT",
                                      dir / "book.txt", dir / "BOOK.TXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("BOOK1.TXT"), std::string::npos) << r.out;
  SplitOptions options;
  std::string joined;
  int n = 0;
  while (kw::testing::FileExists(dir / ("BOOK" + std::to_string(n + 1) + ".TXT"))) {
    std::string part = ReadBytes(dir / ("BOOK" + std::to_string(++n) + ".TXT"));
    EXPECT_LE(Pages(part, dir / "W.FNT", options), 1000);
    EXPECT_LE(Pages(part, dir / "N.FNT", options), 1000);
    joined += (joined.empty() ? "" : "\r\n") + part;
  }
  EXPECT_GE(n, 2);
  EXPECT_EQ(joined, text);  // nothing lost but the empty lines at the cuts

  r = RunProgram(KWTEXT_BINARY, {"--split", dir / "book.txt", dir / "X.TXT"});
  EXPECT_EQ(r.status, 2);  // a missing option
  EXPECT_NE(r.err.find("--font"), std::string::npos);
  WriteBytes(dir / "BAD.FNT", "xx");
  r = RunProgram(KWTEXT_BINARY, {"--split", "--font", dir / "BAD.FNT", dir / "book.txt", dir / "X.TXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a usable KW font"), std::string::npos) << r.err;
  EXPECT_FALSE(kw::testing::FileExists(dir / "X1.TXT"));
  // A part whose name is the book's own, or a font's: refused, both kept.
  WriteBytes(dir / "B2.TXT", lf);
  std::filesystem::create_symlink(dir / "N.FNT", dir / "F1.TXT");
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{dir / "B2.TXT", dir / "B.TXT"}, Case{dir / "book.txt", dir / "F.TXT"}}) {
    r = RunProgram(KWTEXT_BINARY, {"--split", "--font", dir / "N.FNT", "--font", dir / "W.FNT", c.in, c.out});
    EXPECT_EQ(r.status, 1) << c.out << ": " << r.err;
    EXPECT_NE(r.err.find("is the input itself"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadBytes(dir / "B2.TXT"), lf);
  EXPECT_FALSE(kw::testing::FileExists(dir / "B1.TXT"));  // no part written
  EXPECT_EQ(ReadBytes(dir / "N.FNT"), std::string(img.begin(), img.end()));
}

// Which lines read as headings, and of which rank.
TEST(KwTextHeadings, LinesAloneThatNameABookOrAChapter) {
  struct Case {
    std::string line;
    CodePage cp;
    int level;  // 0: no heading
  } cases[] = {
      {"Chapter 12", CodePage::Cp437, 2},
      {"CHAPTER XII. The Storm", CodePage::Cp437, 2},
      {"BOOK TWO", CodePage::Cp437, 1},
      {"Part the First", CodePage::Cp437, 1},
      {"GENESIS", CodePage::Cp437, 1},
      {"1 SAMUEL", CodePage::Cp437, 1},
      {"XIV.", CodePage::Cp437, 2},
      {"IV", CodePage::Cp437, 2},
      {"12.", CodePage::Cp437, 2},
      {"\x83\xAB\xA0\xA2\xA0 \xAF\xA5\xE0\xA2\xA0\xEF", CodePage::Cp866, 2},  // Глава первая
      {"\x97\x80\x91\x92\x9C 2", CodePage::Cp866, 1},                      // ЧАСТЬ 2
      {"KAPITOLA \xE6" "ESTA", CodePage::Cp852, 2},                        // KAPITOLA ŠESTA: the word decides
      {"Kapitola \xE7" "est\xA0", CodePage::Cp852, 2},                     // Kapitola šestá
      {"\x89\x9C\xAD\xE1\xA2\x98\xA0\xA6 3", CodePage::Cp737, 2},      // Κεφάλαιο 3
      {"\xA7\xA8\xE6\xA2\xA6\x9A\xA6\xAA", CodePage::Cp737, 2},           // πρόλογος
      {"12", CodePage::Cp437, 0},            // a page number, as likely
      {"Yes.", CodePage::Cp437, 0},
      {"Chapter and verse, he said,", CodePage::Cp437, 0},
      {"Act now!", CodePage::Cp437, 0},
      {"ii", CodePage::Cp437, 0},
      {"The Holy Bible", CodePage::Cp437, 0},
      {std::string(61, 'A'), CodePage::Cp437, 0},
      // Numbered headings, one level down for each group.
      {"4 Installing", CodePage::Cp437, 2},
      {"4.5 Copying an image", CodePage::Cp437, 3},
      {"4.5.2. Copying an image", CodePage::Cp437, 4},
      {"1984 was a year", CodePage::Cp437, 0},  // four digits: a year, not a number of a section
      {"4.5.2 copying", CodePage::Cp437, 0},
      {"3 And God said, Let there be light", CodePage::Cp437, 0},  // a verse, not a heading
      {"12 Men went to mow a meadow.", CodePage::Cp437, 0},
      // Code and a shell's words are no headings.
      {"EOF", CodePage::Cp437, 0},
      {"END", CodePage::Cp437, 0},
      {"CONFIG_DEBUG=Y", CodePage::Cp437, 0},
      {"SELECT * FROM BOOKS", CodePage::Cp437, 1},  // capitals without a sign of code: taken
      {"if (x) { return; }", CodePage::Cp437, 0},
      {"section .text", CodePage::Cp437, 0},
      {"Section 4", CodePage::Cp437, 2},
      {"#INCLUDE STDIO", CodePage::Cp437, 0},
  };
  for (const auto& c : cases) {
    std::string text = "Some text before.\r\n\r\n" + c.line + "\r\n\r\nSome text after.\r\n";
    auto headings = FindHeadings(text, c.cp);
    if (c.level == 0) {
      EXPECT_TRUE(headings.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(headings.size(), 1u) << c.line;
    EXPECT_EQ(headings[0].level, c.level) << c.line;
    EXPECT_EQ(text.substr(headings[0].begin, headings[0].end - headings[0].begin), c.line);
  }
  // Lines in capitals in an indented passage (code, verse) are none; a
  // heading word or numeral there still is.
  const std::string code = "Run this:\r\n\r\n    cat <<EOF\r\n\r\n    SOME TEXT HERE\r\n\r\n    EOF\r\n\r\n"
                           "    Chapter 2\r\n\r\n    more code\r\n";
  auto in_code = FindHeadings(code, CodePage::Cp437);
  ASSERT_EQ(in_code.size(), 1u);
  EXPECT_EQ(code.substr(in_code[0].begin, in_code[0].end - in_code[0].begin), "    Chapter 2");
  // A centred heading among plain paragraphs is one.
  EXPECT_EQ(FindHeadings("Text.\r\n\r\n        THE STORM\r\n\r\nMore text.\r\n", CodePage::Cp437).size(), 1u);
  // Not alone: a heading-like line inside a paragraph is none.
  EXPECT_TRUE(FindHeadings("Text\r\nCHAPTER 1\r\n\r\n", CodePage::Cp437).empty());
  EXPECT_EQ(FindHeadings("CHAPTER 1\r\n", CodePage::Cp437).size(), 1u);  // the text's start and end count

  std::string book = "BOOK ONE\r\n\r\nChapter 1\r\n\r\ntext\r\n\r\nChapter 2\r\n\r\nmore\r\n";
  auto headings = FindHeadings(book, CodePage::Cp437);
  ASSERT_EQ(headings.size(), 3u);
  EXPECT_EQ(ContextLine(book, headings, 0), "");
  EXPECT_EQ(ContextLine(book, headings, headings[1].begin), "BOOK ONE\r\n\r\n");
  EXPECT_EQ(ContextLine(book, headings, book.find("more")), "BOOK ONE - Chapter 2 ...\r\n\r\n");

  // Deeper structure: the last heading of each level above the place.
  std::string manual = "Guide\r\n\r\n1 Start\r\n\r\n1.1 Disks\r\n\r\n1.1.1 Copying\r\n\r\ntext\r\n\r\n"
                       "1.2 Nets\r\n\r\nmore\r\n";
  auto levels = [&](std::string_view line, int level) {
    size_t at = manual.find(line);
    return Heading{at, at + line.size(), level};
  };
  std::vector<Heading> structure = {levels("Guide", 1), levels("1 Start", 2), levels("1.1 Disks", 3),
                                    levels("1.1.1 Copying", 4), levels("1.2 Nets", 3)};
  EXPECT_EQ(ContextLine(manual, structure, manual.find("text")), "Guide - 1 Start - 1.1 Disks - 1.1.1 Copying ...\r\n\r\n");
  EXPECT_EQ(ContextLine(manual, structure, manual.find("1.2 Nets")), "Guide - 1 Start\r\n\r\n");
  EXPECT_EQ(ContextLine(manual, structure, manual.find("more")), "Guide - 1 Start - 1.2 Nets ...\r\n\r\n");
  EXPECT_EQ(ContextLine(manual, structure, 0), "");
  // Long names are cut: the line stays well within the reader's line.
  std::string longer(70, 'W');
  std::string deep = longer + "\r\n\r\n" + longer + "\r\n\r\n" + longer + "\r\n\r\n" + longer + "\r\n\r\ntext\r\n";
  std::vector<Heading> chain;
  for (int i = 0; i < 4; ++i) chain.push_back({static_cast<size_t>(i) * 74, static_cast<size_t>(i) * 74 + 70, i + 1});
  EXPECT_LE(ContextLine(deep, chain, deep.find("text")).size(), 220u);
}

// A long book of books and chapters: parts end before a heading near the
// end of what fits, the book before the chapter, and each part starts with
// its headings, or with a line that names them.
TEST(KwTextSplit, PartsPreferToStartAtHeadingsAndNameTheirContext) {
  TempDir dir;
  WriteBytes(dir / "W.FNT", WideFont());
  SplitOptions options;
  options.fonts = {dir / "W.FNT"};
  std::string text;
  std::mt19937 rng(5);
  for (int b = 1; b <= 6; ++b) {
    text += "BOOK " + std::to_string(b) + "\r\n\r\n";
    int chapters = 2 + static_cast<int>(rng() % 9);
    for (int c = 1; c <= chapters; ++c) {
      text += "Chapter " + std::to_string(c) + "\r\n\r\n";
      // One draw a statement: the order in which arguments are evaluated
      // is the compiler's.
      unsigned seed = rng();
      int words = 200 + static_cast<int>(rng() % 3000);
      text += Book(words, true, seed);
      text += "\r\n";
    }
  }
  ASSERT_GT(Pages(text, dir / "W.FNT", options), 3000);
  std::vector<SplitPart> parts;
  std::string error;
  ASSERT_TRUE(SplitText(text, options, &parts, &error)) << error;
  ASSERT_GE(parts.size(), 4u);
  auto headings = FindHeadings(text, CodePage::Cp437);
  int at_heading = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const SplitPart& p = parts[i];
    std::string body = p.context + text.substr(p.begin, p.end - p.begin);
    EXPECT_LE(Pages(body, dir / "W.FNT", options), 1000) << "part " << i;
    EXPECT_EQ(Pages(body, dir / "W.FNT", options), p.pages) << "part " << i;
    EXPECT_EQ(body.rfind("BOOK ", 0), 0u) << "part " << i << " starts: " << body.substr(0, 40);
    bool starts_at_heading = false;
    for (const Heading& h : headings) starts_at_heading = starts_at_heading || h.begin == p.begin;
    if (starts_at_heading) {
      ++at_heading;
    } else {
      EXPECT_NE(p.context.find(" - Chapter "), std::string::npos) << p.context;
      EXPECT_NE(p.context.find(" ..."), std::string::npos) << p.context;
    }
  }
  EXPECT_GE(at_heading, static_cast<int>(parts.size()) - 2);  // chapters are short against 50 pages
}

// The last line of text before `end`.
std::string LastLine(const std::string& text, size_t begin, size_t end) {
  std::string body = text.substr(begin, end - begin);
  while (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n") {
    size_t ls = body.rfind("\r\n", body.size() - 3);
    std::string line = body.substr(ls == std::string::npos ? 0 : ls + 2);
    body.resize(ls == std::string::npos ? 0 : ls + 2);
    if (line.find_first_not_of(" \r\n") != std::string::npos) return line.substr(0, line.size() - 2);
  }
  return body;
}

// A book with its own structure (as an EPUB's h1..h3 give it): its headings
// found in the DOS text where the composed text had them, the parts cut
// before them, the highest first, never just after one, and each part that
// starts inside a section opens with the names of the headings above.
TEST(KwTextSplit, StructuralHeadingsOfABookGiveItsParts) {
  TempDir dir;
  WriteBytes(dir / "W.FNT", WideFont());
  std::mt19937 rng(9);
  kwimport::HtmlText page;
  page.title = "Manual";
  std::vector<std::string> names;
  for (int part = 1; part <= 6; ++part) {
    names.push_back("Part " + std::to_string(part));
    page.paragraphs.push_back({names.back(), 1});
    for (int section = 1; section <= 12; ++section) {
      page.paragraphs.push_back({"Section " + std::to_string(part) + "." + std::to_string(section) + " of the caf\xC3\xA9", 2});
      for (int sub = 1; sub <= 3; ++sub) {
        page.paragraphs.push_back({"Topic " + std::to_string(sub), 3});
        unsigned seed = rng();
        // Topics shorter than the last 50 pages of a part: a heading lies
        // there whenever a part is cut.
        std::string words = Book(100 + static_cast<int>(seed % 300), false, seed);
        for (char& c : words) c = c == '\r' ? ' ' : c == '\n' ? ' ' : c;
        // Some paragraphs, one of them longer than a line may be.
        for (size_t at = 0; at < words.size(); at += 900) page.paragraphs.push_back({words.substr(at, 900), 0});
      }
    }
  }
  kwimport::ImportOptions import;
  kwimport::ImportedBook book = kwimport::FinishHtmlImport(&page, "", import);
  ASSERT_EQ(book.fault, kwimport::ImportFault::None) << book.error;
  // Every heading paragraph is a heading line of the DOS text, in order.
  size_t heading_paragraphs = 0;
  for (const auto& p : page.paragraphs) heading_paragraphs += p.level > 0;
  ASSERT_EQ(book.headings.size(), heading_paragraphs);
  size_t k = 0;
  for (const auto& p : page.paragraphs) {
    if (p.level == 0) continue;
    const Heading& h = book.headings[k++];
    std::string want = p.text;
    size_t e_acute = want.find("\xC3\xA9");
    if (e_acute != std::string::npos) want.replace(e_acute, 2, "\x82");
    EXPECT_EQ(book.text.substr(h.begin, want.size()), want);
    EXPECT_TRUE(h.begin == 0 || book.text.substr(h.begin - 2, 2) == "\r\n");
    EXPECT_EQ(h.level, p.level);
  }

  SplitOptions options;
  options.fonts = {dir / "W.FNT"};
  std::vector<SplitPart> parts;
  std::string error;
  ASSERT_TRUE(SplitText(book.text, book.headings, options, &parts, &error)) << error;
  ASSERT_GE(parts.size(), 3u);
  for (size_t i = 0; i < parts.size(); ++i) {
    const SplitPart& p = parts[i];
    std::string body = p.context + book.text.substr(p.begin, p.end - p.begin);
    EXPECT_LE(Pages(body, dir / "W.FNT", options), 1000) << "part " << i;
    const Heading* starts = nullptr;
    for (const Heading& h : book.headings) starts = h.begin == p.begin ? &h : starts;
    if (i > 0) {
      ASSERT_NE(starts, nullptr) << "part " << i << " starts: " << body.substr(0, 60);
      // A topic's heading is taken only where no section starts near the cut.
      if (starts->level > 1) {
        EXPECT_EQ(p.context.rfind("Part ", 0), 0u) << "part " << i << ": " << p.context;
      }
      if (starts->level == 3) {
        EXPECT_NE(p.context.find(" - Section "), std::string::npos) << p.context;
      }
      EXPECT_EQ(p.context.find(" ..."), std::string::npos) << p.context;
    }
    // No part ends with a heading.
    std::string last = LastLine(book.text, p.begin, p.end);
    for (const Heading& h : book.headings) {
      std::string line = book.text.substr(h.begin, h.end - h.begin);
      EXPECT_NE(last, line) << "part " << i << " ends with a heading";
    }
  }
}

TEST(KwTextSplit, PartNames) {
  EXPECT_EQ(PartNames("out/BOOK.TXT", 2), (std::vector<std::string>{"out/BOOK1.TXT", "out/BOOK2.TXT"}));
  auto many = PartNames("BIBLE.TXT", 12);
  EXPECT_EQ(many[0], "BIBLE01.TXT");
  EXPECT_EQ(many[11], "BIBLE12.TXT");
  EXPECT_EQ(PartNames("a.b/BOOK", 1), (std::vector<std::string>{"a.b/BOOK1"}));
}

}  // namespace
