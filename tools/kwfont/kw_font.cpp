#include "kwfont/kw_font.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "common/file_io.h"
#include "fonts/font_format.h"

namespace kwtools {
namespace {

// Characters that are blank on purpose: their glyphs get the space width.
bool IsSpaceChar(char32_t u) {
  return u == 0x20 || u == 0xA0 || (u >= 0x2000 && u <= 0x200A) || u == 0x202F || u == 0x205F ||
         u == 0x3000;
}

// Look-alikes a font may hold under another name than the code page's.
char32_t Equivalent(char32_t u) {
  switch (u) {
    case 0x00A0: return 0x0020;
    case 0x00DF: return 0x03B2;
    case 0x03B2: return 0x00DF;
    case 0x00B5: return 0x03BC;
    case 0x03BC: return 0x00B5;
    case 0x2219: return 0x00B7;
    case 0x00B7: return 0x2219;
    case 0x03A9: return 0x2126;
    case 0x2126: return 0x03A9;
    case 0x2205: return 0x03C6;
    case 0x03B5: return 0x2208;
    case 0x2017: return 0x005F;
    default: return 0;
  }
}

bool HasInk(const SourceGlyph& g) {
  for (uint8_t p : g.pixels)
    if (p) return true;
  return false;
}

const SourceGlyph* GlyphOf(const SourceFont& source, char32_t u) {
  auto it = source.unicode.find(u);
  if (it == source.unicode.end()) {
    if (char32_t e = Equivalent(u)) it = source.unicode.find(e);
  }
  if (it == source.unicode.end() || it->second >= source.glyphs.size()) return nullptr;
  return &source.glyphs[it->second];
}

// The glyph of a code: the source font's glyph of its character; when that is
// missing or blank (small fonts leave accented letters empty), the glyph of
// its base letter, and `*substituted` is set.
const SourceGlyph* FindGlyph(const SourceFont& source, const FontBuildOptions& options, int code,
                             char32_t* u_out, bool* substituted) {
  char32_t u = CodeToUnicode(options.code_page, static_cast<unsigned>(code), true);
  *u_out = u;
  *substituted = false;
  if (options.by_index) {
    return static_cast<size_t>(code) < source.glyphs.size() ? &source.glyphs[static_cast<size_t>(code)]
                                                            : nullptr;
  }
  const SourceGlyph* g = GlyphOf(source, u);
  if ((!g || !HasInk(*g)) && !IsSpaceChar(u)) {
    auto base = Transliterate(CodePage::Latin1, u);
    if (base && base->size() == 1 && static_cast<unsigned char>((*base)[0]) != u) {
      const SourceGlyph* b = GlyphOf(source, static_cast<unsigned char>((*base)[0]));
      if (b && HasInk(*b)) {
        *substituted = true;
        return b;
      }
    }
  }
  return g;
}

uint16_t Column(const SourceGlyph& g, int x, int offset, int cell_rows) {
  uint16_t v = 0;
  for (int y = 0; y < g.height; ++y) {
    int row = y + offset;
    if (row < 0 || row >= cell_rows || !g.Ink(x, y)) continue;
    v = static_cast<uint16_t>(v | (row < 8 ? 0x80 >> row : 0x8000 >> (row - 8)));
  }
  return v;
}

// A word element, little-endian.
void PutWord(std::vector<uint8_t>* out, int v) {
  out->push_back(static_cast<uint8_t>(v & 0xFF));
  out->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

bool BuildKwFont(const SourceFont& source, const FontBuildOptions& options,
                 std::vector<uint8_t>* image, FontBuildReport* report, std::string* error) {
  *report = FontBuildReport{};
  report->source_width = source.cell_width;
  report->source_height = source.cell_height;
  if (options.first < 1 || options.last > 255 || options.first > options.last) {
    *error = "the character range must lie within 1..255 (code 0 ends a text and is never drawn)";
    return false;
  }
  int rows = options.height;
  if (rows == 0) rows = source.cell_height <= 8 ? 8 : 16;
  if (rows != 8 && rows != 16) {
    *error = "a KW font is 8 or 16 pixels tall";
    return false;
  }
  if (source.cell_height > rows) {
    *error = "the glyphs are " + std::to_string(source.cell_height) + " pixels tall; they do not fit a " +
             std::to_string(rows) + "-pixel KW font" + (rows == 8 ? " (try --height 16)" : "");
    return false;
  }
  int offset = options.offset >= 0 ? options.offset : (rows - source.cell_height) / 2;
  if (offset + source.cell_height > rows) {
    *error = "--offset " + std::to_string(offset) + " pushes the glyphs out of the " + std::to_string(rows) +
             "-pixel cell";
    return false;
  }
  if (options.spacing < 0 || options.spacing > 16) {
    *error = "--spacing must be 0..16";
    return false;
  }
  int space_width = options.space_width >= 0 ? options.space_width : std::max(2, (source.cell_width + 1) / 2);

  // The columns of every code, as they will be stored.
  std::vector<std::vector<uint16_t>> glyphs;
  size_t max_columns = 0;
  for (int c = options.first; c <= options.last; ++c) {
    char32_t u;
    bool substituted;
    const SourceGlyph* g = FindGlyph(source, options, c, &u, &substituted);
    if (substituted) report->substituted.push_back(c);
    std::vector<uint16_t> cols;
    if (!g) {
      report->missing.push_back(c);
      if (options.fixed) cols.assign(static_cast<size_t>(source.cell_width), 0);
    } else if (options.fixed) {
      for (int x = 0; x < source.cell_width; ++x) cols.push_back(x < g->width ? Column(*g, x, offset, rows) : 0);
    } else {
      int left = g->width, right = -1;
      for (int x = 0; x < g->width; ++x) {
        if (Column(*g, x, offset, rows)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
      if (right < 0) {
        // A glyph without ink: a space keeps a width, anything else draws nothing.
        if (IsSpaceChar(u) || (options.by_index && c == 32)) cols.assign(static_cast<size_t>(space_width), 0);
      } else {
        for (int x = left; x <= right; ++x) cols.push_back(Column(*g, x, offset, rows));
        cols.insert(cols.end(), static_cast<size_t>(options.spacing), 0);
      }
    }
    max_columns = std::max(max_columns, cols.size());
    glyphs.push_back(std::move(cols));
  }
  int height = rows / 8;
  size_t stride = std::max<size_t>(max_columns + 1, 2);
  if (height == 1 && stride - 1 > 255) {
    *error = "glyphs of more than 255 columns do not fit an 8-pixel font";
    return false;
  }
  size_t bytes = kw::kFontHeaderBytes + glyphs.size() * stride * static_cast<size_t>(height);
  if (bytes > static_cast<size_t>(kw::kMaxFontFileBytes)) {
    *error = "the font would have " + std::to_string(bytes) + " bytes; the reader loads at most " +
             std::to_string(kw::kMaxFontFileBytes) + " (choose a smaller range)";
    return false;
  }
  image->assign(kw::kFontHeaderBytes, 0);
  image->reserve(bytes);
  kw::WriteFontHeader(kw::FontFileHeader{static_cast<int16_t>(stride), static_cast<int16_t>(height),
                                         static_cast<int16_t>(options.first), static_cast<int16_t>(options.last),
                                         static_cast<int16_t>(options.fixed ? 1 : 0)},
                      image->data());
  for (const auto& cols : glyphs) {
    for (size_t e = 0; e < stride; ++e) {
      uint16_t v = e == 0 ? static_cast<uint16_t>(cols.size()) : e <= cols.size() ? cols[e - 1] : 0;
      if (height == 1) {
        image->push_back(static_cast<uint8_t>(v));
      } else {
        PutWord(image, v);
      }
    }
  }
  report->stride = static_cast<int>(stride);
  report->height = height;
  return true;
}

int KwFont::Width(unsigned char code) const {
  if (fixed) return stride - 1;
  const auto* g = Glyph(code);
  return g ? static_cast<int>(g->size()) : 0;
}

int KwFont::TextWidth(std::string_view text) const {
  int w = 0;
  for (char c : text) w += Width(static_cast<unsigned char>(c));
  return w;
}

namespace {

// The loader's faults, said in words, one a line.
std::string DescribeFaults(const kw::FontCheck& check, size_t size) {
  std::string problems;
  auto problem = [&problems](const std::string& p) { problems += p + "\n"; };
  const kw::FontFileHeader& h = check.Header;
  if (check.Faults & kw::kFontEmpty) return "the file is empty\n";
  if (check.Faults & kw::kFontTooLarge)
    problem("the file has " + std::to_string(size) + " bytes; the reader loads at most " +
            std::to_string(kw::kMaxFontFileBytes));
  if (check.Faults & kw::kFontShortHeader)
    problem("the file has " + std::to_string(size) + " bytes; the header alone needs " +
            std::to_string(kw::kFontHeaderBytes));
  if (check.Faults & kw::kFontBadStride) problem("Stride is " + std::to_string(h.Stride) + "; it must be at least 1");
  if (check.Faults & kw::kFontBadHeight)
    problem("Height is " + std::to_string(h.Height) + "; it must be 1 (8 pixels) or 2 (16 pixels)");
  if (check.Faults & kw::kFontShortEntries) {
    long entries = kw::FontEntryCount(h);
    problem("the file has " + std::to_string(size) + " bytes; the header asks for " +
            std::to_string(check.NeededBytes) + " (" + std::to_string(entries) + " entries of " +
            std::to_string(h.Stride * static_cast<int>(kw::FontElementBytes(h))) + " bytes after the " +
            std::to_string(kw::kFontHeaderBytes) + "-byte header)");
  }
  if (check.Faults & kw::kFontWideGlyph) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "code %d (0x%02X) has %u columns; Stride %d allows at most %d",
                  check.FirstWideCode, check.FirstWideCode, static_cast<unsigned>(check.FirstWideColumns),
                  h.Stride, h.Stride - 1);
    std::string p = buf;
    if (check.WideCount > 1) p += " (and " + std::to_string(check.WideCount - 1) + " more codes too wide)";
    problem(p);
  }
  return problems;
}

}  // namespace

bool ParseKwFont(const std::vector<uint8_t>& image, KwFont* font, std::string* error) {
  *font = KwFont{};
  font->file_size = image.size();
  const kw::FontCheck check = kw::CheckFontImage(image.data(), image.size());
  if (check.Faults != 0) {
    *error = DescribeFaults(check, image.size());
    return false;
  }
  const kw::FontFileHeader& h = check.Header;
  font->stride = h.Stride;
  font->height = h.Height;
  font->first = h.FirstChar;
  font->last = h.LastChar;
  font->fixed = h.FixedWidth;
  const size_t element = kw::FontElementBytes(h);
  for (int code = h.FirstChar; code <= h.LastChar; ++code) {
    const uint8_t* entry = image.data() + kw::FontEntryOffset(h, code);
    auto element_at = [&](size_t e) -> uint16_t {
      const uint8_t* p = entry + e * element;
      return element == 1 ? p[0] : static_cast<uint16_t>(p[0] | p[1] << 8);
    };
    // Entries of codes that are never drawn (0, or outside 1..255) may claim
    // anything; only what the entry holds is taken.
    size_t n = std::min<size_t>(element_at(0), static_cast<size_t>(h.Stride - 1));
    std::vector<uint16_t> cols;
    for (size_t e = 1; e <= n; ++e) cols.push_back(element_at(e));
    font->columns.push_back(std::move(cols));
  }
  return true;
}

Picture DrawPreview(const KwFont& font, std::string_view text, int scale, int margin) {
  // Columns as DrawText stores them, skipping codes without a glyph.
  std::vector<uint16_t> cols;
  for (char ch : text) {
    const auto* g = font.Glyph(static_cast<unsigned char>(ch));
    if (!g || ch == 0) continue;
    cols.insert(cols.end(), g->begin(), g->end());
  }
  int rows = font.height == 1 ? 8 : 16;
  Picture pic;
  pic.width = (static_cast<int>(cols.size()) + 2 * margin) * scale;
  pic.height = (rows + 2 * margin) * scale;
  pic.gray.assign(static_cast<size_t>(pic.width * pic.height), 255);
  for (size_t x = 0; x < cols.size(); ++x) {
    for (int r = 0; r < rows; ++r) {
      bool ink = r < 8 ? (cols[x] & (0x80 >> r)) : (cols[x] & (0x8000 >> (r - 8)));
      if (!ink) continue;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) {
          int px = (static_cast<int>(x) + margin) * scale + dx, py = (r + margin) * scale + dy;
          pic.gray[static_cast<size_t>(py * pic.width + px)] = 0;
        }
    }
  }
  return pic;
}

bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    *error = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  std::string out;
  std::vector<uint8_t> blank(static_cast<size_t>(std::max(picture.width, 1)), 255);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    *error = "cannot encode the PNG picture";
    return false;
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(std::max(picture.width, 1)),
               static_cast<png_uint_32>(std::max(picture.height, 1)), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < std::max(picture.height, 1); ++y) {
    const uint8_t* row = picture.width > 0 && picture.height > 0
                             ? &picture.gray[static_cast<size_t>(y * picture.width)]
                             : blank.data();
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return WriteFileAtomic(path, out, error);
}

}  // namespace kwtools
