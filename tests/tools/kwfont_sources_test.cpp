// kwfont on the fonts FreeType reads (BDF and PCF of every variant and
// charset, TrueType, OpenType and their bitmap strikes), its checks of what it
// is given, and its pictures: a page exactly as the reader shows it, a chart.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "host/file_io.h"
#include "pages/reader_page.h"
#include "fonts/font.h"
#include "kwfont/kw_font.h"
#include "kwfont/source_font.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace {

using namespace kw::tool_testing;

// A BDF glyph: its code (-1: no ENCODING line), bitmap box and rows of bits.
struct BdfGlyph {
  int code;
  int w, h, x, y;  // BBX: width, height, offset from the origin, bottom row above the baseline
  int advance;
  std::vector<uint32_t> rows;  // top row first, bit (w - 1) the leftmost pixel
};

// A BDF font of cell ascent 11 and descent 3 in the given charset.
std::string MakeBdf(const std::vector<BdfGlyph>& glyphs, const std::string& registry = "ISO10646",
                    const std::string& encoding = "1") {
  std::string s = "STARTFONT 2.1\nFONT -test-t-medium-r-normal--14-140-75-75-c-80-" + registry + "-" + encoding +
                  "\nSIZE 14 75 75\nFONTBOUNDINGBOX 16 14 -3 -3\nSTARTPROPERTIES 4\nFONT_ASCENT 11\n"
                  "FONT_DESCENT 3\nCHARSET_REGISTRY \"" + registry + "\"\nCHARSET_ENCODING \"" + encoding +
                  "\"\nENDPROPERTIES\nCHARS " + std::to_string(glyphs.size()) + "\n";
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const BdfGlyph& g = glyphs[i];
    s += "STARTCHAR g" + std::to_string(i) + "\n";
    if (g.code >= 0) s += "ENCODING " + std::to_string(g.code) + "\n";
    s += "SWIDTH 500 0\nDWIDTH " + std::to_string(g.advance) + " 0\nBBX " + std::to_string(g.w) + " " +
         std::to_string(g.h) + " " + std::to_string(g.x) + " " + std::to_string(g.y) + "\nBITMAP\n";
    int bytes = (g.w + 7) / 8;
    for (uint32_t row : g.rows) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%0*X\n", bytes * 2, row << (bytes * 8 - g.w));
      s += buf;
    }
    s += "ENDCHAR\n";
  }
  return s + "ENDFONT\n";
}

// Random glyphs of every shape for codes first..last: widths 1..13 (one, two
// bytes a row), some reaching left of the origin or below the baseline.
std::vector<BdfGlyph> RandomGlyphs(int first, int last, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BdfGlyph> glyphs;
  for (int c = first; c <= last; ++c) {
    BdfGlyph g;
    g.code = c;
    g.w = 1 + static_cast<int>(rng() % 13);
    g.h = 1 + static_cast<int>(rng() % 14);
    g.x = static_cast<int>(rng() % 4) - 1;
    g.y = -static_cast<int>(rng() % 4);
    if (g.y + g.h > 11) g.y = 11 - g.h;
    g.advance = 8;
    for (int r = 0; r < g.h; ++r) g.rows.push_back(static_cast<uint32_t>(rng()) & ((1u << g.w) - 1));
    glyphs.push_back(g);
  }
  return glyphs;
}

std::vector<uint8_t> BuildImage(const SourceFont& source, const FontBuildOptions& options,
                                FontBuildReport* report = nullptr) {
  std::vector<uint8_t> image;
  FontBuildReport r;
  std::string error;
  EXPECT_TRUE(BuildKwFont(source, options, &image, &r, &error)) << error;
  if (report) *report = r;
  return image;
}

KwFont Parse(const std::vector<uint8_t>& image) {
  KwFont font;
  std::string error;
  EXPECT_TRUE(ParseKwFont(image, &font, &error)) << error;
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

std::string Gzip(const std::string& data, const std::string& path) {
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, data.data(), static_cast<unsigned>(data.size()));
  gzclose(f);
  return path;
}

bool HaveBdftopcf() { return FileExists("/usr/bin/bdftopcf"); }

// Ink left of a glyph's origin stays, in proportional and in fixed output.
TEST(KwFontSources, InkLeftOfTheOriginIsKept) {
  TempDir dir;
  // "j": a hook two columns left of the origin; "#" one column left.
  WriteBytes(dir / "l.bdf", MakeBdf({{'j', 5, 6, -2, -3, 4, {0x01, 0x00, 0x01, 0x01, 0x11, 0x0E}},
                                     {'#', 6, 4, -1, 2, 5, {0x12, 0x3F, 0x12, 0x3F}},
                                     {'i', 1, 5, 1, 0, 3, {1, 0, 1, 1, 1}}}));
  SourceFont source;
  std::string error;
  ASSERT_TRUE(ReadSourceFont(dir / "l.bdf", &source, &error)) << error;
  FontBuildOptions options;
  options.first = 32;
  options.last = 126;
  for (bool fixed : {false, true}) {
    options.fixed = fixed;
    KwFont font = Parse(BuildImage(source, options));
    EXPECT_EQ(Ink(Columns(font, 'j')), 8) << fixed;   // every pixel of the hook
    EXPECT_EQ(Ink(Columns(font, '#')), 16) << fixed;
    if (!fixed) {
      EXPECT_EQ(Columns(font, 'j').size(), 5u + 1);  // the ink and the spacing column
      EXPECT_EQ(Columns(font, '#').size(), 6u + 1);
    } else {
      EXPECT_EQ(font.stride - 1, 2 + 5) << "the box reaches 2 left of the origin and to the advance";
    }
  }
}

// Every PCF variant that X allows, plain and compressed, reads as its BDF
// source; the variants whose bytes readers disagree on are refused.
TEST(KwFontSources, PcfOfEveryVariantReadsAsItsBdf) {
  if (!HaveBdftopcf()) GTEST_SKIP() << "bdftopcf (xfonts-utils) missing";
  TempDir dir;
  WriteBytes(dir / "r.bdf", MakeBdf(RandomGlyphs(32, 126, 3)));
  SourceFont bdf;
  std::string error;
  ASSERT_TRUE(ReadSourceFont(dir / "r.bdf", &bdf, &error)) << error;
  EXPECT_EQ(bdf.format, "BDF");
  FontBuildOptions options;
  options.last = 126;
  const std::vector<uint8_t> want = BuildImage(bdf, options);
  int read = 0, refused = 0;
  for (int pad : {1, 2, 4}) {
    for (int unit : {1, 2, 4}) {
      for (const char* bit : {"-m", "-l"}) {
        for (const char* byte : {"-M", "-L"}) {
          std::string name = "p" + std::to_string(pad) + "u" + std::to_string(unit) + bit + byte;
          std::string pcf = dir / (name + ".pcf");
          auto r = RunProgram("/usr/bin/bdftopcf", {"-p" + std::to_string(pad), "-u" + std::to_string(unit), bit,
                                                    byte, "-o", pcf, dir / "r.bdf"});
          ASSERT_EQ(r.status, 0) << name << r.err;
          const bool bit_msb = std::string(bit) == "-m", byte_msb = std::string(byte) == "-M";
          const bool ambiguous = unit > pad && bit_msb != byte_msb;
          for (const std::string& path : {pcf, Gzip(ReadBytes(pcf), pcf + ".gz")}) {
            SourceFont font;
            bool ok = ReadSourceFont(path, &font, &error);
            if (ambiguous) {
              EXPECT_FALSE(ok) << name;
              EXPECT_NE(error.find("readers disagree"), std::string::npos) << error;
              ++refused;
              continue;
            }
            ASSERT_TRUE(ok) << name << ": " << error;
            EXPECT_EQ(font.format, "PCF");
            EXPECT_EQ(BuildImage(font, options), want) << name;
            ++read;
          }
        }
      }
    }
  }
  EXPECT_EQ(read, 2 * 30);   // plain and compressed
  EXPECT_EQ(refused, 2 * 6);  // scan unit above the padding, bit order unlike byte order
}

// Fonts of 8-bit charsets: each code takes the glyph of its character in the
// font's own encoding.
TEST(KwFontSources, BdfCharsetsAreReadThroughTheirEncoding) {
  TempDir dir;
  auto glyph = [](int code, uint32_t bits) { return BdfGlyph{code, 4, 2, 0, 0, 5, {bits, bits}}; };
  struct Case {
    const char* registry;
    const char* encoding;
    int font_code;     // the glyph's code in the font's charset
    CodePage cp;
    int kw_code;       // the same character in the DOS code page
  } cases[] = {
      {"ISO8859", "7", 0xE1, CodePage::Cp737, 0x98},    // α
      {"ISO8859", "7", 0xC1, CodePage::Cp869, 0xA4},    // Α
      {"KOI8", "R", 0xC1, CodePage::Cp866, 0xA0},       // а
      {"ISO8859", "2", 0xF8, CodePage::Cp852, 0xFD},    // ř
      {"Microsoft", "CP1251", 0xDF, CodePage::Cp866, 0x9F},  // Я
      {"ISO8859", "1", 0xE9, CodePage::Cp850, 0x82},    // é
  };
  for (const auto& c : cases) {
    WriteBytes(dir / "c.bdf", MakeBdf({glyph('A', 0x9), glyph(c.font_code, 0xF)}, c.registry, c.encoding));
    SourceFont source;
    std::string error;
    ASSERT_TRUE(ReadSourceFont(dir / "c.bdf", &source, &error)) << error;
    EXPECT_TRUE(source.charset_problem.empty()) << source.charset_problem;
    FontBuildOptions options;
    options.code_page = c.cp;
    KwFont font = Parse(BuildImage(source, options));
    EXPECT_EQ(Ink(Columns(font, c.kw_code)), 8) << c.registry << "-" << c.encoding << " 0x" << std::hex << c.font_code;
    EXPECT_EQ(Ink(Columns(font, 'A')), 4);
  }
  // A charset that names no characters: a clear error, and --by-index.
  WriteBytes(dir / "s.bdf", MakeBdf({glyph(65, 0xF)}, "FontSpecific", "0"));
  auto r = RunProgram(KWFONT_BINARY, {"convert", dir / "s.bdf", dir / "S.FNT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--by-index"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dir / "S.FNT"));
  r = RunProgram(KWFONT_BINARY, {"convert", dir / "s.bdf", dir / "S.FNT", "--by-index", "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// The X11 Terminus fonts come in 8-bit charsets and in Unicode: converted for
// a DOS code page, every code that an 8-bit one has a glyph for draws the
// Unicode font's glyph of the same character.
TEST(KwFontSources, TerminusOfEveryCharsetAgreesWithItsUnicodeFont) {
  const std::string dir = "/usr/share/fonts/X11/misc/";
  if (!FileExists(dir + "ter-u16n_unicode.pcf.gz")) GTEST_SKIP() << "xfonts-terminus missing";
  SourceFont unicode;
  std::string error;
  ASSERT_TRUE(ReadSourceFont(dir + "ter-u16n_unicode.pcf.gz", &unicode, &error)) << error;
  int compared = 0;
  for (const char* cs : {"iso-8859-2", "iso-8859-5", "iso-8859-7", "iso-8859-9", "iso-8859-13", "iso-8859-16",
                         "koi8-r", "koi8-u", "cp1251", "pt154"}) {
    std::string path = dir + "ter-u16n_" + cs + ".pcf.gz";
    if (!FileExists(path)) continue;
    SourceFont font;
    ASSERT_TRUE(ReadSourceFont(path, &font, &error)) << error;
    EXPECT_FALSE(font.charset.empty()) << cs;
    for (CodePage cp : {CodePage::Cp437, CodePage::Cp852, CodePage::Cp866, CodePage::Cp737, CodePage::Cp857,
                        CodePage::Cp775}) {
      FontBuildOptions options;
      options.code_page = cp;
      options.fixed = true;
      FontBuildReport report;
      KwFont a = Parse(BuildImage(font, options, &report)), b = Parse(BuildImage(unicode, options));
      for (int c = 32; c <= 255; ++c) {
        // Only the codes whose character the 8-bit font has itself (not a
        // look-alike, not a base letter).
        bool substituted = std::find(report.substituted.begin(), report.substituted.end(), c) != report.substituted.end();
        if (substituted || !font.unicode.count(CodeToUnicode(cp, static_cast<unsigned>(c), true))) continue;
        EXPECT_EQ(Columns(a, c), Columns(b, c)) << cs << " in " << CodePageName(cp) << " code " << c;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 3000);
}

// Terminus's OpenType bitmap strikes and its X11 font are one design.
TEST(KwFontSources, OpenTypeBitmapStrikes) {
  const std::string otb = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
  const std::string pcf = "/usr/share/fonts/X11/misc/ter-u16n_unicode.pcf.gz";
  if (!FileExists(otb) || !FileExists(pcf)) GTEST_SKIP() << "fonts-terminus-otb or xfonts-terminus missing";
  SourceRequest request;
  request.rows = 16;
  SourceFont strike, x11;
  std::string error;
  ASSERT_TRUE(ReadSourceFont(otb, request, &strike, &error)) << error;
  ASSERT_TRUE(ReadSourceFont(pcf, &x11, &error)) << error;
  EXPECT_FALSE(strike.scalable);
  EXPECT_EQ(strike.cell_height, 16);  // the largest strike whose line fits 16 rows
  FontBuildOptions options;
  options.code_page = CodePage::Cp866;
  EXPECT_EQ(BuildImage(strike, options), BuildImage(x11, options));

  request.size = 14;
  ASSERT_TRUE(ReadSourceFont(otb, request, &strike, &error)) << error;
  EXPECT_EQ(strike.pixel_size, 14);
  request.size = 13;
  EXPECT_FALSE(ReadSourceFont(otb, request, &strike, &error));
  EXPECT_NE(error.find("no strike of 13 pixels"), std::string::npos) << error;
}

// An outline font at 8 and 16 pixels: hinted for 1 bit, sized so that the
// ink of every code fits the cell, widths from its advances; it loads in KW
// as a text font and lays out pages.
TEST(KwFontSources, OutlineFontsAt8And16Pixels) {
  const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  if (!FileExists(file)) GTEST_SKIP() << "fonts-dejavu-core missing";
  TempDir dir;
  for (int rows : {8, 16}) {
    for (CodePage cp : {CodePage::Cp437, CodePage::Cp866, CodePage::Cp852}) {
      FontBuildOptions options;
      options.code_page = cp;
      options.height = rows;
      SourceRequest request;
      request.rows = rows;
      request.characters = WantedCharacters(options);
      SourceFont source;
      std::string error;
      ASSERT_TRUE(ReadSourceFont(file, request, &source, &error)) << error;
      EXPECT_TRUE(source.scalable);
      EXPECT_LE(source.cell_height, rows);
      EXPECT_GE(source.pixel_size, rows * 3 / 4);
      FontBuildReport report;
      std::vector<uint8_t> image = BuildImage(source, options, &report);
      EXPECT_TRUE(report.clipped.empty()) << rows << " " << CodePageName(cp);
      KwFont font = Parse(image);
      EXPECT_EQ(font.height, rows / 8);
      EXPECT_GT(font.Width('W'), font.Width('i'));
      EXPECT_GT(font.Width(' '), 0);
      // No ink lost: each code holds every pixel FreeType drew for it.
      for (int c = 33; c <= 255; ++c) {
        char32_t u = CodeToUnicode(cp, static_cast<unsigned>(c), true);
        auto it = source.unicode.find(u);
        if (it == source.unicode.end()) continue;
        const SourceGlyph& g = source.glyphs[it->second];
        int ink = 0;
        for (uint8_t p : g.pixels) ink += p;
        if (ink == 0) continue;  // drawn with its base letter
        EXPECT_EQ(Ink(Columns(font, c)), ink) << rows << " " << CodePageName(cp) << " code " << c;
      }
      // The reader loads it and lays a text out in it.
      kw::Font* loaded = kw::FontFromImage(image.data(), image.size());
      ASSERT_NE(loaded, nullptr);
      kw::FreeFont(loaded);
      WriteBytes(dir / "T.FNT", std::string(image.begin(), image.end()));
      ReaderPages pages;
      ReaderSetup setup;
      setup.text_fonts = {dir / "T.FNT"};
      ASSERT_TRUE(pages.Start(setup, &error)) << error;
      std::string text;
      for (int i = 0; i < 400; ++i) text += "Words of a text laid out in an outline font. ";
      ASSERT_TRUE(pages.Open("T.TXT", text + "\r\n", &error)) << error;
      std::vector<int32_t> starts;
      EXPECT_TRUE(pages.Scan(0, 0, 1000, &starts));
      EXPECT_GT(starts.size(), rows == 8 ? 10u : 20u);
    }
  }
}

// Fonts named by fontconfig pattern, and the options' checks.
TEST(KwFontSources, PatternsAndOptionValues) {
  TempDir dir;
  if (FileExists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")) {
    auto r = RunProgram(KWFONT_BINARY, {"convert", "DejaVu Serif:style=Book", dir / "D.FNT", "--codepage", "cp866"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("DejaVu Serif Book at 13 pixels"), std::string::npos) << r.out;
  }
  auto r = RunProgram(KWFONT_BINARY, {"convert", "No Such Family Anywhere", dir / "N.FNT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no font of the family"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dir / "N.FNT"));

  WriteBytes(dir / "b.bdf", MakeBdf(RandomGlyphs(32, 126, 9)));
  for (std::vector<std::string> bad : {std::vector<std::string>{"--offset", "-1"}, {"--space-width", "-5"},
                                       {"--space-width", "0"}, {"--spacing", "20"}, {"--codepage", "cp1234"},
                                       {"--range", "0-255"}, {"--range", "x"}, {"--size", "2"},
                                       {"--widths", "wide"}, {"--height", "12"}}) {
    std::vector<std::string> args = {"convert", dir / "b.bdf", dir / "B.FNT"};
    args.insert(args.end(), bad.begin(), bad.end());
    r = RunProgram(KWFONT_BINARY, args);
    EXPECT_EQ(r.status, 2) << bad[0] << " " << bad[1] << ": " << r.err;
    EXPECT_FALSE(FileExists(dir / "B.FNT"));
  }
}

// A font with nothing to draw is an error, not an empty KW font.
TEST(KwFontSources, FontsWithoutGlyphsAreRefused) {
  TempDir dir;
  std::vector<BdfGlyph> unencoded = RandomGlyphs(65, 70, 4);
  for (auto& g : unencoded) g.code = -1;
  WriteBytes(dir / "u.bdf", MakeBdf(unencoded));
  std::vector<BdfGlyph> blank = RandomGlyphs(65, 70, 4);
  for (auto& g : blank)
    for (auto& row : g.rows) row = 0;
  WriteBytes(dir / "blank.bdf", MakeBdf(blank));
  std::vector<std::string> fonts = {dir / "u.bdf", dir / "blank.bdf"};
  if (HaveBdftopcf()) {
    // A PCF whose encoding table maps no code to a glyph.
    WriteBytes(dir / "e.bdf", MakeBdf(RandomGlyphs(65, 70, 4)));
    ASSERT_EQ(RunProgram("/usr/bin/bdftopcf", {"-o", dir / "e.pcf", dir / "e.bdf"}).status, 0);
    std::string pcf = ReadBytes(dir / "e.pcf");
    auto le32 = [&](size_t p) {
      return static_cast<uint32_t>(static_cast<uint8_t>(pcf[p])) | static_cast<uint8_t>(pcf[p + 1]) << 8 |
             static_cast<uint8_t>(pcf[p + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(pcf[p + 3])) << 24;
    };
    for (uint32_t t = 0; t < le32(4); ++t) {
      size_t e = 8 + 16 * t;
      if (le32(e) != (1u << 5)) continue;  // PCF_BDF_ENCODINGS: 14 bytes of header, then the indices
      for (size_t p = le32(e + 12) + 14; p + 1 < le32(e + 12) + le32(e + 8); ++p) pcf[p] = '\xFF';
    }
    WriteBytes(dir / "zero.pcf", pcf);
    fonts.push_back(dir / "zero.pcf");
  }
  for (const std::string& f : fonts) {
    auto r = RunProgram(KWFONT_BINARY, {"convert", f, dir / "OUT.FNT"});
    EXPECT_EQ(r.status, 1) << f << ": " << r.err;
    EXPECT_FALSE(FileExists(dir / "OUT.FNT")) << f << ": " << r.err;
  }
}

// The preview is the reader's own page: the same display memory as the
// reader shows, to the byte, on the first page and further on.
TEST(KwFontPreview, PageIsTheReadersOwn) {
  TempDir dir;
  std::filesystem::create_directories(dir / "KW");
  std::filesystem::create_directories(dir / "TEXTS");
  WriteBytes(dir / "f.bdf", MakeBdf(RandomGlyphs(32, 126, 21)));
  WriteBytes(dir / "m.bdf", MakeBdf(RandomGlyphs(32, 126, 22)));
  ASSERT_EQ(RunProgram(KWFONT_BINARY, {"convert", dir / "f.bdf", dir / "KW/TEXT.FNT", "-q"}).status, 0);
  ASSERT_EQ(RunProgram(KWFONT_BINARY, {"convert", dir / "m.bdf", dir / "KW/UI.FNT", "-q", "--height", "16"}).status, 0);
  std::string text;
  for (int i = 0; i < 600; ++i) text += "word" + std::to_string(i) + (i % 40 == 39 ? "\r\n\r\n" : " ");
  // A DOS text already: the preview's conversion leaves it as the reader reads it.
  WriteBytes(dir / "TEXTS/BOOK.TXT", text + "\r\n");
  for (bool frame : {true, false}) {
    WriteBytes(dir / "KW/KW.cfg", std::string("[Fonts]\r\nFont0=UI.FNT\r\nFont1=TEXT.FNT\r\nMenuFont=0\r\n") +
                                      "TitleFont=0\r\nStatusFont=0\r\nTextFont0=1\r\n[Options]\r\nTextFrame=" +
                                      (frame ? "1" : "0") + "\r\n");
    for (int page : {1, 3}) {
      std::string keys = "{Down}{Enter}" + std::string(static_cast<size_t>(page - 1), ' ') + "{vram:" +
                         (dir / "kw.vram") + "} q";
      auto r = kw::testing::RunKw({"--ui=headless", "--drive=C:" + dir.path(), "--exe=C:\\KW\\KW.EXE",
                                   "--cwd=C:\\TEXTS", "--keys=" + keys});
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> args = {"preview", dir / "KW/TEXT.FNT", "--file", dir / "TEXTS/BOOK.TXT",
                                       "--png", dir / "p.png", "--vram", dir / "p.vram", "--page",
                                       std::to_string(page), "--title-font", dir / "KW/UI.FNT",
                                       "--status-font", dir / "KW/UI.FNT"};
      if (!frame) args.push_back("--no-frame");
      r = RunProgram(KWFONT_BINARY, args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadBytes(dir / "p.vram"), ReadBytes(dir / "kw.vram")) << "page " << page << " frame " << frame;
      std::string png = ReadBytes(dir / "p.png");
      ASSERT_GT(png.size(), 24u);
      EXPECT_EQ(png.substr(1, 3), "PNG");
    }
  }
  auto r = RunProgram(KWFONT_BINARY, {"preview", dir / "KW/TEXT.FNT", "short", "--png", dir / "q.png", "--page", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no page 2"), std::string::npos) << r.err;
  WriteBytes(dir / "BAD.FNT", "\x00\x00\x01\x00");
  r = RunProgram(KWFONT_BINARY, {"preview", dir / "BAD.FNT", "A", "--png", dir / "q.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(FileExists(dir / "q.png"));
}

TEST(KwFontChart, EveryCodeInAGrid) {
  TempDir dir;
  WriteBytes(dir / "f.bdf", MakeBdf(RandomGlyphs(32, 126, 5)));
  ASSERT_EQ(RunProgram(KWFONT_BINARY, {"convert", dir / "f.bdf", dir / "F.FNT", "-q", "--fixed"}).status, 0);
  std::string data = ReadBytes(dir / "F.FNT");
  KwFont font = Parse(std::vector<uint8_t>(data.begin(), data.end()));
  Picture pic = DrawChart(font, 1);
  const int cell_w = font.stride - 1 + 2, cell_h = 16 + 2;
  EXPECT_EQ(pic.width, 6 + 16 * (cell_w + 1) + 1);
  EXPECT_EQ(pic.height, 7 + 16 * (cell_h + 1) + 1);
  // Code 'A' (row 4, column 1): its glyph's ink, drawn from the cell's corner.
  int x0 = 6 + 1 * (cell_w + 1) + 2, y0 = 7 + 4 * (cell_h + 1) + 2, ink = 0;
  for (int y = y0; y < y0 + 16; ++y)
    for (int x = x0; x < x0 + cell_w - 2; ++x) ink += pic.gray[static_cast<size_t>(y * pic.width + x)] == 0;
  EXPECT_EQ(ink, Ink(Columns(font, 'A')));
  auto r = RunProgram(KWFONT_BINARY, {"chart", dir / "F.FNT", "--png", dir / "c.png", "--scale", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "c.png").substr(1, 3), "PNG");
}

}  // namespace
