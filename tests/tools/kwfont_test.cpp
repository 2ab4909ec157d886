// kwfont: source fonts made here, converted and checked column by column.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/file_io.h"
#include "kwfont/kw_font.h"
#include "kwfont/source_font.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace {

using namespace kw::tool_testing;

// An "A" eight pixels wide, ink in x 0..5, rows 0..5.
const uint8_t kRowsA[8] = {0x30, 0x48, 0x84, 0xFC, 0x84, 0x84, 0x00, 0x00};
// Its columns, bit 7 the top row.
const std::vector<uint16_t> kColumnsA = {0x3C, 0x50, 0x90, 0x90, 0x50, 0x3C};

void Put16(std::string* s, unsigned v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// PSF1, 256 glyphs 8x8 with a Unicode table: glyph 65 is the "A" above and
// is also U+00C4 (so CP437 0x8E draws it); glyph 32 is blank and U+0020; the
// other glyphs have a dot in the middle and no character.
std::string MakePsf1() {
  std::string s = {0x36, 0x04, 0x02, 0x08};
  for (int g = 0; g < 256; ++g) {
    for (int r = 0; r < 8; ++r) {
      uint8_t b = 0;
      if (g == 65) b = kRowsA[r];
      else if (g != 32 && r == 4) b = 0x10;
      s.push_back(static_cast<char>(b));
    }
  }
  for (int g = 0; g < 256; ++g) {
    if (g == 65) {
      Put16(&s, 0x41);
      Put16(&s, 0xC4);
      Put16(&s, 0xFFFE);  // a sequence: not a character of its own
      Put16(&s, 0x42);
      Put16(&s, 0x301);
    } else if (g == 32) {
      Put16(&s, 0x20);
    }
    Put16(&s, 0xFFFF);
  }
  return s;
}

// PSF2, 5x8: glyph 0 blank (U+0020), glyph 1 an "i" in x 2 (rows 0 and 2..6),
// glyph 2 a full block 5 wide (U+2588 and, through the table's UTF-8, U+00E9).
std::string MakePsf2() {
  std::string s = "\x72\xb5\x4a\x86";
  Put32(&s, 0);
  Put32(&s, 32);
  Put32(&s, 1);  // Unicode table
  Put32(&s, 3);
  Put32(&s, 8);
  Put32(&s, 8);
  Put32(&s, 5);
  for (int r = 0; r < 8; ++r) s.push_back(0);
  for (int r = 0; r < 8; ++r) s.push_back(static_cast<char>(r == 0 || (r >= 2 && r <= 6) ? 0x20 : 0));
  for (int r = 0; r < 8; ++r) s.push_back(static_cast<char>(0xF8));
  s += " \xFF";
  s += "i\xFF";
  s += "\xE2\x96\x88\xC3\xA9\xFF";
  return s;
}

std::string Gzip(const std::string& data, const std::string& path) {
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, data.data(), static_cast<unsigned>(data.size()));
  gzclose(f);
  return path;
}

// BDF, cell 12 pixels (ascent 10, descent 2): "T" 5 wide standing on the
// baseline, "_" a bar 4 wide from x 1 reaching 2 rows below it, and U+00C4.
const char* kBdf =
    "STARTFONT 2.1\n"
    "FONT -test-fixed-medium-r-normal--12-120-75-75-c-60-iso10646-1\n"
    "SIZE 12 75 75\n"
    "FONTBOUNDINGBOX 6 12 0 -2\n"
    "STARTPROPERTIES 4\n"
    "FONT_ASCENT 10\n"
    "FONT_DESCENT 2\n"
    "CHARSET_REGISTRY \"ISO10646\"\n"
    "CHARSET_ENCODING \"1\"\n"
    "ENDPROPERTIES\n"
    "CHARS 3\n"
    "STARTCHAR T\nENCODING 84\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 5 10 0 0\nBITMAP\n"
    "F8\n20\n20\n20\n20\n20\n20\n20\n20\n20\nENDCHAR\n"
    "STARTCHAR underscore\nENCODING 95\nDWIDTH 6 0\nBBX 4 3 1 -2\nBITMAP\nF0\nF0\nF0\nENDCHAR\n"
    "STARTCHAR Adieresis\nENCODING 196\nDWIDTH 6 0\nBBX 1 1 0 9\nBITMAP\n80\nENDCHAR\n"
    "ENDFONT\n";

std::vector<uint16_t> Columns(const KwFont& font, int code) {
  const auto* g = font.Glyph(code);
  return g ? *g : std::vector<uint16_t>{};
}

KwFont Build(const SourceFont& source, const FontBuildOptions& options, FontBuildReport* report = nullptr) {
  std::vector<uint8_t> image;
  FontBuildReport r;
  std::string error;
  EXPECT_TRUE(BuildKwFont(source, options, &image, &r, &error)) << error;
  if (report) *report = r;
  KwFont font;
  EXPECT_TRUE(ParseKwFont(image, &font, &error)) << error;
  return font;
}

TEST(KwFontConvert, Psf1ProportionalAndFixedColumns) {
  TempDir dir;
  WriteBytes(dir / "a.psf", MakePsf1());
  SourceFont source;
  std::string error;
  ASSERT_TRUE(ReadSourceFont(dir / "a.psf", &source, &error)) << error;
  EXPECT_EQ(source.format, "PSF1");
  EXPECT_FALSE(source.guessed_unicode);

  FontBuildOptions options;  // cp437, 32..255, proportional, spacing 1
  KwFont font = Build(source, options);
  EXPECT_EQ(font.height, 1);
  EXPECT_EQ(font.first, 32);
  EXPECT_EQ(font.last, 255);
  EXPECT_EQ(font.fixed, 0);
  std::vector<uint16_t> a = kColumnsA;
  a.push_back(0);  // the spacing column
  EXPECT_EQ(Columns(font, 'A'), a);
  EXPECT_EQ(Columns(font, 0x8E), a);  // CP437 0x8E is U+00C4, the same glyph
  EXPECT_EQ(Columns(font, ' '), std::vector<uint16_t>(4, 0));  // half the 8-pixel cell
  EXPECT_TRUE(Columns(font, 'B').empty());  // glyph 66 names no character: missing
  EXPECT_EQ(font.stride, 8);  // 7 columns for "A" and the count

  options.fixed = true;
  font = Build(source, options);
  EXPECT_NE(font.fixed, 0);
  EXPECT_EQ(font.stride, 9);
  std::vector<uint16_t> fixed_a = kColumnsA;
  fixed_a.insert(fixed_a.end(), {0, 0});
  EXPECT_EQ(Columns(font, 'A'), fixed_a);
  EXPECT_EQ(Columns(font, 'B'), std::vector<uint16_t>(8, 0));  // blank, but as wide as the rest
  EXPECT_EQ(font.TextWidth("AB"), 16);

  options.by_index = true;  // glyph 66 itself
  options.fixed = false;
  font = Build(source, options);
  EXPECT_EQ(Columns(font, 'B'), (std::vector<uint16_t>{0x08, 0}));
}

TEST(KwFontConvert, PsfWithoutUnicodeTableIsTakenAsCp437) {
  TempDir dir;
  // PSF1 without a table: glyph 0x8E (CP437's Ä) is the "A" picture.
  std::string s = {0x36, 0x04, 0x00, 0x08};
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < 8; ++r) s.push_back(static_cast<char>(g == 0x8E ? kRowsA[r] : 0));
  WriteBytes(dir / "n.psf", s);
  SourceFont source;
  std::string error;
  ASSERT_TRUE(ReadSourceFont(dir / "n.psf", &source, &error)) << error;
  EXPECT_TRUE(source.guessed_unicode);
  FontBuildOptions options;
  options.code_page = CodePage::Latin1;  // Latin-1's 0xC4 is the same character
  KwFont font = Build(source, options);
  std::vector<uint16_t> a = kColumnsA;
  a.push_back(0);
  EXPECT_EQ(Columns(font, 0xC4), a);
  EXPECT_TRUE(Columns(font, 0x8E).empty());  // a C1 control in Latin-1: no glyph
}

TEST(KwFontConvert, Psf2GzipSpacingAndSpaceWidth) {
  TempDir dir;
  SourceFont plain, packed;
  std::string error;
  WriteBytes(dir / "b.psf", MakePsf2());
  ASSERT_TRUE(ReadSourceFont(dir / "b.psf", &plain, &error)) << error;
  ASSERT_TRUE(ReadSourceFont(Gzip(MakePsf2(), dir / "b.psfu.gz"), &packed, &error)) << error;
  EXPECT_EQ(packed.format, "PSF2");
  EXPECT_EQ(packed.cell_width, 5);

  FontBuildOptions options;
  options.code_page = CodePage::Latin1;
  options.spacing = 2;
  options.space_width = 2;
  KwFont a = Build(plain, options), b = Build(packed, options);
  EXPECT_EQ(Columns(b, 'i'), (std::vector<uint16_t>{0xBE, 0, 0}));
  EXPECT_EQ(Columns(b, 0xE9), (std::vector<uint16_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));  // é, from UTF-8
  EXPECT_EQ(Columns(b, ' '), (std::vector<uint16_t>{0, 0}));
  EXPECT_EQ(Columns(b, 0xA0), (std::vector<uint16_t>{0, 0}));  // no-break space takes the space glyph
  for (int c = 32; c <= 255; ++c) EXPECT_EQ(Columns(a, c), Columns(b, c)) << c;

  options.code_page = CodePage::Cp437;
  options.fixed = true;
  KwFont f = Build(packed, options);
  EXPECT_EQ(f.stride, 6);
  EXPECT_EQ(Columns(f, 'i'), (std::vector<uint16_t>{0, 0, 0xBE, 0, 0}));
  EXPECT_EQ(Columns(f, 0xDB), std::vector<uint16_t>(5, 0xFF));  // CP437 0xDB is the full block
}

TEST(KwFontConvert, Bdf16PixelWordColumns) {
  TempDir dir;
  WriteBytes(dir / "c.bdf", kBdf);
  SourceFont source;
  std::string error;
  ASSERT_TRUE(ReadSourceFont(dir / "c.bdf", &source, &error)) << error;
  EXPECT_EQ(source.cell_height, 12);

  FontBuildOptions options;  // 12 rows: a 16-pixel font, centred 2 rows down
  FontBuildReport report;
  KwFont font = Build(source, options, &report);
  EXPECT_EQ(font.height, 2);
  EXPECT_EQ(report.height, 2);
  // "T": bar in cell row 2 (low byte bit 5), stem rows 2..11.
  EXPECT_EQ(Columns(font, 'T'), (std::vector<uint16_t>{0x0020, 0x0020, 0xF03F, 0x0020, 0x0020, 0}));
  // "_": rows 11..13 (high byte bits 4..2), x 1..4, trimmed to its ink.
  EXPECT_EQ(Columns(font, '_'), (std::vector<uint16_t>{0x1C00, 0x1C00, 0x1C00, 0x1C00, 0}));
  // CP437 0x8E is U+00C4: one pixel 10 rows above the baseline, cell row 0 + 2.
  EXPECT_EQ(Columns(font, 0x8E), (std::vector<uint16_t>{0x0020, 0}));

  options.offset = 0;
  font = Build(source, options);
  EXPECT_EQ(Columns(font, '_'), (std::vector<uint16_t>{0x7000, 0x7000, 0x7000, 0x7000, 0}));

  options.height = 8;
  std::vector<uint8_t> image;
  EXPECT_FALSE(BuildKwFont(source, options, &image, &report, &error));
  EXPECT_NE(error.find("12 pixels tall"), std::string::npos) << error;
}

TEST(KwFontConvert, FileLayoutOfAWrittenFont) {
  TempDir dir;
  WriteBytes(dir / "c.bdf", kBdf);
  auto r = RunProgram(KWFONT_BINARY, {"convert", dir / "c.bdf", dir / "C.FNT", "--range", "84-95"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string f = ReadBytes(dir / "C.FNT");
  // Header: Stride 7 (the widest glyph, "T", has 6 columns), Height 2, 84..95, proportional.
  ASSERT_EQ(f.substr(0, 10), std::string("\x07\x00\x02\x00\x54\x00\x5F\x00\x00\x00", 10));
  ASSERT_EQ(f.size(), 10u + 12 * 7 * 2);
  // The entry of "T": count 6, then the word columns, little-endian.
  EXPECT_EQ(f.substr(10, 14), std::string("\x06\x00\x20\x00\x20\x00\x3F\xF0\x20\x00\x20\x00\x00\x00", 14));
  EXPECT_NE(r.err.find("10 codes of cp437 draw nothing (no font given has the character)"), std::string::npos) << r.err;
}

TEST(KwFontConvert, BadSourcesFailWithoutTouchingTheOutput) {
  TempDir dir;
  std::string psf2 = MakePsf2();
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"short.psf", psf2.substr(0, 40), "cut short"},
      {"notable.psf", psf2.substr(0, psf2.size() - 3), "Unicode table is cut short"},
      {"noend.bdf", std::string(kBdf).substr(0, std::string(kBdf).size() - 40), "not a font that kwfont reads"},
      {"junk.bin", "hello world", "not a font"},
      {"empty.psf", "", "not a font"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / c.name, c.bytes);
    WriteBytes(dir / "OUT.FNT", "old");
    auto r = RunProgram(KWFONT_BINARY, {"convert", dir / c.name, dir / "OUT.FNT"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(ReadBytes(dir / "OUT.FNT"), "old") << c.name;
  }
  // A truncated gzip stream.
  std::string packed = ReadBytes(Gzip(psf2, dir / "x.gz"));
  WriteBytes(dir / "cut.gz", packed.substr(0, packed.size() / 2));
  auto r = RunProgram(KWFONT_BINARY, {"convert", dir / "cut.gz", dir / "NEW.FNT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(kw::testing::FileExists(dir / "NEW.FNT"));
  // Usage errors.
  r = RunProgram(KWFONT_BINARY, {"convert", dir / "x.gz", dir / "N.FNT", "--range", "0-255"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("1..255"), std::string::npos) << r.err;
  r = RunProgram(KWFONT_BINARY, {"frobnicate"});
  EXPECT_EQ(r.status, 2);
}

std::string KwHeader(int stride, int height, int first, int last, int fixed) {
  std::string s;
  for (int v : {stride, height, first, last, fixed}) Put16(&s, static_cast<unsigned>(v) & 0xFFFF);
  return s;
}

TEST(KwFontInfo, DescribesGoodFontsAndNamesWhatIsWrong) {
  TempDir dir;
  // A good 8-pixel font: codes 65..66, Stride 3.
  WriteBytes(dir / "GOOD.FNT", KwHeader(3, 1, 65, 66, 0) + std::string("\x02\x3C\x00\x01\x7E\x00", 6));
  auto r = RunProgram(KWFONT_BINARY, {"info", dir / "GOOD.FNT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Stride      3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("8-pixel font"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 to 2 a glyph"), std::string::npos) << r.out;
  // LastChar below FirstChar: no entries, a font that loads and draws nothing.
  WriteBytes(dir / "NONE.FNT", KwHeader(3, 1, 66, 65, 0));
  r = RunProgram(KWFONT_BINARY, {"info", dir / "NONE.FNT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0 entries"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no code from 1 to 255"), std::string::npos) << r.out;

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"EMPTY.FNT", "", "empty"},
      {"HEAD.FNT", "\x03\x00\x01", "header alone needs 10"},
      {"STRIDE.FNT", KwHeader(0, 1, 65, 66, 0), "Stride is 0"},
      {"HEIGHT.FNT", KwHeader(3, 3, 65, 66, 0) + std::string(12, '\0'), "Height is 3"},
      {"SHORT.FNT", KwHeader(3, 2, 65, 66, 0) + std::string(6, '\0'), "the header asks for 22"},
      {"COUNT.FNT", KwHeader(3, 1, 65, 66, 0) + std::string("\x02\x3C\x00\x05\x7E\x00", 6),
       "code 66 (0x42) has 5 columns; Stride 3 allows at most 2"},
      {"COUNTS.FNT", KwHeader(3, 1, 65, 67, 0) + std::string("\x03\x3C\x00\x05\x7E\x00\x09\x00\x00", 9),
       "code 65 (0x41) has 3 columns; Stride 3 allows at most 2 (and 2 more codes too wide)"},
      {"BIG.FNT", KwHeader(3, 1, 65, 66, 0) + std::string(65530, '\0'), "loads at most 65525"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / c.name, c.bytes);
    r = RunProgram(KWFONT_BINARY, {"info", dir / c.name});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find("not a usable KW font"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }
}

}  // namespace

namespace {

// Debian's spleen package ships each size as a PSF console font and as a PCF
// font: our PSF reader and FreeType's PCF reader must give the same glyphs,
// in every code page, proportional and fixed-width.
TEST(KwFontConvert, PcfAndPsfOfTheSameFontAgree) {
  int compared = 0;
  for (const char* size : {"5x8", "6x12", "8x16"}) {
    const std::string psf = std::string("/usr/share/consolefonts/spleen-") + size + ".psfu.gz";
    const std::string pcf = std::string("/usr/share/fonts/X11/misc/spleen-") + size + ".pcf.gz";
    if (!kw::testing::FileExists(psf) || !kw::testing::FileExists(pcf)) GTEST_SKIP() << "fonts-spleen missing";
    SourceFont a, b;
    std::string error;
    ASSERT_TRUE(ReadSourceFont(psf, &a, &error)) << error;
    ASSERT_TRUE(ReadSourceFont(pcf, &b, &error)) << error;
    EXPECT_EQ(b.format, "PCF");
    EXPECT_EQ(b.cell_height, a.cell_height);
    for (CodePage cp : {CodePage::Cp437, CodePage::Cp850, CodePage::Latin1}) {
      for (bool fixed : {false, true}) {
        FontBuildOptions options;
        options.code_page = cp;
        options.fixed = fixed;
        KwFont fa = Build(a, options), fb = Build(b, options);
        EXPECT_EQ(fa.stride, fb.stride) << size;
        for (int c = 32; c <= 255; ++c) {
          // The letters and signs of Latin-1 that both files have: the
          // console fonts draw other characters (the double box lines) with
          // look-alike glyphs, and their soft hyphens apart.
          char32_t u = CodeToUnicode(cp, static_cast<unsigned>(c), true);
          if (u > 0xFF || u == 0xAD || !a.unicode.count(u) || !b.unicode.count(u)) continue;
          EXPECT_EQ(Columns(fa, c), Columns(fb, c)) << size << " " << CodePageName(cp) << " code " << c;
          ++compared;
        }
        for (int c = 33; c <= 126; ++c) EXPECT_FALSE(Columns(fb, c).empty()) << c;
      }
    }
  }
  EXPECT_GT(compared, 3000);
}

}  // namespace

namespace {

// Damaged files of every format: each read either succeeds or fails with a
// message, and never reads outside the file (the sanitizer builds check).
TEST(KwFontConvert, DamagedSourcesNeverCrash) {
  TempDir dir;
  std::vector<std::string> samples = {MakePsf1(), MakePsf2(), kBdf};
  std::string error;
  for (const char* pcf : {"/usr/share/fonts/X11/misc/spleen-5x8.pcf.gz"}) {
    if (kw::testing::FileExists(pcf)) {
      std::string data;
      if (ReadWholeFile(pcf, 1u << 24, &data, &error)) samples.push_back(data);
    }
  }
  std::mt19937 rng(1);
  int failures = 0, total = 0;
  for (const auto& sample : samples) {
    for (int round = 0; round < 150; ++round) {
      std::string bytes = sample;
      if (round % 3 == 0) bytes.resize(rng() % bytes.size());
      int flips = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < flips && !bytes.empty(); ++i) {
        // Damage the header and tables more often than the glyph bits.
        size_t at = (rng() % 2) ? rng() % std::min<size_t>(bytes.size(), 256) : rng() % bytes.size();
        bytes[at] = static_cast<char>(rng());
      }
      WriteBytes(dir / "f", bytes);
      SourceFont font;
      ++total;
      if (!ReadSourceFont(dir / "f", &font, &error)) {
        EXPECT_FALSE(error.empty());
        ++failures;
        continue;
      }
      std::vector<uint8_t> image;
      FontBuildReport report;
      FontBuildOptions options;
      if (BuildKwFont(font, options, &image, &report, &error)) {
        KwFont parsed;
        EXPECT_TRUE(ParseKwFont(image, &parsed, &error)) << error;
      }
    }
  }
  EXPECT_GT(failures, total / 10);  // the damage was noticed, not only survived
}

TEST(KwFontInfo, DamagedKwFontsNeverCrash) {
  std::mt19937 rng(2);
  std::string base = KwHeader(4, 2, 32, 40, 0) + std::string(9 * 4 * 2, '\x01');
  for (int round = 0; round < 500; ++round) {
    std::string bytes = base;
    if (round % 4 == 0) bytes.resize(rng() % bytes.size());
    for (int i = 0; i < 3 && !bytes.empty(); ++i) bytes[rng() % std::min<size_t>(bytes.size(), 16)] = static_cast<char>(rng());
    KwFont font;
    std::string error;
    if (ParseKwFont(std::vector<uint8_t>(bytes.begin(), bytes.end()), &font, &error)) {
      for (int c = 0; c < 256; ++c) font.Width(static_cast<unsigned char>(c));
      DrawChart(font, 1);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

// kwfont never writes a font or a picture over its own input, also through
// a link, and shows names from outside on one line.
TEST(KwFontConvert, NeverWritesOverItsInput) {
  TempDir dir;
  WriteBytes(dir / "c.bdf", kBdf);
  std::filesystem::create_symlink(dir / "c.bdf", dir / "LINK.FNT");
  for (const char* out : {"c.bdf", "LINK.FNT"}) {
    auto r = RunProgram(KWFONT_BINARY, {"convert", dir / "c.bdf", dir / out});
    EXPECT_EQ(r.status, 1) << out << ": " << r.err;
    EXPECT_NE(r.err.find("is the input itself"), std::string::npos) << out << ": " << r.err;
  }
  EXPECT_EQ(ReadBytes(dir / "c.bdf"), kBdf);
  auto r = RunProgram(KWFONT_BINARY, {"convert", dir / "no\x07such\r.bdf", dir / "X.FNT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("no\\x07such\\x0d.bdf"), std::string::npos) << r.err;
}

}  // namespace
