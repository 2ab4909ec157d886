// kwfont: what a font lacks drawn from fallback fonts, the report of every
// code drawn from another character, box drawing that joins, and outline
// fonts sized by their ink (measured here with FreeType itself).
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "kwfont/kw_font.h"
#include "kwfont/source_font.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace {

using namespace kw::tool_testing;

const std::string kSpleen8 = "/usr/share/consolefonts/spleen-5x8.psfu.gz";
const std::string kSpleen16 = "/usr/share/consolefonts/spleen-8x16.psfu.gz";
const std::string kMisc8 = "/usr/share/fonts/X11/misc/5x8.pcf.gz";
const std::string kTerminus16 = "/usr/share/fonts/X11/misc/ter-u16n_unicode.pcf.gz";
const std::string kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

KwFont Load(const std::string& path) {
  std::string data = ReadBytes(path);
  KwFont font;
  std::string error;
  EXPECT_TRUE(ParseKwFont(std::vector<uint8_t>(data.begin(), data.end()), &font, &error)) << path << ": " << error;
  return font;
}

std::vector<uint16_t> Columns(const KwFont& font, int code) {
  const auto* g = font.Glyph(code);
  return g ? *g : std::vector<uint16_t>{};
}

int Ink(const std::vector<uint16_t>& columns) {
  int n = 0;
  for (uint16_t c : columns) n += __builtin_popcount(c);
  return n;
}

// The bit of cell row r (from the top) in a column: rows 0..7 in the low
// byte, 8..15 in the high one, the top row of each in bit 7.
uint16_t RowBit(int r) { return static_cast<uint16_t>(r < 8 ? 0x80 >> r : 0x8000 >> (r - 8)); }

// The lowest row (from the top) with ink in the columns; -1 for none.
int BottomRow(const std::vector<uint16_t>& columns, int rows) {
  int bottom = -1;
  for (uint16_t c : columns) {
    for (int r = 0; r < rows; ++r) {
      if (c & RowBit(r)) bottom = std::max(bottom, r);
    }
  }
  return bottom;
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The line of the error stream that starts with `start`, or "".
std::string LineWith(const std::string& err, const std::string& start) {
  size_t p = err.find(start);
  if (p == std::string::npos) return "";
  return err.substr(p, err.find('\n', p) - p);
}

// Every code drawn from another character is listed, base letters apart
// from look-alikes, however many; a symbol with neither draws nothing.
TEST(KwFontReport, ListsEveryCodeDrawnFromAnother) {
  if (!FileExists(kSpleen8)) GTEST_SKIP() << "fonts-spleen missing";
  TempDir dir;
  auto r = RunProgram(KWFONT_BINARY, {"convert", kSpleen8, dir / "T.FNT", "--range", "1-255", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string base = LineWith(r.err, "kwfont: note: ");
  std::string look = LineWith(r.err, "kwfont: warning: 12 codes without a glyph of their own are drawn as a look-alike");
  std::string none = LineWith(r.err, "kwfont: warning: ");
  EXPECT_NE(base.find("drawn as their base letter: "), std::string::npos) << r.err;
  for (const char* entry : {"0x82 é→e", "0x80 Ç→C", "0xA4 ñ→n", "0x9A Ü→U"}) {
    EXPECT_NE(base.find(entry), std::string::npos) << entry << "\n" << base;
  }
  for (const char* entry : {"0xE4 Σ→S", "0xE0 α→a", "0xE6 µ→u"}) {
    EXPECT_NE(look.find(entry), std::string::npos) << entry << "\n" << r.err;
    EXPECT_EQ(base.find(entry), std::string::npos) << entry;
  }
  // All of them, not the first eight: the count leads the list.
  size_t n = std::stoul(base.substr(std::string("kwfont: note: ").size()));
  EXPECT_GT(n, 8u);
  EXPECT_EQ(Count(base, "→"), n) << base;
  EXPECT_EQ(Count(look, "→"), 12u) << look;
  // § is neither a base letter nor a look-alike of S: it draws nothing.
  EXPECT_NE(none.find("0x15 § (U+00A7)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("§→"), std::string::npos) << r.err;
  KwFont font = Load(dir / "T.FNT");
  EXPECT_EQ(Columns(font, 0x82), Columns(font, 'e'));
  EXPECT_EQ(Columns(font, 0xE4), Columns(font, 'S'));
  EXPECT_EQ(Ink(Columns(font, 0x15)), 0);
}

// What the font lacks comes from the fallback, on the font's own baseline;
// --require-all refuses a font that would lack a character and names it.
TEST(KwFontReport, FallbackDrawsWhatTheFontLacks) {
  if (!FileExists(kSpleen8) || !FileExists(kMisc8)) GTEST_SKIP() << "fonts-spleen or xfonts-base missing";
  TempDir dir;
  auto r = RunProgram(KWFONT_BINARY, {"convert", kSpleen8, dir / "T.FNT", "--require-all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("have no glyph of their own character"), std::string::npos) << r.err;
  for (const char* code : {"0x82 é (U+00E9)", "0xE1 ß (U+00DF)", "0x9C £ (U+00A3)", "0xAB ½ (U+00BD)"}) {
    EXPECT_NE(r.err.find(code), std::string::npos) << code << "\n" << r.err;
  }
  EXPECT_FALSE(FileExists(dir / "T.FNT"));

  r = RunProgram(KWFONT_BINARY, {"convert", kSpleen8, dir / "T.FNT", "--require-all", "--fallback", kMisc8, "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("codes are drawn from " + kMisc8 + ": "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("base letter"), std::string::npos) << r.err;
  KwFont font = Load(dir / "T.FNT");
  // Straße, ¿Qué? £5, ½ æble: every letter draws, é is not e.
  for (int code : {0xE1, 0xA8, 0x82, 0x9C, 0xAB, 0x91, int{'S'}, int{'Q'}, int{'b'}}) {
    EXPECT_GT(Ink(Columns(font, code)), 0) << code;
  }
  EXPECT_NE(Columns(font, 0x82), Columns(font, 'e'));
  // The fallback's letters stand on the same line: ñ's n and n end on one row.
  EXPECT_EQ(BottomRow(Columns(font, 0xA4), 8), BottomRow(Columns(font, 'n'), 8));
}

// Lines and blocks fill the cell from side to side with ink widths (no
// trimmed ink, no spacing), so that they join; an outline font takes them
// from a bitmap fallback, full height.
TEST(KwFontReport, BoxDrawingJoins) {
  if (!FileExists(kSpleen16) || !FileExists(kTerminus16) || !FileExists(kSerif))
    GTEST_SKIP() << "fonts-spleen, xfonts-terminus or fonts-dejavu-core missing";
  TempDir dir;
  auto r = RunProgram(KWFONT_BINARY, {"convert", kSpleen16, dir / "S.FNT", "--fallback", kTerminus16, "-q",
                                      "--no-warnings", "--widths", "ink"});
  ASSERT_EQ(r.status, 0) << r.err;
  KwFont spleen = Load(dir / "S.FNT");
  for (int code : {0xC4, 0xB3, 0xC5, 0xCD, 0xBA, 0xB0, 0xB2, 0xDB, 0xDC}) {
    EXPECT_EQ(spleen.Width(static_cast<unsigned char>(code)), 8) << code;
  }
  // ─ and ═ have ink in their first and last column.
  for (int code : {0xC4, 0xCD}) {
    std::vector<uint16_t> cols = Columns(spleen, code);
    ASSERT_EQ(cols.size(), 8u);
    EXPECT_NE(cols.front() & cols.back(), 0) << code;
  }
  r = RunProgram(KWFONT_BINARY,
                 {"convert", kSerif, dir / "D.FNT", "--fallback", kTerminus16, "-q", "--no-warnings", "--require-all"});
  ASSERT_EQ(r.status, 0) << r.err;
  KwFont serif = Load(dir / "D.FNT");
  for (int code : {0xB3, 0xC4, 0xC5, 0xB1, 0xDB}) EXPECT_EQ(serif.Width(static_cast<unsigned char>(code)), 8) << code;
  // │ reaches the top and the bottom row of the cell; ─ its sides.
  uint16_t all = 0;
  for (uint16_t c : Columns(serif, 0xB3)) all |= c;
  EXPECT_TRUE((all & RowBit(0)) && (all & RowBit(15))) << all;
  std::vector<uint16_t> dash = Columns(serif, 0xC4);
  ASSERT_FALSE(dash.empty());
  EXPECT_NE(dash.front() & dash.back(), 0);
}

// A font with glyphs, none of them for the code page, says so and names it;
// an 8-pixel font made from an outline font comes with a warning.
TEST(KwFontReport, NoGlyphInTheCodePageAndSmallOutlines) {
  TempDir dir;
  std::string bdf =
      "STARTFONT 2.1\nFONT -test-t-medium-r-normal--8-80-75-75-c-80-ISO10646-1\nSIZE 8 75 75\n"
      "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 2\n";
  for (int code : {0x4E00, 0x4E01}) {
    bdf += "STARTCHAR c\nENCODING " + std::to_string(code) +
           "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\n";
  }
  WriteBytes(dir / "cjk.bdf", bdf + "ENDFONT\n");
  auto r = RunProgram(KWFONT_BINARY, {"convert", dir / "cjk.bdf", dir / "C.FNT", "--codepage", "cp866"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has 2 glyphs, but none"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cp866"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dir / "C.FNT"));

  if (!FileExists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core missing";
  r = RunProgram(KWFONT_BINARY, {"convert", kSerif, dir / "D8.FNT", "--height", "8", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("8-pixel font made from an outline font is hard to read"), std::string::npos) << r.err;
  r = RunProgram(KWFONT_BINARY, {"convert", kSerif, dir / "D16.FNT", "-q"});
  EXPECT_EQ(r.err.find("hard to read"), std::string::npos) << r.err;
}

// The ink of `chars` at `ppem`, rendered for 1 bit by FreeType: rows above
// the baseline and below it, counted from the pixels themselves.
void FreeTypeInk(FT_Face face, int ppem, const std::vector<char32_t>& chars, int* above, int* below) {
  *above = *below = 0;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
  for (char32_t u : chars) {
    FT_UInt index = FT_Get_Char_Index(face, u);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned y = 0; y < b.rows; ++y) {
      for (unsigned x = 0; x < b.width; ++x) {
        if (!((b.buffer[y * static_cast<unsigned>(b.pitch) + x / 8] >> (7 - x % 8)) & 1)) continue;
        int row_above = face->glyph->bitmap_top - static_cast<int>(y);  // 1: the row just above the baseline
        *above = std::max(*above, row_above);
        *below = std::max(*below, 1 - row_above);
      }
    }
  }
}

// The size is the largest at which the ink fits the cell: one size more and
// it does not; the ink is centred in the cell by its real extent.
TEST(KwFontReport, OutlineSizeIsTheLargestWhoseInkFits) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  int tried = 0;
  for (const std::string& file : {kSerif, std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                                 std::string("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"),
                                 std::string("/usr/share/fonts/truetype/freefont/FreeSerif.ttf")}) {
    if (!FileExists(file)) continue;
    for (CodePage cp : {CodePage::Cp437, CodePage::Cp866}) {
      FontBuildOptions options;
      options.code_page = cp;
      options.height = 16;
      SourceRequest request;
      request.rows = 16;
      request.characters = WantedCharacters(options);
      SourceFont source;
      std::string error;
      ASSERT_TRUE(ReadSourceFont(file, request, &source, &error)) << error;
      FT_Face face;
      ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
      int above = 0, below = 0;
      FreeTypeInk(face, source.pixel_size, request.characters, &above, &below);
      EXPECT_LE(above + below, 16) << file;
      EXPECT_EQ(source.ascent, above) << file;
      EXPECT_EQ(source.descent, below) << file;
      FreeTypeInk(face, source.pixel_size + 1, request.characters, &above, &below);
      EXPECT_GT(above + below, 16) << file << " fits at " << source.pixel_size + 1;
      FT_Done_Face(face);

      // The KW font's ink spans the rows that the ink needs, centred.
      std::vector<uint8_t> image;
      FontBuildReport report;
      ASSERT_TRUE(BuildKwFont(source, options, &image, &report, &error)) << error;
      EXPECT_TRUE(report.clipped.empty());
      KwFont font;
      ASSERT_TRUE(ParseKwFont(image, &font, &error)) << error;
      uint16_t rows = 0;
      for (int c = 32; c <= 255; ++c) {
        for (uint16_t col : Columns(font, c)) rows |= col;
      }
      int top = 0, bottom = 15;
      while (top < 16 && !(rows & RowBit(top))) ++top;
      while (bottom >= 0 && !(rows & RowBit(bottom))) --bottom;
      EXPECT_EQ(bottom - top + 1, source.ascent + source.descent) << file;
      EXPECT_EQ(top, (16 - source.ascent - source.descent) / 2) << file;
      ++tried;
    }
  }
  FT_Done_FreeType(lib);
  if (tried == 0) GTEST_SKIP() << "no outline font";
}

}  // namespace
