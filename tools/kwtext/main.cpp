// kwtext: turns today's texts (UTF-8, UTF-16, ISO 8859-1 or another charset)
// into DOS texts for KW, and cuts long books into parts that fit the reader's
// page table.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/convert.h"
#include "common/file_io.h"
#include "import/book_import.h"
#include "kwtext/split.h"

namespace {

using namespace kwtools;

constexpr size_t kMaxInput = 256u << 20;

int Error(const std::string& message) {
  std::fprintf(stderr, "kwtext: %s\n", message.c_str());
  return 1;
}

// A bad option value: exit status 2, as for any bad option.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "kwtext: %s\n", message.c_str());
  return 2;
}

// True for a text whose bytes look like UTF-16 without a byte-order mark:
// many zero bytes, nearly all at even or nearly all at odd offsets.
const char* Utf16Guess(const std::string& data) {
  size_t n = std::min<size_t>(data.size(), 4096), even = 0, odd = 0;
  for (size_t i = 0; i < n; ++i) {
    if (data[i] == 0) ++(i % 2 ? odd : even);
  }
  if (odd > n / 8 && even < odd / 8) return "utf16le";
  if (even > n / 8 && odd < even / 8) return "utf16be";
  return nullptr;
}

// The DOS code page that has most of the characters a conversion had to
// write as '?', when one has more than half of them.
std::optional<CodePage> BetterCodePage(const ConvertResult& r) {
  std::optional<CodePage> best;
  size_t best_count = 0;
  for (CodePage cp : AllCodePages()) {
    size_t count = 0;
    for (const auto& [u, n] : r.unmapped_chars) {
      if (UnicodeToCode(cp, u)) count += n;
    }
    if (count > best_count) {
      best = cp;
      best_count = count;
    }
  }
  if (best_count * 2 <= r.unmapped) return std::nullopt;
  return best;
}

void ReportUnmapped(const std::string& in, const ConvertResult& r) {
  if (!r.unmapped) return;
  std::string list;
  size_t shown = 0;
  for (const auto& [u, count] : r.unmapped_chars) {
    if (shown++ == 10) {
      list += ", ...";
      break;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%sU+%04X x%zu", list.empty() ? "" : ", ", static_cast<unsigned>(u), count);
    list += buf;
  }
  std::fprintf(stderr, "kwtext: warning: %s: %zu characters could not be mapped and were written as '?': %s\n",
               in.c_str(), r.unmapped, list.c_str());
  if (auto better = BetterCodePage(r)) {
    std::fprintf(stderr, "kwtext: note: code page %s has most of them (--codepage %s, with a font made for it)\n",
                 CodePageName(*better), CodePageName(*better));
  }
  bool letters = false;
  for (const auto& entry : r.unmapped_chars) letters = letters || Romanize(entry.first).has_value();
  if (letters) std::fprintf(stderr, "kwtext: note: --romanize writes Cyrillic and Greek in Latin letters\n");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kwtext: DOS texts for KW from UTF-8, UTF-16, ISO 8859-1 and other texts"};
  std::string in, out, cp_name = "cp437", from = "auto";
  size_t wrap = 254;
  bool no_wrap = false, quiet = false, romanize = false;
  app.add_option("INPUT", in,
                 "book to convert: a text (its encoding recognised unless --from says), an HTML page or an EPUB")
      ->required();
  app.add_option("OUTPUT", out,
                 "DOS text to write; with --split the name of the parts, numbered (BOOK.TXT gives BOOK1.TXT, ...)")
      ->required();
  app.add_option("--codepage", cp_name, "code page of the DOS text: " + CodePageNames())->capture_default_str();
  app.add_option("--from", from,
                 "encoding of a text: auto (recognised: UTF-8, UTF-16 with its byte-order mark, Windows-1252 "
                 "and Latin-1, or a DOS text in --codepage), utf8, utf16 (utf16le, utf16be), latin1, or any "
                 "charset iconv knows (cp1251, koi8-r, cp866, ...)")
      ->capture_default_str();
  app.add_flag("--romanize", romanize, "write Cyrillic and Greek letters in Latin letters (for a Latin-only font)");
  app.add_option("--wrap", wrap, "longest line written; longer lines are broken at a blank")
      ->capture_default_str()
      ->check(CLI::Range(size_t{16}, size_t{254}));
  app.add_flag("--no-wrap", no_wrap, "keep long lines as they are");
  app.add_flag("-q,--quiet", quiet, "print nothing but warnings and errors");
  bool strip_licence = false;
  app.add_flag("--strip-licence", strip_licence,
               "leave out the licence header and footer of a public-domain e-text collection");
  bool split = false;
  SplitOptions split_options;
  app.add_flag("--split", split, "cut the text into parts that each fit the reader's 1000 pages");
  app.add_option("--font", split_options.fonts,
                 "--split: KW font file the parts must fit (repeatable: they must fit every one)");
  app.add_option("--status-height", split_options.status_height,
                 "--split: status font height, 1 (8 pixels) or 2 (16 pixels)")
      ->capture_default_str()
      ->check(CLI::IsMember({1, 2}));
  app.add_option("--title-height", split_options.title_height,
                 "--split: title font height, 1 (8 pixels) or 2 (16 pixels)")
      ->capture_default_str()
      ->check(CLI::IsMember({1, 2}));
  app.add_flag("--no-frame", split_options.no_frame, "--split: the text window has no frame (TextFrame=0)");
  app.add_option("--max-pages", split_options.max_pages, "--split: pages a part may have")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }

  auto cp = ParseCodePage(cp_name);
  if (!cp) return UsageError("unknown code page \"" + cp_name + "\" (" + CodePageNames() + ")");
  ConvertOptions options;
  options.code_page = *cp;
  options.romanize = romanize;
  std::string from_lower;
  for (char c : from) from_lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  bool recognise = from_lower == "auto";
  if (recognise) {
    options.from = InputEncoding::Utf8;
  } else if (from_lower == "utf8" || from_lower == "utf-8") {
    options.from = InputEncoding::Utf8;
  } else if (from_lower == "utf16" || from_lower == "utf-16") {
    options.from = InputEncoding::Utf16;
  } else if (ParseCodePage(from) == CodePage::Latin1) {
    options.from = InputEncoding::Latin1;
  } else {
    if (from_lower == "utf16le" || from_lower == "utf16be") from_lower.insert(3, "-");
    options.from = InputEncoding::Charset;
    options.charset = from_lower;
    ConvertOptions probe = options;
    if (!ConvertToDos("", probe).ok) {
      return UsageError("unknown input encoding \"" + from + "\" (utf8, utf16, latin1, or a charset of iconv -l)");
    }
  }
  options.wrap = no_wrap ? 0 : wrap;

  std::string data, error;
  if (!ReadWholeFile(in, kMaxInput, &data, &error)) return Error(error);
  kwimport::ImportOptions import_options;
  import_options.code_page = options.code_page;
  import_options.romanize = options.romanize;
  import_options.wrap = options.wrap;
  import_options.strip_licence = strip_licence;
  if (!recognise) {
    import_options.from = options.from;
    import_options.charset = options.charset;
  }
  kwimport::ImportedBook book = kwimport::ImportBook(data, in, import_options);
  ConvertResult r = std::move(book.conversion);
  r.text = std::move(book.text);
  if (book.fault != kwimport::ImportFault::None) {
    std::string hint;
    if (book.fault == kwimport::ImportFault::BadText && options.from == InputEncoding::Utf8) {
      const char* utf16 = Utf16Guess(data);
      hint = utf16 ? std::string("; it looks like UTF-16 without a byte-order mark: use --from ") + utf16
                   : "; for an ISO 8859-1 text use --from latin1, for another charset --from NAME";
    }
    return Error(in + ": " + book.error + hint);
  }
  ReportUnmapped(in, r);

  if (split) {
    if (split_options.fonts.empty()) return UsageError("--split needs at least one --font");
    std::vector<SplitPart> parts;
    split_options.code_page = options.code_page;
    if (!SplitText(r.text, split_options, &parts, &error)) return Error(error);
    std::vector<std::string> names = PartNames(out, parts.size());
    std::string last = names.back().substr(names.back().find_last_of('/') + 1);
    size_t dot = last.find('.');
    if (last.size() > 12 || dot > 8 || (dot != std::string::npos && last.size() - dot > 4)) {
      std::fprintf(stderr, "kwtext: warning: %s is no DOS 8.3 name; KW will list the parts under aliases\n",
                   last.c_str());
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string body = parts[i].context + r.text.substr(parts[i].begin, parts[i].end - parts[i].begin);
      if (!WriteFileAtomic(names[i], body, &error)) return Error(error);
      if (!quiet) {
        std::printf("%s: %zu bytes, %d pages\n", names[i].c_str(), body.size(), parts[i].pages);
      }
    }
    if (!quiet) {
      std::printf("%s: %zu parts, %zu characters could not be mapped\n", in.c_str(), parts.size(), r.unmapped);
    }
    return 0;
  }
  if (!WriteFileAtomic(out, r.text, &error)) return Error(error);
  if (!quiet) {
    std::printf("%s: %zu lines (%zu long lines broken), %zu characters transliterated, %zu could not be mapped%s\n",
                out.c_str(), r.lines, r.lines_wrapped, r.transliterated, r.unmapped,
                r.had_bom ? ", byte-order mark dropped" : "");
    if (r.controls_dropped) std::printf("%s: %zu control characters left out\n", out.c_str(), r.controls_dropped);
  }
  return 0;
}
