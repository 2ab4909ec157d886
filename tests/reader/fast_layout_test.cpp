// Layout-only mode's fast path against the plain one, over generated texts:
// every page laid out from the chunk maps must end where laying it out with
// the word reader and a TextWidth call per word ends it (the same result,
// cursor, ChunkPos and next page start), and where drawing mode ends it. The
// fonts are the default set-up's text fonts (and test fonts with the edges
// that matter), in the reader's own text window and in other shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "fonts/window_title.h"
#include "reader/page_layout.h"
#include "reader/text_doc.h"
#include "support/fixture_font.h"
#include "support/reader_fixture.h"
#include "support/test_host.h"

namespace kw {
namespace {

using testing::FontPtr;
using testing::OpenText;
using testing::TestHost;

#ifdef KW_DEFAULT_DRIVE
const std::string kDefaultDrive = KW_DEFAULT_DRIVE;
#else
const std::string kDefaultDrive;
#endif

// A font file of the default set-up, or none when this build has none.
FontPtr DefaultFont(const std::string& name) {
  if (kDefaultDrive.empty()) return nullptr;
  std::ifstream in(kDefaultDrive + "/KW/" + name, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty()) return nullptr;
  return FontPtr(FontFromImage(image.data(), image.size()));
}

// The file names of the default set-up's text fonts, in the order of its
// text-font list: Fonts/TextFontK names slot N, whose file Fonts/FontN names
// (KW.cfg as the set-up holds it, a DOS text). Empty without a set-up.
std::vector<std::string> DefaultTextFontNames() {
  std::vector<std::string> names;
  if (kDefaultDrive.empty()) return names;
  std::ifstream in(kDefaultDrive + "/KW/KW.cfg");
  std::map<std::string, std::string> fonts;
  std::vector<std::pair<int, std::string>> list;  // TextFontK=N
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key.rfind("TextFont", 0) == 0) {
      list.emplace_back(std::stoi(key.substr(8)), value);
    } else if (key.rfind("Font", 0) == 0 && key.size() > 4 && std::isdigit(key[4])) {
      fonts[key.substr(4)] = value;
    }
  }
  std::sort(list.begin(), list.end());
  for (const auto& [place, slot] : list) names.push_back(fonts[slot]);
  return names;
}

// A text of about `bytes` bytes in one of several styles: prose in CR LF
// lines with now and then a paragraph, blanks before line ends, runs of
// blanks, lines longer than a chunk or exactly a chunk long, long words, and
// (in the rough style) bytes that are no letters: LF without CR, lone CRs,
// NUL, control and high codes, and a Ctrl-Z at the end.
std::string GeneratedText(std::mt19937& rng, size_t bytes, bool rough) {
  auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::string out;
  size_t line_start = 0;
  size_t line_limit = 70;
  while (out.size() < bytes) {
    size_t length = 1 + pick(9);
    if (pick(40) == 0) length = 30 + pick(80);
    for (size_t i = 0; i < length; ++i) {
      char c = static_cast<char>('a' + pick(26));
      if (pick(12) == 0) c = static_cast<char>('A' + pick(26));
      if (pick(30) == 0) c = ",.;:!?'-"[pick(8)];
      if (rough && pick(25) == 0) c = "\x01\x1F\x7F\x80\xC8\xFF\r\x00"[pick(8)];
      out.push_back(c);
    }
    if (out.size() - line_start == 255 && pick(2) == 0) {
      out += "\r\n";  // a line of exactly one chunk
    } else if (out.size() - line_start >= line_limit) {
      if (pick(6) == 0) out += pick(2) ? " " : " \t ";
      out += rough && pick(5) == 0 ? "\n" : "\r\n";
      while (pick(7) == 0) out += pick(3) ? "\r\n" : "  \r\n";
      line_start = out.size();
      line_limit = pick(15) == 0 ? 256 + pick(300) : 40 + pick(60);
    } else {
      out += pick(25) == 0 ? (pick(2) ? "  " : "\t") : " ";
    }
  }
  if (rough && pick(2) == 0) out += "\x1A tail after Ctrl-Z";
  return out;
}

// The font's own TextWidth, reached through a slot that is not the loader's,
// so that layout-only mode measures every word by a call.
const Font* g_plain_font = nullptr;
int16_t PlainTextWidth(const Font*, const char* text) {
  return g_plain_font->TextWidth(g_plain_font, text);
}

struct WindowDeleter {
  void operator()(Window* w) const { FreeWindow(w); }
};

struct Shape {
  const char* name;
  int16_t w, h;
  bool framed;
};

struct Outcome {
  int16_t result, x, y;
  int32_t next, chunk;
  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "result " << o.result << " cursor " << o.x << "," << o.y << " next " << o.next
      << " chunk " << o.chunk;
}

Outcome LayOut(TextDoc* doc, Window* window, const Font* font, int32_t start, bool draw) {
  TextFonts[0] = const_cast<Font*>(font);
  CurrentTextFont = 0;
  doc->PageStarts[1] = start;
  doc->PageCount = 2;
  EXPECT_EQ(SeekPage(doc, 1), 1);
  int16_t result = RenderPage(doc, window, draw);
  return {result, window->CursorX, window->CursorY, ParsePosition(doc), doc->ChunkPos};
}

TEST(FastLayout, EveryPageEndsWhereThePlainLayoutEndsIt) {
  FontPtr menu = DefaultFont("MENU8.FNT");
  std::vector<std::pair<std::string, FontPtr>> fonts;
  for (const std::string& name : DefaultTextFontNames()) {
    fonts.emplace_back(name, DefaultFont(name));
  }
  if (fonts.size() < 4 || menu == nullptr) {
    GTEST_SKIP() << "no default set-up in this build (fonts-spleen missing)";
  }
  fonts.emplace_back("code 8", testing::MakeFont(testing::CodeFontDesign8()));
  fonts.emplace_back("code 16", testing::MakeFont(testing::CodeFontDesign16()));
  // The reader's text window: framed, above the status line, its title in
  // the menu font of the default set-up (a client of 122 x 26).
  const Shape shapes[] = {{"reader's window", 128, 28, true},
                          {"unframed", 128, 28, false},
                          {"narrow", 23, 9, false},
                          {"tiny framed", 12, 6, true}};
  TestHost host;
  std::mt19937 rng(1717);
  for (auto& [font_name, font] : fonts) {
    ASSERT_NE(font, nullptr) << font_name;
    Font plain = *font;
    plain.TextWidth = PlainTextWidth;
    g_plain_font = font.get();
    ASSERT_EQ(TextWidthTableOf(&plain), nullptr);
    for (const Shape& shape : shapes) {
      TitleFont = menu.get();
      std::unique_ptr<Window, WindowDeleter> window(CreateTitledWindow(
          host.vram(), 0, 0, shape.w, shape.h, false, shape.framed ? "BOOK.TXT" : nullptr));
      ASSERT_NE(window, nullptr);
      for (int round = 0; round < 6; ++round) {
        bool rough = round % 2 == 1;
        std::string text = GeneratedText(rng, 6000 + rng() % 20000, rough);
        SCOPED_TRACE(font_name + ", " + shape.name + ", text " + std::to_string(round));
        auto fast = OpenText(host, text, "A.TXT");
        auto slow = OpenText(host, text, "B.TXT");
        ASSERT_NE(fast, nullptr);
        ASSERT_NE(slow, nullptr);
        int32_t start = 0;
        for (int page = 0; page < 20000; ++page) {
          Outcome by_map = LayOut(fast.get(), window.get(), font.get(), start, false);
          Outcome by_calls = LayOut(slow.get(), window.get(), &plain, start, false);
          ASSERT_EQ(by_map, by_calls) << "page " << page << " from " << start;
          // Every third page drawn from the fast text itself, so that its
          // modes take turns on one document.
          Outcome drawn =
              LayOut((page % 3 == 2 ? fast : slow).get(), window.get(), font.get(), start, true);
          ASSERT_EQ(drawn.result, by_map.result) << "page " << page;
          if (by_map.result == 0) break;
          ASSERT_EQ(drawn.next, by_map.next) << "page " << page;
          ASSERT_GT(by_map.next, start) << "page " << page;
          start = by_map.next;
        }
      }
    }
  }
  ResetFontTablesForTesting();
}

// The fast paths are taken where they should be (their results are the
// plain layout's, so only the counts tell): in the reader's window, every
// page of every default text font is laid out by the table engine, the
// rest of a line that a page begins in is found in the kept map, and a font
// measured by a slot of its own goes by calls.
TEST(FastLayout, TheTableEngineLaysOutEveryDefaultTextFont) {
  FontPtr menu = DefaultFont("MENU8.FNT");
  std::vector<std::string> names = DefaultTextFontNames();
  if (names.size() < 4 || menu == nullptr) GTEST_SKIP() << "no default set-up in this build";
  TestHost host;
  TitleFont = menu.get();
  std::unique_ptr<Window, WindowDeleter> window(
      CreateTitledWindow(host.vram(), 0, 0, 128, 28, false, "BOOK.TXT"));
  ASSERT_NE(window, nullptr);
  std::mt19937 rng(26);
  const std::string text = GeneratedText(rng, 60000, false);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    FontPtr font = DefaultFont(name);
    ASSERT_NE(font, nullptr);
    auto doc = OpenText(host, text, "A.TXT");
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->Layout, nullptr);
    const PageLayoutCache& cache = *doc->Layout;
    int32_t start = 0;
    uint32_t pages = 0;
    for (Outcome o{1, 0, 0, 0, 0}; o.result == 1; start = o.next, ++pages) {
      o = LayOut(doc.get(), window.get(), font.get(), start, false);
    }
    EXPECT_GT(pages, 20u);
    EXPECT_EQ(cache.pages[static_cast<int>(LayoutEngine::ByTable)], pages);
    EXPECT_EQ(cache.pages[static_cast<int>(LayoutEngine::ByCalls)], 0u);
    EXPECT_GT(cache.table.chunks_mapped, 0u);
    EXPECT_GT(cache.table.chunks_in_kept_map, pages / 4);
    EXPECT_GT(cache.table.line_ends_alone, 0u);
    EXPECT_GT(cache.table.lines_taken_mapped, 0u);
    // Drawing is counted as such.
    LayOut(doc.get(), window.get(), font.get(), 0, true);
    EXPECT_EQ(cache.pages[static_cast<int>(LayoutEngine::Draw)], 1u);

    Font plain = *font;
    plain.TextWidth = PlainTextWidth;
    g_plain_font = font.get();
    LayOut(doc.get(), window.get(), &plain, 0, false);
    EXPECT_EQ(cache.pages[static_cast<int>(LayoutEngine::ByCalls)], 1u);
  }
  ResetFontTablesForTesting();
}

}  // namespace
}  // namespace kw
