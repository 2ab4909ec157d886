// kwfont: makes KW font files from the bitmap fonts of the Linux world, and
// describes and previews KW font files.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/convert.h"
#include "common/file_io.h"
#include "kwfont/kw_font.h"
#include "kwfont/source_font.h"

namespace {

using namespace kwtools;

int Error(const std::string& message) {
  std::fprintf(stderr, "kwfont: %s\n", message.c_str());
  return 1;
}

bool ParseRange(const std::string& text, int* first, int* last) {
  auto number = [](const std::string& s, int* v) {
    try {
      size_t used = 0;
      int base = (s.size() > 2 && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
      *v = std::stoi(s, &used, base);
      return used == s.size();
    } catch (...) {
      return false;
    }
  };
  size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  return number(text.substr(0, dash), first) && number(text.substr(dash + 1), last);
}

bool LoadKwFont(const std::string& path, KwFont* font, std::string* error) {
  std::string data;
  if (!ReadWholeFile(path, 1u << 20, &data, error, false)) return false;
  std::vector<uint8_t> image(data.begin(), data.end());
  std::string problems;
  if (!ParseKwFont(image, font, &problems)) {
    *error = path + ": not a usable KW font:\n";
    size_t p = 0;
    while (p < problems.size()) {
      size_t e = problems.find('\n', p);
      *error += "  " + problems.substr(p, e - p) + (e + 1 < problems.size() ? "\n" : "");
      p = e + 1;
    }
    return false;
  }
  return true;
}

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

int Convert(const std::string& in, const std::string& out, const std::string& cp_name,
            const std::string& range, FontBuildOptions options, bool quiet, bool no_warnings) {
  auto cp = ParseCodePage(cp_name);
  if (!cp) return Error("unknown code page \"" + cp_name + "\" (" + CodePageNames() + ")");
  options.code_page = *cp;
  if (!ParseRange(range, &options.first, &options.last))
    return Error("bad range \"" + range + "\" (write it as FIRST-LAST, for example 32-255)");
  SourceFont source;
  std::string error;
  if (!ReadSourceFont(in, &source, &error)) return Error(error);
  std::vector<uint8_t> image;
  FontBuildReport report;
  if (!BuildKwFont(source, options, &image, &report, &error)) return Error(in + ": " + error);
  if (!WriteFileAtomic(out, std::string(image.begin(), image.end()), &error)) return Error(error);
  if (!report.missing.empty() && !no_warnings) {
    std::fprintf(stderr, "kwfont: warning: %s has no glyph for %zu of the codes: %s\n", in.c_str(),
                 report.missing.size(), CodeList(report.missing, options.code_page, 12).c_str());
  }
  if (!report.substituted.empty() && !no_warnings) {
    std::fprintf(stderr, "kwfont: note: %zu codes without a glyph of their own are drawn as their base letter: %s\n",
                 report.substituted.size(), CodeList(report.substituted, options.code_page, 8).c_str());
  }
  if (source.guessed_unicode && !options.by_index && !no_warnings) {
    std::fprintf(stderr, "kwfont: warning: %s does not say which characters its glyphs are; taken as CP437\n",
                 in.c_str());
  }
  if (!quiet) {
    std::printf("%s: %d-pixel %s font, codes %d..%d (%s), Stride %d, %zu bytes, from %s %dx%d (%zu glyphs)\n",
                out.c_str(), report.height * 8, options.fixed ? "fixed-width" : "proportional", options.first,
                options.last, CodePageName(options.code_page), report.stride, image.size(),
                source.format.c_str(), source.cell_width, source.cell_height, source.glyphs.size());
  }
  return 0;
}

int Info(const std::string& path, bool widths) {
  KwFont font;
  std::string error;
  if (!LoadKwFont(path, &font, &error)) return Error(error);
  std::printf("%s: KW font file, %zu bytes\n", path.c_str(), font.file_size);
  std::printf("  Stride      %d (glyphs of at most %d columns)\n", font.stride, font.stride - 1);
  std::printf("  Height      %d (%d-pixel font, %s columns)\n", font.height, font.height * 8,
              font.height == 1 ? "byte" : "word");
  std::printf("  FirstChar   %d (0x%02X)\n", font.first, font.first & 0xFFFF);
  std::printf("  LastChar    %d (0x%02X)\n", font.last, font.last & 0xFFFF);
  std::printf("  FixedWidth  %d (%s)\n", font.fixed, font.fixed ? "fixed-width" : "proportional");
  size_t expected = 10 + font.columns.size() * static_cast<size_t>(font.stride * font.height);
  std::printf("  Glyphs      %zu entries of %d bytes", font.columns.size(), font.stride * font.height);
  if (font.file_size > expected) std::printf(" (%zu bytes after them unused)", font.file_size - expected);
  std::printf("\n");
  int min_w = 1 << 30, max_w = 0, empty = 0;
  long total = 0;
  int drawable = 0;
  for (int c = std::max(font.first, 1); c <= std::min(font.last, 255); ++c) {
    int n = static_cast<int>(font.Glyph(c)->size());
    min_w = std::min(min_w, n);
    max_w = std::max(max_w, n);
    total += n;
    ++drawable;
    if (n == 0) ++empty;
  }
  if (drawable) {
    std::printf("  Columns     %d to %d a glyph, %.1f on average; %d codes draw nothing\n", min_w, max_w,
                static_cast<double>(total) / drawable, empty);
    if (!font.fixed && font.Glyph(' ')) std::printf("  Space       %d columns\n", font.Width(' '));
    if (font.fixed) std::printf("  Width       every character %d pixels\n", font.stride - 1);
  } else {
    std::printf("  Columns     no code from 1 to 255 lies in the font's range\n");
  }
  if (widths) {
    std::printf("  Widths (columns of each code, a row of 16 codes):\n");
    for (int row = 0; row < 256; row += 16) {
      if (row + 15 < font.first || row > font.last) continue;
      std::printf("    %02X:", row);
      for (int c = row; c < row + 16; ++c) {
        const auto* g = font.Glyph(c);
        if (g && c > 0) std::printf(" %2zu", g->size());
        else std::printf("  .");
      }
      std::printf("\n");
    }
  }
  return 0;
}

int Preview(const std::string& path, const std::string& text, const std::string& png,
            const std::string& cp_name, int scale) {
  auto cp = ParseCodePage(cp_name);
  if (!cp) return Error("unknown code page \"" + cp_name + "\" (" + CodePageNames() + ")");
  if (scale < 1 || scale > 16) return Error("--scale must be 1..16");
  KwFont font;
  std::string error;
  if (!LoadKwFont(path, &font, &error)) return Error(error);
  ConvertOptions options;
  options.code_page = *cp;
  options.wrap = 0;
  ConvertResult converted = ConvertToDos(text, options);
  if (!converted.ok) return Error("the sample text: " + converted.error);
  std::string line;
  for (char c : converted.text) {
    if (c != '\r' && c != '\n') line.push_back(c);
  }
  Picture pic = DrawPreview(font, line, scale, 2);
  if (!WritePng(png, pic, &error)) return Error(error);
  std::printf("%s: %d x %d pixels, the text %d pixels wide\n", png.c_str(), pic.width, pic.height,
              font.TextWidth(line));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kwfont: KW font files from PSF, BDF and PCF bitmap fonts"};
  app.require_subcommand(1);

  std::string in, out, cp_name = "cp437", range = "32-255";
  FontBuildOptions options;
  bool quiet = false, no_warnings = false;
  auto* convert = app.add_subcommand("convert", "make a KW font file from a PSF, BDF or PCF font");
  convert->add_option("SOURCE", in, "PSF 1/2 (plain or .gz), BDF or PCF font")->required();
  convert->add_option("OUTPUT", out, "KW font file to write")->required();
  convert->add_option("--codepage", cp_name, "code page of the character codes: " + CodePageNames())
      ->capture_default_str();
  convert->add_option("--range", range, "character codes to include, FIRST-LAST")->capture_default_str();
  convert->add_option("--height", options.height, "8 or 16 pixels (default: 8 when the glyphs fit)")
      ->check(CLI::IsMember({8, 16}));
  convert->add_flag("--fixed", options.fixed, "fixed-width font (default: proportional)");
  convert->add_option("--spacing", options.spacing, "proportional: blank columns after each glyph")
      ->capture_default_str();
  convert->add_option("--space-width", options.space_width,
                      "proportional: columns of the space (default: half the cell width)");
  convert->add_option("--offset", options.offset, "rows to move the glyphs down in the cell (default: centred)");
  convert->add_flag("--by-index", options.by_index, "code c takes glyph c, ignoring the Unicode table");
  convert->add_flag("-q,--quiet", quiet, "print nothing but warnings and errors");
  convert->add_flag("--no-warnings", no_warnings, "do not list the codes without a glyph");

  std::string info_file;
  bool widths = false;
  auto* info = app.add_subcommand("info", "describe a KW font file and check it");
  info->add_option("FILE", info_file, "KW font file")->required();
  info->add_flag("--widths", widths, "list the width of every code");

  std::string preview_file, text, png, preview_cp = "cp437";
  int scale = 4;
  auto* preview = app.add_subcommand("preview", "draw a sample line in a KW font into a PNG picture");
  preview->add_option("FILE", preview_file, "KW font file")->required();
  preview->add_option("TEXT", text, "sample line (UTF-8)")->required();
  preview->add_option("--png", png, "PNG file to write")->required();
  preview->add_option("--codepage", preview_cp, "code page of the font")->capture_default_str();
  preview->add_option("--scale", scale, "screen pixels a font pixel")->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  if (*convert) return Convert(in, out, cp_name, range, options, quiet, no_warnings);
  if (*info) return Info(info_file, widths);
  return Preview(preview_file, text, png, preview_cp, scale);
}
