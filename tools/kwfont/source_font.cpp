#include "kwfont/source_font.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "common/codepage.h"
#include "common/file_io.h"

namespace kwtools {
namespace {

constexpr size_t kMaxFontFile = 32u << 20;  // unpacked: no real bitmap font is near it
constexpr int kMaxGlyphSide = 256;
constexpr size_t kMaxGlyphs = 1u << 20;
// Pixels of all glyphs together: far above any real bitmap font, low enough
// that a damaged file cannot exhaust memory (glyphs may share bitmap data).
constexpr uint64_t kMaxTotalPixels = uint64_t{1} << 26;

uint32_t Le32(const std::string& d, size_t p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[p])) |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 3])) << 24;
}

// Glyph index i is CP437 code i, for fonts that do not say.
void GuessCp437(SourceFont* font) {
  font->guessed_unicode = true;
  size_t n = std::min<size_t>(font->glyphs.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    font->unicode.emplace(CodeToUnicode(CodePage::Cp437, static_cast<unsigned>(i), true), i);
  }
}

// Rows of a glyph stored a row at a time, each `row_bytes` long, bit 7 first.
SourceGlyph GlyphFromRows(const unsigned char* rows, int width, int height, int row_bytes) {
  SourceGlyph g;
  g.width = width;
  g.height = height;
  g.pixels.assign(static_cast<size_t>(width * height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char b = rows[y * row_bytes + x / 8];
      g.pixels[static_cast<size_t>(y * width + x)] = (b >> (7 - x % 8)) & 1;
    }
  }
  return g;
}

bool Fail(std::string* error, const std::string& msg) {
  *error = msg;
  return false;
}

// Places a glyph bitmap (w x h, its top row `top` rows above the baseline,
// its left column `left` pixels right of the origin) in a cell of the font's
// ascent and descent, `advance` pixels wide (wider when the ink reaches past
// the advance). Ink left of the origin or outside the cell's rows is cut.
SourceGlyph PlaceInCell(const std::vector<uint8_t>& bits, int w, int h, int left, int top,
                        int advance, int ascent, int descent) {
  SourceGlyph g;
  g.height = ascent + descent;
  g.width = std::max({advance, left + w, 0});
  g.pixels.assign(static_cast<size_t>(g.width * g.height), 0);
  for (int y = 0; y < h; ++y) {
    int cy = ascent - top + y;
    if (cy < 0 || cy >= g.height) continue;
    for (int x = 0; x < w; ++x) {
      int cx = left + x;
      if (cx < 0 || cx >= g.width) continue;
      if (bits[static_cast<size_t>(y * w + x)]) g.pixels[static_cast<size_t>(cy * g.width + cx)] = 1;
    }
  }
  return g;
}

void FinishCell(SourceFont* font) {
  font->cell_width = 0;
  for (const auto& g : font->glyphs) font->cell_width = std::max(font->cell_width, g.width);
}

bool ParsePsf1(const std::string& d, SourceFont* font, std::string* error) {
  if (d.size() < 4) return Fail(error, "PSF1 header is cut short");
  unsigned mode = static_cast<unsigned char>(d[2]);
  int height = static_cast<unsigned char>(d[3]);
  size_t count = (mode & 0x01) ? 512 : 256;
  if (height == 0) return Fail(error, "PSF1 font has glyphs 0 pixels tall");
  size_t glyph_end = 4 + count * static_cast<size_t>(height);
  if (d.size() < glyph_end) {
    return Fail(error, "PSF1 file is cut short: " + std::to_string(count) + " glyphs of " +
                           std::to_string(height) + " bytes need " + std::to_string(glyph_end) +
                           " bytes, the file has " + std::to_string(d.size()));
  }
  font->format = "PSF1";
  font->cell_height = height;
  for (size_t i = 0; i < count; ++i) {
    font->glyphs.push_back(GlyphFromRows(
        reinterpret_cast<const unsigned char*>(d.data() + 4 + i * static_cast<size_t>(height)), 8,
        height, 1));
  }
  if (mode & 0x06) {
    size_t p = glyph_end;
    for (size_t i = 0; i < count; ++i) {
      bool in_sequence = false;
      for (;;) {
        if (p + 2 > d.size()) return Fail(error, "PSF1 Unicode table is cut short");
        unsigned v = static_cast<unsigned char>(d[p]) | static_cast<unsigned char>(d[p + 1]) << 8;
        p += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) {
          in_sequence = true;  // combining sequences: not single characters
          continue;
        }
        if (!in_sequence) font->unicode.emplace(v, i);
      }
    }
  } else {
    GuessCp437(font);
  }
  FinishCell(font);
  return true;
}

bool ParsePsf2(const std::string& d, SourceFont* font, std::string* error) {
  if (d.size() < 32) return Fail(error, "PSF2 header is cut short");
  uint32_t header = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16), size = Le32(d, 20),
           height = Le32(d, 24), width = Le32(d, 28);
  if (header < 32 || header > d.size()) return Fail(error, "PSF2 header size is wrong");
  if (width == 0 || height == 0 || width > kMaxGlyphSide || height > kMaxGlyphSide) {
    return Fail(error, "PSF2 glyph size " + std::to_string(width) + "x" + std::to_string(height) +
                           " is not usable");
  }
  uint32_t row_bytes = (width + 7) / 8;
  if (size != row_bytes * height) {
    return Fail(error, "PSF2 glyph size of " + std::to_string(size) + " bytes does not match " +
                           std::to_string(width) + "x" + std::to_string(height) + " pixels");
  }
  if (count == 0 || count > kMaxGlyphs ||
      static_cast<uint64_t>(count) * width * height > kMaxTotalPixels)
    return Fail(error, "PSF2 glyph count is not usable");
  uint64_t glyph_end = header + static_cast<uint64_t>(count) * size;
  if (glyph_end > d.size()) {
    return Fail(error, "PSF2 file is cut short: " + std::to_string(count) + " glyphs of " +
                           std::to_string(size) + " bytes need " + std::to_string(glyph_end) +
                           " bytes, the file has " + std::to_string(d.size()));
  }
  font->format = "PSF2";
  font->cell_height = static_cast<int>(height);
  for (uint32_t i = 0; i < count; ++i) {
    font->glyphs.push_back(GlyphFromRows(
        reinterpret_cast<const unsigned char*>(d.data() + header + static_cast<size_t>(i) * size),
        static_cast<int>(width), static_cast<int>(height), static_cast<int>(row_bytes)));
  }
  if (flags & 1) {
    size_t p = glyph_end;
    for (uint32_t i = 0; i < count; ++i) {
      bool in_sequence = false;
      for (;;) {
        if (p >= d.size()) return Fail(error, "PSF2 Unicode table is cut short");
        unsigned char b = static_cast<unsigned char>(d[p]);
        if (b == 0xFF) {
          ++p;
          break;
        }
        if (b == 0xFE) {
          in_sequence = true;
          ++p;
          continue;
        }
        // One UTF-8 character.
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || p + n > d.size()) return Fail(error, "PSF2 Unicode table holds bad UTF-8");
        char32_t u = n == 1 ? b : b & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
          unsigned char c = static_cast<unsigned char>(d[p + k]);
          if ((c & 0xC0) != 0x80) return Fail(error, "PSF2 Unicode table holds bad UTF-8");
          u = (u << 6) | (c & 0x3F);
        }
        p += n;
        if (!in_sequence) font->unicode.emplace(u, i);
      }
    }
  } else {
    GuessCp437(font);
  }
  FinishCell(font);
  return true;
}

// ---- BDF ----------------------------------------------------------------

bool ParseIntList(std::istringstream& in, int* values, int n) {
  for (int i = 0; i < n; ++i) {
    if (!(in >> values[i])) return false;
  }
  return true;
}

std::string Unquote(std::string s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  s = s.substr(a);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

bool UnicodeRegistry(const std::string& registry, const std::string& encoding) {
  std::string r;
  for (char c : registry) r.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return r.empty() || r == "ISO10646" || (r == "ISO8859" && encoding == "1") || r == "UNICODE";
}

}  // namespace

bool ParseBdf(const std::string& data, SourceFont* font, std::string* error) {
  std::istringstream in(data);
  std::string line;
  int line_no = 0;
  int fbb[4] = {0, 0, 0, 0};
  bool have_fbb = false;
  int ascent = -1, descent = -1;
  std::string registry, encoding_name;
  struct RawGlyph {
    long code = -1;
    int advance = 0;
    int bbx[4] = {0, 0, 0, 0};
    bool have_bbx = false;
    std::vector<uint8_t> bits;
  };
  std::vector<RawGlyph> raw;
  auto where = [&] { return "BDF line " + std::to_string(line_no) + ": "; };
  bool started = false, ended = false;
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key.empty() || key == "COMMENT") continue;
    if (!started) {
      if (key != "STARTFONT") return Fail(error, "not a BDF font (no STARTFONT line)");
      started = true;
      continue;
    }
    if (key == "FONTBOUNDINGBOX") {
      if (!ParseIntList(words, fbb, 4) || fbb[0] <= 0 || fbb[1] <= 0 || fbb[0] > kMaxGlyphSide ||
          fbb[1] > kMaxGlyphSide)
        return Fail(error, where() + "bad FONTBOUNDINGBOX");
      have_fbb = true;
    } else if (key == "FONT_ASCENT") {
      if (!(words >> ascent) || ascent < 0 || ascent > kMaxGlyphSide)
        return Fail(error, where() + "bad FONT_ASCENT");
    } else if (key == "FONT_DESCENT") {
      if (!(words >> descent) || descent < 0 || descent > kMaxGlyphSide)
        return Fail(error, where() + "bad FONT_DESCENT");
    } else if (key == "CHARSET_REGISTRY") {
      std::string rest;
      std::getline(words, rest);
      registry = Unquote(rest);
    } else if (key == "CHARSET_ENCODING") {
      std::string rest;
      std::getline(words, rest);
      encoding_name = Unquote(rest);
    } else if (key == "STARTCHAR") {
      if (raw.size() >= kMaxGlyphs) return Fail(error, where() + "too many glyphs");
      RawGlyph g;
      std::string k;
      while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream w(line);
        w >> k;
        if (k == "ENCODING") {
          if (!(w >> g.code)) return Fail(error, where() + "bad ENCODING");
          long alt;
          if (g.code < 0 && (w >> alt)) g.code = alt;
        } else if (k == "DWIDTH") {
          int dy;
          if (!(w >> g.advance >> dy) || g.advance < 0 || g.advance > kMaxGlyphSide)
            return Fail(error, where() + "bad DWIDTH");
        } else if (k == "BBX") {
          if (!ParseIntList(w, g.bbx, 4) || g.bbx[0] < 0 || g.bbx[1] < 0 ||
              g.bbx[0] > kMaxGlyphSide || g.bbx[1] > kMaxGlyphSide ||
              std::abs(g.bbx[2]) > kMaxGlyphSide || std::abs(g.bbx[3]) > kMaxGlyphSide)
            return Fail(error, where() + "bad BBX");
          g.have_bbx = true;
        } else if (k == "BITMAP") {
          if (!g.have_bbx) return Fail(error, where() + "BITMAP before BBX");
          int w_px = g.bbx[0], h_px = g.bbx[1];
          g.bits.assign(static_cast<size_t>(w_px * h_px), 0);
          for (int y = 0; y < h_px; ++y) {
            if (!std::getline(in, line)) return Fail(error, "BDF bitmap is cut short");
            ++line_no;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (static_cast<int>(line.size()) * 4 < w_px)
              return Fail(error, where() + "bitmap row is too short");
            for (int x = 0; x < w_px; ++x) {
              char c = line[static_cast<size_t>(x / 4)];
              int v;
              if (c >= '0' && c <= '9') v = c - '0';
              else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
              else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
              else return Fail(error, where() + "bitmap row is not hexadecimal");
              g.bits[static_cast<size_t>(y * w_px + x)] = (v >> (3 - x % 4)) & 1;
            }
          }
        } else if (k == "ENDCHAR") {
          break;
        }
        k.clear();
      }
      if (k != "ENDCHAR") return Fail(error, "BDF glyph without ENDCHAR");
      if (!g.have_bbx) return Fail(error, where() + "glyph without BBX");
      if (g.bits.size() != static_cast<size_t>(g.bbx[0] * g.bbx[1]))
        return Fail(error, where() + "glyph without BITMAP");
      raw.push_back(std::move(g));
    } else if (key == "ENDFONT") {
      ended = true;
      break;
    }
  }
  if (!started) return Fail(error, "not a BDF font (no STARTFONT line)");
  if (!ended) return Fail(error, "BDF font is cut short (no ENDFONT line)");
  if (!have_fbb) return Fail(error, "BDF font has no FONTBOUNDINGBOX");
  if (ascent < 0) ascent = fbb[1] + fbb[3];
  if (descent < 0) descent = -fbb[3];
  if (ascent + descent <= 0 || ascent + descent > kMaxGlyphSide)
    return Fail(error, "BDF font's ascent and descent give no usable height");
  font->format = "BDF";
  font->cell_height = ascent + descent;
  bool unicode = UnicodeRegistry(registry, encoding_name);
  uint64_t total_pixels = 0;
  for (auto& g : raw) {
    total_pixels += static_cast<uint64_t>(std::max({g.advance, fbb[0], g.bbx[0] + g.bbx[2], 0})) *
                    static_cast<uint64_t>(ascent + descent);
    if (total_pixels > kMaxTotalPixels) return Fail(error, "BDF font is far too large for a bitmap font");
    int advance = g.advance ? g.advance : fbb[0];
    font->glyphs.push_back(PlaceInCell(g.bits, g.bbx[0], g.bbx[1], g.bbx[2], g.bbx[3] + g.bbx[1],
                                       advance, ascent, descent));
    if (g.code >= 0 && unicode) font->unicode.emplace(static_cast<char32_t>(g.code), font->glyphs.size() - 1);
  }
  if (!unicode) {
    // An 8-bit registry we do not know: codes 0..255 taken as CP437.
    size_t i = 0;
    for (auto& g : raw) {
      if (g.code >= 0 && g.code < 256)
        font->unicode.emplace(CodeToUnicode(CodePage::Cp437, static_cast<unsigned>(g.code), true), i);
      ++i;
    }
    font->guessed_unicode = true;
  }
  if (font->glyphs.empty()) return Fail(error, "BDF font has no glyphs");
  FinishCell(font);
  return true;
}

// ---- PCF ----------------------------------------------------------------

namespace {

constexpr uint32_t kPcfProperties = 1u << 0;
constexpr uint32_t kPcfAccelerators = 1u << 1;
constexpr uint32_t kPcfMetrics = 1u << 2;
constexpr uint32_t kPcfBitmaps = 1u << 3;
constexpr uint32_t kPcfBdfEncodings = 1u << 5;
constexpr uint32_t kPcfBdfAccelerators = 1u << 8;

// A bounds-checked reader over one table in the table's own byte order.
class PcfTable {
 public:
  PcfTable(const std::string& d, size_t offset, size_t size) : d_(d), pos_(offset), end_(offset + size) {}
  bool Start() {
    if (pos_ + 4 > end_) return false;
    format_ = Le32(d_, pos_);
    pos_ += 4;
    return true;
  }
  uint32_t format() const { return format_; }
  bool big() const { return format_ & 4; }
  bool U8(uint32_t* v) {
    if (pos_ + 1 > end_) return false;
    *v = static_cast<unsigned char>(d_[pos_++]);
    return true;
  }
  bool U16(uint32_t* v) {
    if (pos_ + 2 > end_) return false;
    unsigned a = static_cast<unsigned char>(d_[pos_]), b = static_cast<unsigned char>(d_[pos_ + 1]);
    *v = big() ? (a << 8 | b) : (b << 8 | a);
    pos_ += 2;
    return true;
  }
  bool S16(int* v) {
    uint32_t u;
    if (!U16(&u)) return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  bool U32(uint32_t* v) {
    if (pos_ + 4 > end_) return false;
    uint32_t le = Le32(d_, pos_);
    *v = big() ? __builtin_bswap32(le) : le;
    pos_ += 4;
    return true;
  }
  size_t pos() const { return pos_; }
  size_t end() const { return end_; }
  void Skip(size_t n) { pos_ = std::min(end_, pos_ + n); }

 private:
  const std::string& d_;
  size_t pos_, end_;
  uint32_t format_ = 0;
};

struct PcfMetric {
  int lsb, rsb, width, ascent, descent;
};

}  // namespace

bool ParsePcf(const std::string& d, SourceFont* font, std::string* error) {
  if (d.size() < 8 || d.compare(0, 4, "\1fcp") != 0) return Fail(error, "not a PCF font");
  uint32_t tables = Le32(d, 4);
  if (tables > 64 || 8 + static_cast<uint64_t>(tables) * 16 > d.size())
    return Fail(error, "PCF table of contents is damaged");
  struct Toc {
    uint32_t type, format, size, offset;
  };
  std::map<uint32_t, Toc> toc;
  for (uint32_t i = 0; i < tables; ++i) {
    size_t p = 8 + i * 16;
    Toc t{Le32(d, p), Le32(d, p + 4), Le32(d, p + 8), Le32(d, p + 12)};
    // Writers round a table's size up past the end of the file; every read
    // of a table is checked against its end, so only its start must lie inside.
    if (t.offset > d.size()) return Fail(error, "PCF table lies outside the file");
    t.size = static_cast<uint32_t>(std::min<uint64_t>(t.size, d.size() - t.offset));
    toc.emplace(t.type, t);
  }
  auto table = [&](uint32_t type) -> const Toc* {
    auto it = toc.find(type);
    return it == toc.end() ? nullptr : &it->second;
  };
  const Toc* tm = table(kPcfMetrics);
  const Toc* tb = table(kPcfBitmaps);
  const Toc* te = table(kPcfBdfEncodings);
  if (!tm || !tb || !te) return Fail(error, "PCF font lacks its metrics, bitmaps or encodings");

  // Metrics.
  std::vector<PcfMetric> metrics;
  {
    PcfTable t(d, tm->offset, tm->size);
    if (!t.Start()) return Fail(error, "PCF metrics table is damaged");
    bool compressed = (t.format() & 0xFFFFFF00u) == 0x100;
    uint32_t count;
    if (compressed ? !t.U16(&count) : !t.U32(&count)) return Fail(error, "PCF metrics table is damaged");
    if (count > kMaxGlyphs) return Fail(error, "PCF metrics table is damaged");
    for (uint32_t i = 0; i < count; ++i) {
      PcfMetric m;
      if (compressed) {
        uint32_t v[5];
        for (auto& x : v)
          if (!t.U8(&x)) return Fail(error, "PCF metrics table is cut short");
        m = {static_cast<int>(v[0]) - 0x80, static_cast<int>(v[1]) - 0x80, static_cast<int>(v[2]) - 0x80,
             static_cast<int>(v[3]) - 0x80, static_cast<int>(v[4]) - 0x80};
      } else {
        int v[6];
        for (auto& x : v)
          if (!t.S16(&x)) return Fail(error, "PCF metrics table is cut short");
        m = {v[0], v[1], v[2], v[3], v[4]};
      }
      if (m.rsb < m.lsb || m.rsb - m.lsb > kMaxGlyphSide || m.ascent + m.descent < 0 ||
          m.ascent + m.descent > kMaxGlyphSide || m.width < 0 || m.width > kMaxGlyphSide ||
          std::abs(m.lsb) > kMaxGlyphSide || std::abs(m.ascent) > kMaxGlyphSide)
        return Fail(error, "PCF glyph metrics are not usable");
      metrics.push_back(m);
    }
  }

  // Font ascent and descent: from the accelerators, else the tallest glyph.
  int ascent = 0, descent = 0;
  const Toc* ta = table(kPcfBdfAccelerators) ? table(kPcfBdfAccelerators) : table(kPcfAccelerators);
  bool have_accel = false;
  if (ta) {
    PcfTable t(d, ta->offset, ta->size);
    uint32_t a, b;
    if (t.Start()) {
      t.Skip(8);
      if (t.U32(&a) && t.U32(&b) && static_cast<int32_t>(a) >= 0 && static_cast<int32_t>(b) >= 0 &&
          a + b > 0 && a + b <= kMaxGlyphSide) {
        ascent = static_cast<int>(a);
        descent = static_cast<int>(b);
        have_accel = true;
      }
    }
  }
  if (!have_accel) {
    for (const auto& m : metrics) {
      ascent = std::max(ascent, m.ascent);
      descent = std::max(descent, m.descent);
    }
  }
  if (ascent + descent <= 0) return Fail(error, "PCF font has no usable height");

  // Bitmaps.
  {
    PcfTable t(d, tb->offset, tb->size);
    uint32_t count;
    if (!t.Start() || !t.U32(&count) || count != metrics.size())
      return Fail(error, "PCF bitmap table does not match the metrics");
    std::vector<uint32_t> offsets(count);
    for (auto& o : offsets)
      if (!t.U32(&o)) return Fail(error, "PCF bitmap table is cut short");
    uint32_t sizes[4];
    for (auto& s : sizes)
      if (!t.U32(&s)) return Fail(error, "PCF bitmap table is cut short");
    uint32_t fmt = t.format();
    size_t pad = size_t{1} << (fmt & 3);
    size_t unit = size_t{1} << ((fmt >> 4) & 3);
    bool msb_bit = fmt & 8, msb_byte = fmt & 4;
    size_t data_start = t.pos(), data_size = sizes[fmt & 3];
    if (data_start + data_size > t.end()) return Fail(error, "PCF bitmap data is cut short");
    std::string bits = d.substr(data_start, data_size);
    if (!msb_bit) {
      for (auto& c : bits) {
        unsigned char b = static_cast<unsigned char>(c), r = 0;
        for (int i = 0; i < 8; ++i) r = static_cast<unsigned char>(r | ((b >> i) & 1) << (7 - i));
        c = static_cast<char>(r);
      }
    }
    if (msb_bit != msb_byte && unit > 1) {
      for (size_t i = 0; i + unit <= bits.size(); i += unit) std::reverse(bits.begin() + i, bits.begin() + i + unit);
    }
    uint64_t total_pixels = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const PcfMetric& m = metrics[i];
      int w = m.rsb - m.lsb, h = m.ascent + m.descent;
      total_pixels += static_cast<uint64_t>(w * h) + static_cast<uint64_t>(std::max(m.width, m.lsb + w)) * (ascent + descent);
      if (total_pixels > kMaxTotalPixels) return Fail(error, "PCF font is far too large for a bitmap font");
      size_t row_bytes = (static_cast<size_t>(w) + 7) / 8;
      row_bytes = (row_bytes + pad - 1) / pad * pad;
      if (static_cast<uint64_t>(offsets[i]) + row_bytes * static_cast<size_t>(h) > bits.size())
        return Fail(error, "PCF glyph bitmap lies outside the bitmap data");
      std::vector<uint8_t> px(static_cast<size_t>(w * h), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          unsigned char b = static_cast<unsigned char>(bits[offsets[i] + static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x / 8)]);
          px[static_cast<size_t>(y * w + x)] = (b >> (7 - x % 8)) & 1;
        }
      font->glyphs.push_back(PlaceInCell(px, w, h, m.lsb, m.ascent, m.width, ascent, descent));
    }
  }

  // Character set, from the properties.
  std::string registry, encoding_name;
  if (const Toc* tp = table(kPcfProperties)) {
    PcfTable t(d, tp->offset, tp->size);
    uint32_t n;
    if (t.Start() && t.U32(&n) && n < 4096) {
      struct Prop {
        uint32_t name;
        uint32_t is_string;
        uint32_t value;
      };
      std::vector<Prop> props(n);
      bool ok = true;
      for (auto& p : props) ok = ok && t.U32(&p.name) && t.U8(&p.is_string) && t.U32(&p.value);
      if (ok) {
        if (n & 3) t.Skip(4 - (n & 3));
        uint32_t string_size;
        if (t.U32(&string_size) && t.pos() + string_size <= t.end()) {
          size_t base = t.pos();
          auto str = [&](uint32_t off) -> std::string {
            if (off >= string_size) return "";
            const char* s = d.data() + base + off;
            return std::string(s, strnlen(s, string_size - off));
          };
          for (const auto& p : props) {
            std::string name = str(p.name);
            if (name == "CHARSET_REGISTRY" && p.is_string) registry = str(p.value);
            if (name == "CHARSET_ENCODING" && p.is_string) encoding_name = str(p.value);
          }
        }
      }
    }
  }

  // Encodings.
  {
    PcfTable t(d, te->offset, te->size);
    int min2, max2, min1, max1, def;
    if (!t.Start() || !t.S16(&min2) || !t.S16(&max2) || !t.S16(&min1) || !t.S16(&max1) || !t.S16(&def) ||
        min2 < 0 || max2 > 255 || min2 > max2 || min1 < 0 || max1 > 255 || min1 > max1)
      return Fail(error, "PCF encoding table is damaged");
    bool unicode = UnicodeRegistry(registry, encoding_name);
    for (int b1 = min1; b1 <= max1; ++b1)
      for (int b2 = min2; b2 <= max2; ++b2) {
        uint32_t index;
        if (!t.U16(&index)) return Fail(error, "PCF encoding table is cut short");
        if (index == 0xFFFF || index >= font->glyphs.size()) continue;
        unsigned code = static_cast<unsigned>(b1 << 8 | b2);
        if (unicode) {
          font->unicode.emplace(code, index);
        } else if (code < 256) {
          font->unicode.emplace(CodeToUnicode(CodePage::Cp437, code, true), index);
          font->guessed_unicode = true;
        }
      }
  }
  font->format = "PCF";
  font->cell_height = ascent + descent;
  FinishCell(font);
  return true;
}

bool ParsePsf(const std::string& data, SourceFont* font, std::string* error) {
  if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x36 &&
      static_cast<unsigned char>(data[1]) == 0x04)
    return ParsePsf1(data, font, error);
  if (data.size() >= 4 && data.compare(0, 4, "\x72\xb5\x4a\x86") == 0) return ParsePsf2(data, font, error);
  return Fail(error, "not a PSF font");
}

bool ReadSourceFont(const std::string& path, SourceFont* font, std::string* error) {
  *font = SourceFont{};
  std::string data;
  if (!ReadWholeFile(path, kMaxFontFile, &data, error)) return false;
  bool ok;
  if (data.compare(0, 4, "\1fcp") == 0) {
    ok = ParsePcf(data, font, error);
  } else if (data.compare(0, 9, "STARTFONT") == 0 || data.find("\nSTARTFONT") != std::string::npos) {
    ok = ParseBdf(data, font, error);
  } else if ((data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x36 &&
              static_cast<unsigned char>(data[1]) == 0x04) ||
             data.compare(0, 4, "\x72\xb5\x4a\x86") == 0) {
    ok = ParsePsf(data, font, error);
  } else {
    ok = Fail(error, "not a font that kwfont reads (PSF 1, PSF 2, BDF or PCF)");
  }
  if (!ok) *error = path + ": " + *error;
  return ok;
}

}  // namespace kwtools
