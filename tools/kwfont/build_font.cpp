// Making a KW font file from a source font: each code's glyph found through
// the code page, placed in the 8- or 16-row cell, its columns turned for the
// palmtop, and the file image written.
#include <algorithm>
#include <span>
#include <utility>

#include "fonts/font_format.h"
#include "kwfont/kw_font.h"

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

const SourceGlyph* GlyphOf(const SourceFont& source, char32_t u) {
  if (u == 0) return nullptr;
  auto it = source.unicode.find(u);
  if (it == source.unicode.end()) {
    if (char32_t e = Equivalent(u)) it = source.unicode.find(e);
  }
  if (it == source.unicode.end() || it->second >= source.glyphs.size()) return nullptr;
  return &source.glyphs[it->second];
}

const SourceGlyph* InkGlyphOf(const SourceFont& font, char32_t u) {
  const SourceGlyph* g = GlyphOf(font, u);
  return g && g->HasInk() ? g : nullptr;
}

// The cell the glyphs go into.
struct Cell {
  int rows = 8;          // 8 or 16
  int baseline = 0;      // cell row just below the baseline: the offset plus the font's ascent
  GlyphWidths widths = GlyphWidths::Ink;  // Auto resolved
  int spacing = 1;
  int space_width = -1;  // -1: each blank glyph's own advance
  int box_left = 0;      // fixed width: the columns every glyph spans, from the origin
  int box_right = 0;
};

// A code's glyph as found in the source font or a fallback.
struct Found {
  const SourceGlyph* glyph = nullptr;
  const SourceFont* font = nullptr;  // the font the glyph comes from
  size_t fallback = 0;               // 0: the source; n: fallback n - 1
  char32_t u = 0;                    // the code's character
  char32_t from = 0;                 // the character whose glyph is drawn
  DrawnAs as = DrawnAs::Own;
  bool box = false;                  // a box-drawing or block glyph: it fills its font's cell
  int baseline = 0;                  // the cell row just below the glyph's baseline
};

// The glyph of a code: the source font's glyph of its character, else a
// fallback's; where none has it, the glyph of its base letter (é as e), else
// of a look-alike (Σ as S). Box-drawing glyphs of an outline font, which do
// not join at these sizes, come from a bitmap fallback that has them. With
// --by-index, the font's own code.
Found FindGlyph(const SourceFont& source, std::span<const SourceFont> fallbacks, const FontBuildOptions& options,
                const Cell& cell, int code) {
  Found f;
  f.font = &source;
  f.baseline = cell.baseline;
  f.u = CodeToUnicode(options.code_page, static_cast<unsigned>(code), true);
  f.from = f.u;
  if (options.by_index) {
    auto it = source.native.find(static_cast<uint32_t>(code));
    if (it != source.native.end() && it->second < source.glyphs.size()) f.glyph = &source.glyphs[it->second];
    return f;
  }
  f.box = IsBoxDrawing(f.u);
  // The glyph g of font n (0: the source) drawn for the code, as `as` says.
  auto take = [&](size_t n, const SourceGlyph* g, char32_t from, DrawnAs as) -> Found {
    f.glyph = g;
    f.fallback = n;
    f.font = n == 0 ? &source : &fallbacks[n - 1];
    f.from = from;
    f.as = as;
    if (n > 0 && f.box && f.font->cell_height <= cell.rows) {
      f.baseline = (cell.rows - f.font->cell_height) / 2 + f.font->ascent;  // its own cell, so lines join
    } else if (n > 0 && g->rows <= cell.rows) {
      // On the source's baseline, moved up or down as little as keeps its
      // ink in the cell (another font's line sits a little otherwise).
      f.baseline = std::clamp(f.baseline, g->top, cell.rows - g->rows + g->top);
    }
    return f;
  };
  auto font_of = [&](size_t n) -> const SourceFont& { return n == 0 ? source : fallbacks[n - 1]; };
  const size_t fonts = fallbacks.size() + 1;
  if (f.box && source.scalable) {
    for (size_t n = 1; n < fonts; ++n) {
      if (font_of(n).scalable) continue;
      if (const SourceGlyph* g = InkGlyphOf(font_of(n), f.u)) return take(n, g, f.u, DrawnAs::Fallback);
    }
  }
  f.glyph = GlyphOf(source, f.u);
  if (IsSpaceChar(f.u) || (f.glyph && f.glyph->HasInk())) return f;
  for (size_t n = 1; n < fonts; ++n) {
    if (const SourceGlyph* g = InkGlyphOf(font_of(n), f.u)) return take(n, g, f.u, DrawnAs::Fallback);
  }
  for (auto [other, as] : {std::pair{BaseLetter(f.u), DrawnAs::BaseLetter}, {LookAlike(f.u), DrawnAs::LookAlike}}) {
    if (other == 0) continue;
    for (size_t n = 0; n < fonts; ++n) {
      if (const SourceGlyph* g = InkGlyphOf(font_of(n), other)) return take(n, g, other, as);
    }
  }
  return f;  // nothing to draw: a blank glyph at most
}

// The bits of column x (from the origin) of glyph g in the cell, its baseline
// above row `baseline`; `*clipped` is set when the glyph has ink there
// outside the cell's rows.
uint16_t Column(const SourceGlyph& g, int x, int baseline, const Cell& cell, bool* clipped) {
  uint16_t v = 0;
  int gx = x - g.left;
  if (gx < 0 || gx >= g.width) return 0;
  for (int y = 0; y < g.rows; ++y) {
    if (!g.Ink(gx, y)) continue;
    int row = baseline - g.top + y;
    if (row < 0 || row >= cell.rows) {
      *clipped = true;
      continue;
    }
    v = static_cast<uint16_t>(v | (row < 8 ? 0x80 >> row : 0x8000 >> (row - 8)));
  }
  return v;
}

// The columns, from the origin, that hold the glyph's ink within the cell:
// [*left, *right); empty (left == right) for a glyph without such ink.
void InkSpan(const SourceGlyph& g, int baseline, const Cell& cell, int* left, int* right) {
  *left = *right = 0;
  bool any = false, clipped = false;
  for (int x = g.left; x < g.left + g.width; ++x) {
    if (!Column(g, x, baseline, cell, &clipped)) continue;
    if (!any) *left = x;
    *right = x + 1;
    any = true;
  }
}

// The rows of the cell and where the font's line goes in it, and how the
// widths are taken. False with a message when the glyphs do not fit.
bool ChooseCell(const SourceFont& source, const FontBuildOptions& options, Cell* cell, std::string* error) {
  if (options.first < 1 || options.last > 255 || options.first > options.last) {
    *error = "the character range must lie within 1..255 (code 0 ends a text and is never drawn)";
    return false;
  }
  cell->rows = options.height != 0 ? options.height : (source.cell_height <= 8 ? 8 : 16);
  if (cell->rows != 8 && cell->rows != 16) {
    *error = "a KW font is 8 or 16 pixels tall";
    return false;
  }
  if (source.cell_height > cell->rows) {
    *error = "the glyphs are " + std::to_string(source.cell_height) + " pixels tall; they do not fit a " +
             std::to_string(cell->rows) + "-pixel KW font" + (cell->rows == 8 ? " (try --height 16)" : "");
    return false;
  }
  int offset = options.offset >= 0 ? options.offset : (cell->rows - source.cell_height) / 2;
  if (offset + source.cell_height > cell->rows) {
    *error = "--offset " + std::to_string(offset) + " pushes the glyphs out of the " +
             std::to_string(cell->rows) + "-pixel cell";
    return false;
  }
  if (options.spacing < 0 || options.spacing > 16) {
    *error = "--spacing must be 0..16";
    return false;
  }
  cell->baseline = offset + source.ascent;
  cell->spacing = options.spacing;
  cell->widths = options.widths != GlyphWidths::Auto ? options.widths
                 : source.scalable                   ? GlyphWidths::Advance
                                                     : GlyphWidths::Ink;
  cell->space_width = options.space_width;
  if (cell->space_width < 0 && cell->widths == GlyphWidths::Ink) {
    cell->space_width = std::max(2, (source.cell_width + 1) / 2);
  }
  return true;
}

// Fixed width: the columns that hold every glyph written, the origin and the
// advance included, so that no ink is lost and every glyph is as wide.
void ChooseBox(const std::vector<Found>& found, Cell* cell) {
  cell->box_left = 0;
  cell->box_right = 1;
  for (const Found& f : found) {
    if (!f.glyph) continue;
    int left, right;
    InkSpan(*f.glyph, f.baseline, *cell, &left, &right);
    cell->box_right = std::max(cell->box_right, f.glyph->advance);
    if (left < right) {
      cell->box_left = std::min(cell->box_left, left);
      cell->box_right = std::max(cell->box_right, right);
    }
  }
}

// The columns of one code as they will be stored.
std::vector<uint16_t> GlyphColumns(const Found& f, const FontBuildOptions& options, int code, const Cell& cell,
                                   bool* clipped) {
  std::vector<uint16_t> cols;
  const SourceGlyph* g = f.glyph;
  if (options.fixed) {
    for (int x = cell.box_left; x < cell.box_right; ++x) {
      cols.push_back(g ? Column(*g, x, f.baseline, cell, clipped) : 0);
    }
    return cols;
  }
  if (!g) return cols;
  int left, right;
  InkSpan(*g, f.baseline, cell, &left, &right);
  if (left == right) {
    // A glyph without ink: a space keeps a width, anything else draws nothing.
    for (int x = g->left; x < g->left + g->width; ++x) Column(*g, x, f.baseline, cell, clipped);
    if (IsSpaceChar(f.u) || (options.by_index && code == 32)) {
      int width = cell.space_width >= 0 ? cell.space_width : std::max(g->advance, 1);
      cols.assign(static_cast<size_t>(width), 0);
    }
    return cols;
  }
  bool box = f.box && !options.by_index;
  if (box) {
    // Lines and blocks fill their font's cell from side to side, with no
    // spacing, so that neighbours join.
    left = std::min(left, 0);
    right = std::max(right, f.font->scalable ? g->advance : f.font->cell_width);
  } else if (cell.widths == GlyphWidths::Advance) {
    left = std::min(left, 0);
    right = std::max(right, g->advance);
  }
  for (int x = left; x < right; ++x) cols.push_back(Column(*g, x, f.baseline, cell, clipped));
  for (int x = g->left; x < g->left + g->width; ++x) {
    if (x < left || x >= right) Column(*g, x, f.baseline, cell, clipped);  // ink outside the cell's rows only
  }
  if (cell.widths == GlyphWidths::Ink && !box) cols.insert(cols.end(), static_cast<size_t>(cell.spacing), 0);
  return cols;
}

// The file image of the glyphs of codes first..last: the header, then the
// entries, each as wide as the widest glyph needs.
bool WriteImage(const std::vector<std::vector<uint16_t>>& glyphs, const FontBuildOptions& options, int height,
                std::vector<uint8_t>* image, FontBuildReport* report, std::string* error) {
  size_t max_columns = 0;
  for (const auto& cols : glyphs) max_columns = std::max(max_columns, cols.size());
  size_t stride = std::max<size_t>(max_columns + 1, 2);
  if (height == 1 && stride - 1 > 255) {
    *error = "glyphs of more than 255 columns do not fit an 8-pixel font";
    return false;
  }
  if (stride > 32767) {
    *error = "glyphs of more than 32766 columns do not fit a KW font";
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
      image->push_back(static_cast<uint8_t>(v & 0xFF));
      if (height == 2) image->push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  report->stride = static_cast<int>(stride);
  report->height = height;
  return true;
}

}  // namespace

std::vector<char32_t> WantedCharacters(const FontBuildOptions& options) {
  std::vector<char32_t> wanted;
  for (int c = std::max(options.first, 1); c <= std::min(options.last, 255); ++c) {
    char32_t u = CodeToUnicode(options.code_page, static_cast<unsigned>(c), true);
    for (char32_t w : {u, Equivalent(u), BaseLetter(u), LookAlike(u)}) {
      if (w != 0) wanted.push_back(w);
    }
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  return wanted;
}

bool IsBoxDrawing(char32_t u) { return u >= 0x2500 && u <= 0x259F; }

bool BuildKwFont(const SourceFont& source, const FontBuildOptions& options, std::vector<uint8_t>* image,
                 FontBuildReport* report, std::string* error, std::span<const SourceFont> fallbacks) {
  *report = FontBuildReport{};
  report->source_width = source.cell_width;
  report->source_height = source.cell_height;
  Cell cell;
  if (!ChooseCell(source, options, &cell, error)) return false;

  std::vector<Found> found;
  bool any_ink = false;
  for (int c = options.first; c <= options.last; ++c) {
    found.push_back(FindGlyph(source, fallbacks, options, cell, c));
    const Found& f = found.back();
    bool ink = f.glyph && f.glyph->HasInk();
    switch (f.as) {
      case DrawnAs::Own: break;
      case DrawnAs::Fallback: report->from_fallback.push_back({c, f.u, f.from, f.fallback}); break;
      case DrawnAs::BaseLetter: report->base_letters.push_back({c, f.u, f.from, f.fallback}); break;
      case DrawnAs::LookAlike: report->look_alikes.push_back({c, f.u, f.from, f.fallback}); break;
    }
    if (f.as == DrawnAs::BaseLetter || f.as == DrawnAs::LookAlike) report->substituted.push_back(c);
    // A code that the code page leaves undefined has no character to lack.
    if (!ink && f.u != 0 && !IsSpaceChar(f.u) && !options.by_index) report->missing.push_back(c);
    if (options.by_index && !f.glyph) report->missing.push_back(c);
    any_ink = any_ink || ink;
  }
  if (!any_ink) {
    *error = (source.glyphs.empty() ? std::string("the font has no glyph")
                                    : "the font has " + std::to_string(source.glyphs.size()) + " glyphs, but none") +
             " to draw for the codes " + std::to_string(options.first) + ".." + std::to_string(options.last) +
             " of " + CodePageName(options.code_page) +
             (source.charset_problem.empty() ? "" : " (" + source.charset_problem + "; try --by-index)");
    return false;
  }
  if (options.fixed) ChooseBox(found, &cell);

  std::vector<std::vector<uint16_t>> glyphs;
  for (int c = options.first; c <= options.last; ++c) {
    bool clipped = false;
    glyphs.push_back(GlyphColumns(found[static_cast<size_t>(c - options.first)], options, c, cell, &clipped));
    if (clipped) report->clipped.push_back(c);
  }
  return WriteImage(glyphs, options, cell.rows / 8, image, report, error);
}

}  // namespace kwtools
