// Source fonts: PSF through our own reader, everything else through FreeType,
// fonts named by pattern through fontconfig.
#include "kwfont/source_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "host/file_io.h"

namespace kwtools {
namespace {

constexpr size_t kMaxFontFile = 64u << 20;  // unpacked: far above any font people use
constexpr int kMaxGlyphSide = 512;

bool Fail(std::string* error, const std::string& msg) {
  *error = msg;
  return false;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// FreeType's own texts of its errors (FT_Error_String is empty unless the
// library was built with them).
struct FreeTypeMessage {
  int code;
  const char* text;
};
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST constexpr FreeTypeMessage kFreeTypeMessages[] = {
#define FT_ERROR_END_LIST {0, nullptr}};
#include FT_ERRORS_H

std::string FreeTypeError(FT_Error e) {
  for (const FreeTypeMessage& m : kFreeTypeMessages) {
    if (m.text && m.code == e) return m.text;
  }
  return "FreeType error " + std::to_string(e);
}

struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// ---- PCF variants FreeType cannot read right ------------------------------

uint32_t Le32(const std::string& d, size_t p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[p])) |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 3])) << 24;
}

// A PCF font whose bitmaps are stored in scan units larger than their row
// padding, with a bit order other than the byte order, is ambiguous: X
// allows no scan unit above the padding, and writers and readers disagree on
// how such bytes are swapped (FreeType gets a part of the glyphs wrong). The
// reason for refusing it, or empty.
std::string PcfProblem(const std::string& d) {
  if (d.size() < 8 || d.compare(0, 4, "\1fcp") != 0) return {};
  uint32_t tables = Le32(d, 4);
  for (uint32_t i = 0; i < tables && 8 + 16 * (static_cast<size_t>(i) + 1) <= d.size(); ++i) {
    size_t e = 8 + 16 * static_cast<size_t>(i);
    if (Le32(d, e) != (1u << 3)) continue;  // PCF_BITMAPS
    uint32_t offset = Le32(d, e + 12);
    if (offset > d.size() - 4) return {};
    uint32_t format = Le32(d, offset);
    int pad = 1 << (format & 3), unit = 1 << ((format >> 4) & 3);
    bool byte_msb = format & 4, bit_msb = format & 8;
    if (unit > pad && byte_msb != bit_msb) {
      return "its bitmaps are stored in units of " + std::to_string(unit) + " bytes, padded to " +
             std::to_string(pad) + ", with the bit order unlike the byte order: X allows no such font " +
             "and readers disagree on its glyphs (remake it with bdftopcf's default options)";
    }
  }
  return {};
}

// ---- Charsets of BDF and PCF fonts ----------------------------------------

struct Charset {
  std::string iconv;  // the C library's name; empty: no characters known
  bool double_byte = false;
  bool euc = false;   // double-byte codes are 94x94 rows: add 0x8080 for the EUC form
};

Charset CharsetOf(const std::string& registry, const std::string& encoding) {
  const std::string r = Upper(registry), e = Upper(encoding);
  if (r == "ISO8859") return {"ISO-8859-" + e};
  if (r == "KOI8") return {"KOI8-" + e};
  if ((r == "MICROSOFT" || r == "IBM" || r == "ADOBE") && e.rfind("CP", 0) == 0) return {e};
  if (r == "PARATYPE") return {e};
  if (r == "ISO646.1991" && e == "IRV") return {"ASCII"};
  if (r == "JISX0201.1976") return {"SJIS"};  // whose single bytes are JIS X 0201
  if (r.rfind("JISX0208", 0) == 0) return {"EUC-JP", true, true};
  if (r.rfind("JISX0212", 0) == 0) return {"", false, false};
  if (r.rfind("GB2312", 0) == 0) return {"EUC-CN", true, true};
  if (r.rfind("KSC5601", 0) == 0) return {"EUC-KR", true, true};
  if (r == "BIG5") return {"BIG5", true, false};
  if (r == "TIS620") return {"TIS-620"};
  if (r.rfind("VISCII", 0) == 0) return {"VISCII"};
  if (r == "ARMSCII" || r == "GEORGIAN") return {r + "-" + e};
  return {r + "-" + e};  // tried as it stands
}

// The characters of a font's codes in a charset, through iconv. False when
// iconv does not know the charset.
class CharsetDecoder {
 public:
  explicit CharsetDecoder(const Charset& charset) : charset_(charset) {
    if (!charset.iconv.empty()) cd_ = iconv_open("UTF-32LE", charset.iconv.c_str());
  }
  ~CharsetDecoder() {
    if (ok()) iconv_close(cd_);
  }
  CharsetDecoder(const CharsetDecoder&) = delete;
  CharsetDecoder& operator=(const CharsetDecoder&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The character of `code`, or 0.
  char32_t Decode(uint32_t code) {
    char in[2];
    size_t n;
    if (charset_.double_byte) {
      if (code < 0x100 || code > 0xFFFF) return 0;
      uint32_t c = charset_.euc ? (code | 0x8080) : code;
      in[0] = static_cast<char>(c >> 8);
      in[1] = static_cast<char>(c & 0xFF);
      n = 2;
    } else {
      if (code > 0xFF) return 0;
      in[0] = static_cast<char>(code);
      n = 1;
    }
    unsigned char out[8];
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = n, out_left = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inp, &in_left, &outp, &out_left) == static_cast<size_t>(-1) || in_left != 0 ||
        sizeof out - out_left != 4)
      return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
  }

 private:
  Charset charset_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// ---- Glyphs from FreeType --------------------------------------------------

// Cuts the blank rows and columns off a glyph's bitmap, so that its box is
// its ink: FreeType's bitmap box is the outline's, which often has a blank
// row above or below once the glyph is rendered for 1 bit.
void TrimToInk(SourceGlyph* g) {
  int x0 = g->width, x1 = -1, y0 = g->rows, y1 = -1;
  for (int y = 0; y < g->rows; ++y) {
    for (int x = 0; x < g->width; ++x) {
      if (!g->Ink(x, y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) {
    g->width = g->rows = 0;
    g->pixels.clear();
    return;
  }
  if (x0 == 0 && y0 == 0 && x1 == g->width - 1 && y1 == g->rows - 1) return;
  std::vector<uint8_t> ink;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) ink.push_back(g->pixels[static_cast<size_t>(y * g->width + x)]);
  g->left += x0;
  g->top -= y0;
  g->width = x1 - x0 + 1;
  g->rows = y1 - y0 + 1;
  g->pixels = std::move(ink);
}

// The glyph in the face's slot, as rendered for a 1-bit display. False for a
// glyph without a bitmap that can be made 1-bit (a colour glyph).
bool SlotGlyph(FT_GlyphSlot slot, SourceGlyph* g) {
  const FT_Bitmap& b = slot->bitmap;
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g->width = static_cast<int>(b.width);
  g->rows = static_cast<int>(b.rows);
  if (g->width > kMaxGlyphSide || g->rows > kMaxGlyphSide) return false;
  g->pixels.assign(static_cast<size_t>(g->width * g->rows), 0);
  if (g->width == 0 || g->rows == 0) return true;
  FT_Bitmap gray;
  const FT_Bitmap* src = &b;
  FT_Bitmap_Init(&gray);
  if (b.pixel_mode != FT_PIXEL_MODE_MONO && b.pixel_mode != FT_PIXEL_MODE_GRAY) {
    if (b.pixel_mode == FT_PIXEL_MODE_BGRA || FT_Bitmap_Convert(Library(), &b, &gray, 1) != 0) {
      FT_Bitmap_Done(Library(), &gray);
      return false;
    }
    src = &gray;
  }
  const int levels = src->pixel_mode == FT_PIXEL_MODE_GRAY ? std::max<int>(src->num_grays, 2) : 2;
  for (int y = 0; y < g->rows; ++y) {
    const unsigned char* row = src->pitch >= 0 ? src->buffer + static_cast<ptrdiff_t>(y) * src->pitch
                                                : src->buffer + static_cast<ptrdiff_t>(g->rows - 1 - y) * -src->pitch;
    for (int x = 0; x < g->width; ++x) {
      bool ink = src->pixel_mode == FT_PIXEL_MODE_MONO ? (row[x / 8] >> (7 - x % 8)) & 1
                                                        : row[x] * 2 >= levels - 1 && row[x] != 0;
      g->pixels[static_cast<size_t>(y * g->width + x)] = ink ? 1 : 0;
    }
  }
  FT_Bitmap_Done(Library(), &gray);
  TrimToInk(g);
  return true;
}

constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;

// The font's glyphs of the character codes in `codes` (code -> glyph index),
// loaded once each, into font->glyphs; fills `map`.
template <typename Code>
void LoadGlyphs(FT_Face face, const std::map<Code, FT_UInt>& codes, std::map<FT_UInt, size_t>* loaded,
                std::map<Code, size_t>* map, SourceFont* font) {
  for (const auto& [code, index] : codes) {
    auto it = loaded->find(index);
    if (it == loaded->end()) {
      SourceGlyph g;
      if (FT_Load_Glyph(face, index, kLoadFlags) != 0 || !SlotGlyph(face->glyph, &g)) continue;
      font->glyphs.push_back(std::move(g));
      it = loaded->emplace(index, font->glyphs.size() - 1).first;
    }
    map->emplace(code, it->second);
  }
}

// Every code of the face's selected charmap with its glyph index.
std::map<uint32_t, FT_UInt> CharmapCodes(FT_Face face) {
  std::map<uint32_t, FT_UInt> codes;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    codes.emplace(static_cast<uint32_t>(c), index);
  }
  return codes;
}

// The characters of a face's glyphs: through its Unicode charmap, else
// through the charset it declares (BDF and PCF), read with iconv. And its own
// codes: those of its symbol charmap (the low byte of U+F0xx), else of its
// Unicode charmap, else of its first charmap.
void MapCharacters(FT_Face face, SourceFont* font, std::map<char32_t, FT_UInt>* chars,
                   std::map<uint32_t, FT_UInt>* native) {
  const char* encoding = nullptr;
  const char* registry = nullptr;
  bool has_charset = FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 && registry && encoding;
  std::string xlfd_registry, xlfd_encoding;
  if (!has_charset) {
    // Without CHARSET_ properties, the font's XLFD name may say: its last two fields.
    BDF_PropertyRec name;
    if (FT_Get_BDF_Property(face, "FONT", &name) == 0 && name.type == BDF_PROPERTY_TYPE_ATOM && name.u.atom &&
        name.u.atom[0] == '-') {
      std::string xlfd = name.u.atom;
      size_t last = xlfd.rfind('-');
      size_t before = last == std::string::npos || last == 0 ? std::string::npos : xlfd.rfind('-', last - 1);
      if (before != std::string::npos && std::count(xlfd.begin(), xlfd.end(), '-') == 14) {
        xlfd_registry = xlfd.substr(before + 1, last - before - 1);
        xlfd_encoding = xlfd.substr(last + 1);
        registry = xlfd_registry.c_str();
        encoding = xlfd_encoding.c_str();
        has_charset = !xlfd_registry.empty();
      }
    }
  }
  if (has_charset) font->charset = std::string(registry) + "-" + encoding;
  const bool unicode = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
  if (unicode) {
    for (const auto& [c, index] : CharmapCodes(face)) {
      chars->emplace(c, index);
      native->emplace(c, index);
    }
  }
  if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
    native->clear();
    for (const auto& [c, index] : CharmapCodes(face)) native->emplace(c >= 0xF000 && c <= 0xF0FF ? c & 0xFF : c, index);
  } else if (!unicode && face->num_charmaps > 0) {
    FT_Set_Charmap(face, face->charmaps[0]);
    *native = CharmapCodes(face);
  }
  if (unicode) return;
  if (!has_charset) {
    font->charset_problem = "the font names no charset, so its codes are no known characters";
    return;
  }
  CharsetDecoder decoder(CharsetOf(registry, encoding));
  if (!decoder.ok()) {
    font->charset_problem = "its charset " + font->charset + " is none that the C library's iconv knows";
    return;
  }
  for (const auto& [code, index] : *native) {
    if (char32_t u = decoder.Decode(code)) chars->emplace(u, index);
  }
  if (chars->empty()) font->charset_problem = "none of its codes is a character of " + font->charset;
}

// The strike of a bitmap face: the one of `size` pixels, else the largest
// whose line fits `rows` (16 when not chosen), else the smallest. -1 with a
// message when no strike has the size asked for.
int ChooseStrike(FT_Face face, const SourceRequest& request, std::string* error) {
  int best = -1, smallest = 0;
  std::string sizes;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const FT_Bitmap_Size& s = face->available_sizes[i];
    int ppem = static_cast<int>((s.y_ppem + 32) >> 6);
    sizes += (sizes.empty() ? "" : ", ") + std::to_string(ppem);
    if (request.size > 0) {
      if (ppem == request.size || s.height == request.size) return i;
      continue;
    }
    if (s.height < face->available_sizes[smallest].height) smallest = i;
    int rows = request.rows > 0 ? request.rows : 16;
    if (s.height <= rows && (best < 0 || s.height > face->available_sizes[best].height)) best = i;
  }
  if (request.size > 0) {
    *error = "the font has no strike of " + std::to_string(request.size) + " pixels (it has " + sizes + ")";
    return -1;
  }
  return best >= 0 ? best : smallest;
}

// The ink of `chars` at the face's size: rows above and below the baseline.
void InkExtent(FT_Face face, const std::map<char32_t, FT_UInt>& chars, int* above, int* below) {
  *above = 0;
  *below = 0;
  for (const auto& [u, index] : chars) {
    SourceGlyph g;
    if (FT_Load_Glyph(face, index, kLoadFlags) != 0 || !SlotGlyph(face->glyph, &g) || g.rows == 0) continue;
    *above = std::max(*above, g.top);
    *below = std::max(*below, g.rows - g.top);
  }
}

// Sets an outline face's size: `size` when asked, else the largest at which
// the ink of every wanted character fits `rows`. Fills the font's line.
bool FitOutline(FT_Face face, const SourceRequest& request, const std::map<char32_t, FT_UInt>& wanted,
                SourceFont* font, std::string* error) {
  const int rows = request.rows > 0 ? request.rows : 16;
  int above = 0, below = 0;
  int ppem = request.size;
  if (ppem > 0) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) return Fail(error, "cannot set the size");
    InkExtent(face, wanted, &above, &below);
  } else {
    for (ppem = 2 * rows; ppem >= 3; --ppem) {
      if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) continue;
      InkExtent(face, wanted, &above, &below);
      if (above + below <= rows) break;
    }
    if (ppem < 3) return Fail(error, "no size of the font fits " + std::to_string(rows) + " pixels");
  }
  font->pixel_size = ppem;
  font->ascent = above;
  font->descent = below;
  return true;
}

std::string FaceName(FT_Face face) {
  std::string name = face->family_name ? face->family_name : "";
  if (face->style_name && *face->style_name) name += std::string(name.empty() ? "" : " ") + face->style_name;
  return name;
}

// Reads the face into the model: its glyphs (all a bitmap face has; the
// wanted characters and codes 0..255 of an outline face), its characters and
// its own codes.
bool ReadFace(FT_Face face, const SourceRequest& request, SourceFont* font, std::string* error) {
  const char* format = FT_Get_Font_Format(face);
  font->format = format ? format : "FreeType";
  font->name = FaceName(face);
  font->scalable = FT_IS_SCALABLE(face);
  std::map<char32_t, FT_UInt> chars;
  std::map<uint32_t, FT_UInt> native;
  MapCharacters(face, font, &chars, &native);
  if (chars.empty() && native.empty()) return Fail(error, "the font holds no glyph for any code");

  std::map<uint32_t, FT_UInt> native_low;  // codes 0..255: all that --by-index can use
  for (const auto& [code, index] : native) {
    if (code < 256) native_low.emplace(code, index);
  }
  if (font->scalable) {
    std::vector<char32_t> wanted = request.characters;
    if (wanted.empty()) {
      for (char32_t u = 0x20; u <= 0xFF; ++u) wanted.push_back(u);
    }
    std::map<char32_t, FT_UInt> wanted_chars;
    for (char32_t u : wanted) {
      auto it = chars.find(u);
      if (it != chars.end()) wanted_chars.emplace(u, it->second);
    }
    if (wanted_chars.empty() && !chars.empty()) {
      return Fail(error, "the font has glyphs for " + std::to_string(chars.size()) + " characters, but none for " +
                             (request.characters_of.empty() ? std::string("the characters wanted")
                                                            : "the characters of " + request.characters_of));
    }
    if (!FitOutline(face, request, wanted_chars, font, error)) return false;
    chars = std::move(wanted_chars);
  } else {
    if (face->num_fixed_sizes <= 0) return Fail(error, "the font has neither outlines nor bitmaps");
    int strike = ChooseStrike(face, request, error);
    if (strike < 0) return false;
    if (FT_Error e = FT_Select_Size(face, strike)) return Fail(error, "cannot select the strike: " + FreeTypeError(e));
    font->pixel_size = static_cast<int>((face->available_sizes[strike].y_ppem + 32) >> 6);
    font->ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    font->descent = static_cast<int>((-face->size->metrics.descender + 32) >> 6);
    if (font->ascent + font->descent <= 0) font->ascent = face->available_sizes[strike].height;
  }
  font->cell_height = font->ascent + font->descent;
  std::map<FT_UInt, size_t> loaded;
  LoadGlyphs(face, chars, &loaded, &font->unicode, font);
  LoadGlyphs(face, font->scalable ? native_low : native, &loaded, &font->native, font);
  bool any_ink = false;
  for (const SourceGlyph& g : font->glyphs) {
    font->cell_width = std::max({font->cell_width, g.advance, g.left + g.width});
    any_ink = any_ink || g.HasInk();
  }
  if (!any_ink && font->scalable && !request.characters_of.empty()) {
    return Fail(error, "the font has glyphs, but none with anything to draw for the characters of " +
                           request.characters_of);
  }
  if (!any_ink) return Fail(error, "the font holds no glyph with anything to draw");
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names that can only be meant as files: with a slash or a font's extension.
bool LooksLikeFile(const std::string& name) {
  if (name.find('/') != std::string::npos) return true;
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const char* ext : {".psf", ".psfu", ".gz", ".bdf", ".pcf", ".ttf", ".otf", ".otb", ".ttc", ".fnt", ".pfb"}) {
    size_t n = std::char_traits<char>::length(ext);
    if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}

}  // namespace

bool SourceGlyph::HasInk() const {
  return std::any_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p != 0; });
}

bool FindFontFile(const std::string& pattern, std::string* file, int* index, std::string* error) {
  if (!FcInit()) return Fail(error, "fontconfig cannot start");
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!pat) {
    FcFini();
    return Fail(error, "\"" + pattern + "\" is no fontconfig pattern");
  }
  FcChar8* want_family = nullptr;
  std::string family;
  if (FcPatternGetString(pat, FC_FAMILY, 0, &want_family) == FcResultMatch) {
    family = reinterpret_cast<const char*>(want_family);
  }
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) {
    FcFini();
    return Fail(error, "no font on this system matches \"" + pattern + "\"");
  }
  // Fontconfig always offers a font; it must be of the family asked for.
  bool family_ok = family.empty();
  std::string offered;
  FcChar8* got = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &got) == FcResultMatch; ++i) {
    std::string f = reinterpret_cast<const char*>(got);
    if (i == 0) offered = f;
    family_ok = family_ok || Upper(f) == Upper(family);
  }
  FcChar8* path = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && family_ok;
  if (ok) {
    *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
  } else {
    *error = "no font of the family \"" + family + "\" on this system (fontconfig offers " + offered +
             "; fc-list lists the families)";
  }
  FcPatternDestroy(match);
  FcFini();  // one look-up a run: fontconfig's caches go with it
  return ok;
}

bool ReadSourceFont(const std::string& name, const SourceRequest& request, SourceFont* font,
                    std::string* error) {
  *font = SourceFont{};
  std::string path = name;
  int index = 0;
  if (!IsFile(name) && !LooksLikeFile(name)) {
    if (!FindFontFile(name, &path, &index, error)) return false;
  }
  font->file = path;
  std::string data;
  if (!ReadWholeFile(path, kMaxFontFile, &data, error)) return false;
  auto fail = [&](const std::string& msg) { return Fail(error, path + ": " + msg); };
  if (IsPsf(data)) {
    if (!ParsePsf(data, font, error)) return fail(*error);
    font->file = path;
    return true;
  }
  if (std::string problem = PcfProblem(data); !problem.empty()) return fail("a PCF font that " + problem);
  if (!Library()) return fail("FreeType cannot start");
  FT_Face raw = nullptr;
  FT_Error e = FT_New_Memory_Face(Library(), reinterpret_cast<const FT_Byte*>(data.data()),
                                  static_cast<FT_Long>(data.size()), index, &raw);
  if (e != 0) {
    // Compressed in a way that we do not unpack (.Z, .bz2): FreeType may.
    raw = nullptr;
    if (FT_New_Face(Library(), path.c_str(), index, &raw) != 0) {
      raw = nullptr;
      return fail(data.empty() ? "not a font (the file is empty)"
                               : "not a font that kwfont reads (PSF, BDF, PCF, TrueType, OpenType, ...): " +
                                     FreeTypeError(e));
    }
  }
  FacePtr face(raw);
  if (!ReadFace(face.get(), request, font, error)) return fail(*error);
  font->file = path;
  return true;
}

}  // namespace kwtools
