// kwfont: makes KW font files from the fonts of the PC world (PSF, BDF, PCF,
// TrueType, OpenType), and describes, charts and previews KW font files.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "convert/convert.h"
#include "host/file_io.h"
#include "host/shown_text.h"
#include "pages/reader_page.h"
#include "common/tool_cli.h"
#include "host/picture.h"
#include "kwfont/kw_font.h"
#include "kwfont/source_font.h"
#include "machine/video.h"
#include "reader/text_doc.h"

namespace {

using namespace kwtools;
using kw::host::OneLine;

// Its UsageError and Error results are returned as the exit status by the subcommands below.
constexpr Tool kTool{"kwfont"};

// Splits at the first dash and reads both sides as numbers, decimal or with a 0x prefix: "32-255"
// and "0x20-0xFF" give the same range. Order and limits are not judged here; Convert does that.
bool ParseRange(const std::string& text, int* first, int* last) {
  auto number = [](const std::string& s, int* v) {
    try {
      size_t used = 0;
      // The base is chosen by hand so that a leading zero stays decimal: "010" is 10, not octal 8.
      // A bare "0x" is read in base 10, stops at the x and fails the length test below.
      int base = (s.size() > 2 && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
      *v = std::stoi(s, &used, base);
      // std::stoi accepts trailing text, so "32a" would pass as 32 without this comparison.
      return used == s.size();
    } catch (...) {
      // std::stoi throws on text without a number and on values beyond int. That also covers a
      // missing side, as in "32-" or "-255".
      return false;
    }
  };
  size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  return number(text.substr(0, dash), first) && number(text.substr(dash + 1), last);
}

// Reads the file and parses it; on failure `error` holds the path and the problems joined into one
// line.
bool LoadKwFont(const std::string& path, KwFont* font, std::string* error) {
  std::string data;
  // The limit of 1 MiB lies well above the largest font the loader takes, so a file moderately too
  // large still reaches the parser and gets its exact message.
  if (!ReadWholeFile(path, 1u << 20, &data, error, false)) return false;
  std::vector<uint8_t> image(data.begin(), data.end());
  std::string problems;
  if (!ParseKwFont(image, font, &problems)) {
    // One line: the problems one after the other.
    *error = path + ": not a usable KW font: ";
    size_t p = 0;
    while (p < problems.size()) {
      // Every problem ends in a newline, so "a\nb\n" becomes "a; b": p is 0 only for the first
      // problem, and the loop ends when p steps past the last newline.
      size_t e = problems.find('\n', p);
      if (e == std::string::npos) e = problems.size();
      *error += (p ? "; " : "") + problems.substr(p, e - p);
      p = e + 1;
    }
    return false;
  }
  return true;
}

// Lists codes with their Unicode numbers and no characters, for example "0x82 (U+00E9)" in CP437.
// Beyond max_shown entries the list ends in an ellipsis.
std::string CodeList(const std::vector<int>& codes, CodePage cp, size_t max_shown) {
  std::string s;
  for (size_t i = 0; i < codes.size() && i < max_shown; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s0x%02X (U+%04X)", i ? ", " : "", codes[i],
                  static_cast<unsigned>(CodeToUnicode(cp, static_cast<unsigned>(codes[i]), true)));
    s += buf;
  }
  if (codes.size() > max_shown) s += ", ...";
  return s;
}

// Encodes one character in one to three bytes, which is enough up to U+FFFF. U+00E9 takes the
// middle branch and becomes C3 A9; U+20A7 takes the last and becomes E2 82 A7.
std::string Utf8(char32_t u) {
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

// "0x82 é→e, 0xE4 Σ→S" (or "0xE3 π" when the character is its own), every one.
std::string DrawnList(const std::vector<DrawnFrom>& list) {
  std::string s;
  for (const DrawnFrom& d : list) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s0x%02X ", s.empty() ? "" : ", ", d.code);
    s += buf + Utf8(d.u);
    // The arrow appears only for a substitute. A glyph from a fallback font still shows the code's
    // own character, so from equals u and the character stands alone.
    if (d.from != d.u) s += "\u2192" + Utf8(d.from);
  }
  return s;
}

// The codes and their characters: "0x9E ₧ (U+20A7), ...", every one.
std::string CharList(const std::vector<int>& codes, CodePage cp) {
  std::string s;
  for (int c : codes) {
    char32_t u = CodeToUnicode(cp, static_cast<unsigned>(c), true);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s0x%02X ", s.empty() ? "" : ", ", c);
    s += buf + Utf8(u);
    std::snprintf(buf, sizeof buf, " (U+%04X)", static_cast<unsigned>(u));
    s += buf;
  }
  return s;
}

// The convert command line as typed. cp_name, range and widths stay text until Convert turns them
// into fields of `options`; the parser writes the other build options there directly.
struct ConvertArgs {
  std::string in, out, cp_name = "cp437", range = "32-255", widths;
  std::vector<std::string> fallbacks;
  int size = 0;
  bool quiet = false, no_warnings = false, require_all = false;
  FontBuildOptions options;
};

// Prints to stderr what the build had to leave out or replace. Convert calls it after the font
// file is written, so nothing here changes the result or the exit status.
void Warn(const ConvertArgs& a, const SourceFont& source, const FontBuildReport& report) {
  const CodePage cp = a.options.code_page;
  if (!report.missing.empty()) {
    std::fprintf(stderr, "kwfont: warning: %zu %s of %s draw%s nothing (no font given has the character): %s\n",
                 report.missing.size(), report.missing.size() == 1 ? "code" : "codes", CodePageName(cp),
                 report.missing.size() == 1 ? "s" : "", CharList(report.missing, cp).c_str());
  }
  // One note per fallback font that was used, in command line order. The report counts fonts with
  // 0 as the source, so the fallback at index n is font n + 1.
  for (size_t n = 0; n < a.fallbacks.size(); ++n) {
    std::vector<DrawnFrom> from;
    for (const DrawnFrom& d : report.from_fallback) {
      if (d.font == n + 1) from.push_back(d);
    }
    if (!from.empty()) {
      std::fprintf(stderr, "kwfont: note: %zu codes are drawn from %s: %s\n", from.size(), OneLine(a.fallbacks[n]).c_str(),
                   DrawnList(from).c_str());
    }
  }
  if (!report.base_letters.empty()) {
    std::fprintf(stderr, "kwfont: note: %zu codes without a glyph of their own are drawn as their base letter: %s\n",
                 report.base_letters.size(), DrawnList(report.base_letters).c_str());
  }
  if (!report.look_alikes.empty()) {
    std::fprintf(stderr,
                 "kwfont: warning: %zu codes without a glyph of their own are drawn as a look-alike, another "
                 "letter: %s\n",
                 report.look_alikes.size(), DrawnList(report.look_alikes).c_str());
  }
  if (!report.clipped.empty()) {
    // A code is reported as clipped at most once and there are at most 255 codes, so the limit of
    // 1000 never shortens this list.
    std::fprintf(stderr,
                 "kwfont: warning: the ink of %zu codes reaches outside the %d-pixel cell and is cut: %s "
                 "(--size, --offset or --height change the fit)\n",
                 report.clipped.size(), report.height * 8, CodeList(report.clipped, cp, 1000).c_str());
  }
  // Height 1 is the 8-pixel cell. Bitmap sources are left out, as they may have been drawn for
  // that size.
  if (source.scalable && report.height == 1) {
    std::fprintf(stderr,
                 "kwfont: warning: an 8-pixel font made from an outline font is hard to read (%d pixels per em: "
                 "small letters 3 or 4 pixels tall, a comma like a full stop); a bitmap font made for 8 pixels "
                 "reads better\n",
                 source.pixel_size);
  }
  // With --by-index the glyphs are taken by code and the font's character table plays no part, so
  // neither this warning nor the next would matter.
  if (source.guessed_unicode && !a.options.by_index) {
    std::fprintf(stderr, "kwfont: warning: %s does not say which characters its glyphs are; taken as CP437\n",
                 OneLine(a.in).c_str());
  }
  if (!source.charset_problem.empty() && !a.options.by_index) {
    std::fprintf(stderr, "kwfont: warning: %s: %s (--by-index takes code c from the font's code c)\n",
                 OneLine(a.in).c_str(), OneLine(source.charset_problem).c_str());
  }
}

// Checks the arguments, reads the source and then the fallbacks, builds the image in memory and
// writes it last, so an error in any earlier step leaves the output file untouched. The arguments
// come by value because the parsed names are stored back into a.options.
int Convert(ConvertArgs a) {
  auto cp = ParseCodePage(a.cp_name);
  if (!cp) return kTool.UsageError("unknown code page \"" + a.cp_name + "\" (" + CodePageNames() + ")");
  a.options.code_page = *cp;
  if (!ParseRange(a.range, &a.options.first, &a.options.last))
    return kTool.UsageError("bad range \"" + a.range + "\" (write it as FIRST-LAST, for example 32-255)");
  // BuildKwFont makes the same test, but here it comes before any font is read and counts as a
  // usage error.
  if (a.options.first < 1 || a.options.last > 255 || a.options.first > a.options.last)
    return kTool.UsageError("the character range must lie within 1..255 (code 0 ends a text and is never drawn)");
  // Without --widths the text is empty, neither line applies and the widths stay Auto, to be
  // settled by the kind of source font.
  if (a.widths == "ink") a.options.widths = GlyphWidths::Ink;
  if (a.widths == "advance") a.options.widths = GlyphWidths::Advance;

  SourceRequest request;
  request.rows = a.options.height;
  request.size = a.size;
  // Depends on the code page and the range, so both must be in a.options by now. The list also
  // holds the look-alikes and base letters that the build may fall back on.
  request.characters = WantedCharacters(a.options);
  request.characters_of = CodePageName(a.options.code_page);
  SourceFont source;
  std::string error;
  if (!ReadSourceFont(a.in, request, &source, &error)) return kTool.Error(error);
  // The fallbacks are read for the cell the source goes into.
  std::vector<SourceFont> fallbacks(a.fallbacks.size());
  SourceRequest fallback_request = request;
  // This must match the rule by which ChooseCell picks the rows, or fallback glyphs would be read
  // for another cell than the one they are drawn in. A 14-row source without --height gives 16.
  fallback_request.rows = a.options.height != 0 ? a.options.height : (source.cell_height <= 8 ? 8 : 16);
  // --size speaks of the source font alone; 0 is the same value the source gets when the option is
  // not given.
  fallback_request.size = 0;
  for (size_t n = 0; n < a.fallbacks.size(); ++n) {
    if (!ReadSourceFont(a.fallbacks[n], fallback_request, &fallbacks[n], &error))
      return kTool.Error("--fallback " + a.fallbacks[n] + ": " + error);
  }
  std::vector<uint8_t> image;
  FontBuildReport report;
  if (!BuildKwFont(source, a.options, &image, &report, &error, fallbacks)) return kTool.Error(a.in + ": " + error);
  // Glyphs of the right character from a fallback are accepted; blank codes and substitutes are
  // not. The test stands before the write so that a failure creates no file.
  if (a.require_all) {
    std::vector<int> lacking = report.missing;
    // The two lists share no code, since a substitute is taken only if it has ink and a missing
    // code has none. Sorting puts the joined list back into code order.
    lacking.insert(lacking.end(), report.substituted.begin(), report.substituted.end());
    std::sort(lacking.begin(), lacking.end());
    if (!lacking.empty()) {
      return kTool.Error(a.in + ": " + std::to_string(lacking.size()) + " codes of " +
                         CodePageName(a.options.code_page) + " have no glyph of their own character in " +
                         (a.fallbacks.empty() ? "the font" : "the font or its fallbacks") + ": " +
                         CharList(lacking, a.options.code_page) + "; nothing written");
    }
  }
  // The font written replaces neither its source nor a fallback.
  std::vector<FileId> inputs = {IdOfPath(a.in)};
  for (const std::string& f : a.fallbacks) inputs.push_back(IdOfPath(f));
  // A string is used here only as a byte container; the image may hold zero bytes, and the
  // iterator pair keeps them.
  if (!WriteFileAtomic(a.out, std::string(image.begin(), image.end()), &error, inputs)) return kTool.Error(error);
  if (!a.no_warnings) Warn(a, source, report);
  if (!a.quiet) {
    std::string from = source.format + (source.name.empty() ? "" : " " + source.name);
    // An outline font is described by the size it was drawn at, a bitmap font by its cell, such as
    // 8x16.
    from += source.scalable ? " at " + std::to_string(source.pixel_size) + " pixels"
                            : " " + std::to_string(source.cell_width) + "x" + std::to_string(source.cell_height);
    // The summary goes to stdout and the warnings to stderr, so -q silences this line and leaves
    // the warnings, which have --no-warnings.
    std::printf("%s: %d-pixel %s font, codes %d..%d (%s), Stride %d, %zu bytes, from %s (%zu glyphs)\n",
                OneLine(a.out).c_str(), report.height * 8, a.options.fixed ? "fixed-width" : "proportional",
                a.options.first, a.options.last, CodePageName(a.options.code_page), report.stride, image.size(),
                OneLine(from).c_str(), source.glyphs.size());
  }
  return 0;
}

// Describes a font that has passed the loader's checks. A damaged file ends in LoadKwFont with its
// problems listed, and no part of the description is printed.
int Info(const std::string& path, bool widths) {
  KwFont font;
  std::string error;
  if (!LoadKwFont(path, &font, &error)) return kTool.Error(error);
  std::printf("%s: KW font file, %zu bytes\n", OneLine(path).c_str(), font.file_size);
  std::printf("  Stride      %d (glyphs of at most %d columns)\n", font.stride, font.stride - 1);
  std::printf("  Height      %d (%d-pixel font, %s columns)\n", font.height, font.height * 8,
              font.height == 1 ? "byte" : "word");
  std::printf("  FirstChar   %d (0x%02X)\n", font.first, font.first & 0xFFFF);
  std::printf("  LastChar    %d (0x%02X)\n", font.last, font.last & 0xFFFF);
  std::printf("  FixedWidth  %d (%s)\n", font.fixed, font.fixed ? "fixed-width" : "proportional");
  // The 10 bytes are the header. Height doubles as the bytes per element, so codes 32 to 255 with
  // Stride 9 and Height 2 need 10 + 224 * 18 = 4042 bytes; whatever the file has beyond that is
  // reported as unused.
  size_t expected = 10 + font.columns.size() * static_cast<size_t>(font.stride * font.height);
  std::printf("  Glyphs      %zu entries of %d bytes", font.columns.size(), font.stride * font.height);
  if (font.file_size > expected) std::printf(" (%zu bytes after them unused)", font.file_size - expected);
  std::printf("\n");
  // Starts above any possible column count, so the first glyph replaces it.
  int min_w = 1 << 30, max_w = 0, empty = 0;
  long total = 0;
  int drawable = 0;
  // Only codes 1 to 255 count, as the others are never drawn even if the header's range includes
  // them. Within these bounds Glyph cannot return null.
  for (int c = std::max(font.first, 1); c <= std::min(font.last, 255); ++c) {
    int n = static_cast<int>(font.Glyph(c)->size());
    min_w = std::min(min_w, n);
    max_w = std::max(max_w, n);
    total += n;
    ++drawable;
    if (n == 0) ++empty;
  }
  // Guards the average against a division by zero and keeps the starting value of min_w from being
  // printed.
  if (drawable) {
    std::printf("  Columns     %d to %d a glyph, %.1f on average; %d codes draw nothing\n", min_w, max_w,
                static_cast<double>(total) / drawable, empty);
    // A range that leaves out code 32 has no entry for the space, and then the line is dropped
    // rather than showing 0.
    if (!font.fixed && font.Glyph(' ')) std::printf("  Space       %d columns\n", font.Width(' '));
    if (font.fixed) std::printf("  Width       every character %d pixels\n", font.stride - 1);
  } else {
    std::printf("  Columns     no code from 1 to 255 lies in the font's range\n");
  }
  if (widths) {
    std::printf("  Widths (columns of each code, a row of 16 codes):\n");
    for (int row = 0; row < 256; row += 16) {
      // Skips rows wholly outside the font's range: with a first code of 32, row 0x10 ends at 31
      // and is left out, while row 0x20 is printed.
      if (row + 15 < font.first || row > font.last) continue;
      std::printf("    %02X:", row);
      for (int c = row; c < row + 16; ++c) {
        const auto* g = font.Glyph(c);
        // Code 0 gets a dot even when the font has an entry for it, like the codes outside the
        // range.
        if (g && c > 0) std::printf(" %2zu", g->size());
        else std::printf("  .");
      }
      std::printf("\n");
    }
  }
  return 0;
}

// Either `text` or `file` holds the sample, never both; Preview checks this. Empty title_font and
// status_font mean the text font.
struct PreviewArgs {
  std::string font, text, file, png, vram, cp_name = "cp437", title_font, status_font;
  int page = 1, scale = 2;
  bool no_frame = false;
};

// The name the reader would show for the text in its frame: the file's own
// name when it is a DOS name, else PREVIEW.TXT.
std::string DosName(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  // The cast is needed because toupper is undefined for negative values, which bytes above 0x7F
  // have where char is signed.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t dot = name.find('.');
  // Accepts up to 8 characters, then optionally a dot and up to 3 more. "notes.txt" has its dot at
  // 5 and 9 - 5 = 4, so it passes as NOTES.TXT; "chapter10.txt" has it at 9 and becomes
  // PREVIEW.TXT.
  bool ok = !name.empty() && name.size() <= 12 && (dot == std::string::npos ? name.size() <= 8 : dot >= 1 && dot <= 8 && name.size() - dot <= 4);
  for (size_t i = 0; i < name.size() && ok; ++i) {
    char c = name[i];
    // A dot passes only at the position of the first one, so a name with two dots is refused.
    ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || (c == '.' && i == dot);
  }
  return ok ? name : "PREVIEW.TXT";
}

// Converts the sample to the font's code page, lets ReaderPages lay it out with the given fonts,
// then copies the ink of one page into a picture.
int Preview(const PreviewArgs& a) {
  auto cp = ParseCodePage(a.cp_name);
  if (!cp) return kTool.UsageError("unknown code page \"" + a.cp_name + "\" (" + CodePageNames() + ")");
  // The two are equal when both are empty or both are given, and either case is an error.
  if (a.text.empty() == a.file.empty()) return kTool.UsageError("give the sample TEXT or --file, one of them");
  std::string input = a.text, error;
  if (!a.file.empty() && !ReadWholeFile(a.file, 256u << 20, &input, &error)) return kTool.Error(error);
  ConvertOptions options;
  options.code_page = *cp;
  ConvertResult converted = ConvertToDos(input, options);
  if (!converted.ok) return kTool.Error("the text: " + converted.error);

  ReaderSetup setup;
  setup.text_fonts = {a.font};
  setup.title_font = a.title_font.empty() ? a.font : a.title_font;
  setup.status_font = a.status_font.empty() ? a.font : a.status_font;
  setup.no_frame = a.no_frame;
  ReaderPages pages;
  if (!pages.Start(setup, &error)) return kTool.Error(error);
  if (!pages.Open(a.file.empty() ? "PREVIEW.TXT" : DosName(a.file), converted.text, &error)) return kTool.Error(error);
  int count = 0;
  // The option counts pages from 1 and the call from 0. On failure `count` supplies the number of
  // pages for the message.
  if (!pages.ShowPage(0, a.page - 1, &count)) {
    return kTool.Error("the text has " + std::to_string(count) + " pages in this font; there is no page " +
                 std::to_string(a.page));
  }
  // The page as the reader holds it: 128 pixels across, 240 down.
  Picture pic;
  // Each page pixel becomes a square of scale by scale: at the default of 2 the 128 by 240 page
  // gives a picture of 256 by 480, and picture columns 0 and 1 both read page column 0.
  pic.width = kw::kPageWidth * a.scale;
  pic.height = kw::kPageHeight * a.scale;
  pic.gray.resize(static_cast<size_t>(pic.width * pic.height));
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      pic.gray[static_cast<size_t>(y * pic.width + x)] =
          kw::PageInk(pages.display(), x / a.scale, y / a.scale) ? 0 : 255;
  // No picture replaces the text or a font it was made from.
  const std::vector<FileId> inputs = {IdOfPath(a.file), IdOfPath(a.font), IdOfPath(a.title_font),
                                      IdOfPath(a.status_font)};
  if (!WritePng(a.png, pic, &error, inputs)) return kTool.Error(error);
  // The dump holds one bit a pixel, 128 * 240 / 8 = 3840 bytes, and does not depend on --scale.
  if (!a.vram.empty() &&
      !WriteFileAtomic(a.vram, std::string(reinterpret_cast<const char*>(pages.display()), kw::kVideoBytes),
                       &error, inputs))
    return kTool.Error(error);
  // Beyond kMaxPages no exact number is claimed: the line then says "more than" and the limit.
  std::printf("%s: page %d of %s%d\n", OneLine(a.png).c_str(), a.page, count > kw::kMaxPages ? "more than " : "",
              std::min(count, kw::kMaxPages));
  return 0;
}

// Draws from the parsed columns, without the reader's page code that Preview uses. The font's id
// goes along with the write as an input, as in the other commands.
int Chart(const std::string& path, const std::string& png, int scale) {
  KwFont font;
  std::string error;
  if (!LoadKwFont(path, &font, &error)) return kTool.Error(error);
  Picture pic = DrawChart(font, scale);
  if (!WritePng(png, pic, &error, {IdOfPath(path)})) return kTool.Error(error);
  std::printf("%s: %d x %d pixels, the codes of %s\n", OneLine(png).c_str(), pic.width, pic.height, OneLine(path).c_str());
  return 0;
}

// The convert subcommand and its options, read into `ca`.
CLI::App* AddConvert(CLI::App& app, ConvertArgs* ca) {
  // The options are bound to the fields of `ca`, and parsing writes through these bindings, so
  // `ca` must live until the command line has been read.
  auto* convert = app.add_subcommand("convert", "make a KW font file from a font");
  convert->add_option("SOURCE", ca->in,
                      "font file (PSF, BDF, PCF, TrueType, OpenType, plain or .gz) or fontconfig pattern "
                      "(\"DejaVu Serif:style=Book\")")
      ->required();
  convert->add_option("OUTPUT", ca->out, "KW font file to write")->required();
  convert->add_option("--codepage", ca->cp_name, "code page of the character codes: " + CodePageNames())
      ->capture_default_str();
  convert->add_option("--range", ca->range, "character codes to include, FIRST-LAST")->capture_default_str();
  // The unset value 0 is not among the allowed ones, so it can only mean that the option was not
  // given. The same holds for --size, and for the -1 of --space-width and --offset.
  convert->add_option("--height", ca->options.height,
                      "8 or 16 pixels (default: 8 when a bitmap font's glyphs fit, else 16)")
      ->check(CLI::IsMember({8, 16}));
  convert->add_option("--size", ca->size,
                      "pixels per em of an outline font, or the strike of a bitmap font (default: the largest "
                      "that fits the cell)")
      ->check(CLI::Range(3, 64));
  convert->add_flag("--fixed", ca->options.fixed, "fixed-width font (default: proportional)");
  convert->add_option("--widths", ca->widths,
                      "proportional widths from the glyphs' ink or the font's advances (default: advance for "
                      "outline fonts, ink for bitmap fonts)")
      ->check(CLI::IsMember({"ink", "advance"}));
  // The same limits as in ChooseCell; a wider range here would only move the refusal to after the
  // fonts are read.
  convert->add_option("--spacing", ca->options.spacing, "ink widths: blank columns after each glyph")
      ->capture_default_str()
      ->check(CLI::Range(0, 16));
  convert->add_option("--space-width", ca->options.space_width,
                      "proportional: columns of the space (default: the font's, or half the cell width)")
      ->check(CLI::Range(1, 64));
  convert->add_option("--offset", ca->options.offset, "rows to move the glyphs down in the cell (default: centred)")
      ->check(CLI::Range(0, 15));
  convert->add_flag("--by-index", ca->options.by_index,
                    "code c takes the font's own code c (a PSF font's glyph c), ignoring its characters");
  convert->add_option("--fallback", ca->fallbacks,
                      "a font whose glyphs are drawn for the characters SOURCE lacks (repeatable; tried in order)");
  convert->add_flag("--require-all", ca->require_all,
                    "fail, writing nothing, when a code of the range has no glyph of its own character (it would "
                    "draw nothing, or another letter)");
  convert->add_flag("-q,--quiet", ca->quiet, "print nothing but warnings and errors");
  convert->add_flag("--no-warnings", ca->no_warnings, "do not list the codes without a glyph");
  return convert;
}

// The preview subcommand and its options, read into `pa`.
CLI::App* AddPreview(CLI::App& app, PreviewArgs* pa) {
  auto* preview = app.add_subcommand(
      "preview", "draw a page of a text in a KW font as the reader shows it, into a PNG picture");
  preview->add_option("FILE", pa->font, "KW font file: the text font")->required();
  preview->add_option("TEXT", pa->text, "sample text (UTF-8)");
  preview->add_option("--file", pa->file, "the text to show, from a file (UTF-8, or UTF-16 with its mark)");
  preview->add_option("--png", pa->png, "PNG file to write")->required();
  preview->add_option("--codepage", pa->cp_name, "code page of the font")->capture_default_str();
  // The lower limit of 1 keeps the page number passed to ShowPage from going negative.
  preview->add_option("--page", pa->page, "the page to show, from 1")->capture_default_str()->check(CLI::Range(1, 1000));
  preview->add_option("--title-font", pa->title_font, "KW font file of the window title (default: the text font)");
  preview->add_option("--status-font", pa->status_font, "KW font file of the status line (default: the text font)");
  preview->add_flag("--no-frame", pa->no_frame, "the text window has no frame (TextFrame=0)");
  // Preview divides by this value for each pixel, so it must not be 0.
  preview->add_option("--scale", pa->scale, "screen pixels a page pixel")->capture_default_str()->check(CLI::Range(1, 16));
  preview->add_option("--vram", pa->vram, "also write the display memory (3840 bytes) to this file");
  return preview;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kwfont: KW font files from PSF, BDF, PCF, TrueType and OpenType fonts"};
  // Exactly one subcommand must be given. The last line of main relies on it: when convert, info
  // and chart were not chosen, it can only be preview.
  app.require_subcommand(1);

  ConvertArgs ca;
  CLI::App* convert = AddConvert(app, &ca);

  std::string info_file;
  bool widths = false;
  auto* info = app.add_subcommand("info", "describe a KW font file and check it");
  info->add_option("FILE", info_file, "KW font file")->required();
  info->add_flag("--widths", widths, "list the width of every code");

  PreviewArgs pa;
  AddPreview(app, &pa);

  std::string chart_file, chart_png;
  int chart_scale = 3;
  auto* chart = app.add_subcommand("chart", "draw every glyph of a KW font in a grid with its code, into a PNG");
  chart->add_option("FILE", chart_file, "KW font file")->required();
  chart->add_option("--png", chart_png, "PNG file to write")->required();
  chart->add_option("--scale", chart_scale, "screen pixels a font pixel")->capture_default_str()->check(CLI::Range(1, 16));

  // Any status but kGoOn ends the program here with that exit code, before a subcommand runs.
  if (int status = ParseCommandLine(app, argc, argv); status != kGoOn) return status;
  // A CLI::App converts to true when its subcommand was given on the command line.
  if (*convert) return Convert(ca);
  if (*info) return Info(info_file, widths);
  if (*chart) return Chart(chart_file, chart_png, chart_scale);
  return Preview(pa);
}
