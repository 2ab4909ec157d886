// kwtext: turns today's texts (UTF-8, UTF-16, ISO 8859-1 or another charset)
// into DOS texts for KW, and cuts long books into parts that fit the reader's
// page table.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "convert/convert.h"
#include "host/file_io.h"
#include "host/shown_text.h"
#include "common/tool_cli.h"
#include "books/book_import.h"
#include "books/split.h"

namespace {

using namespace kwtools;
using kw::host::OneLine;

// 256 MiB, handed to ReadWholeFile as the limit on the input.
constexpr size_t kMaxInput = 256u << 20;

// What its Error and UsageError return is passed up unchanged and becomes the exit status.
constexpr Tool kTool{"kwtext"};

// The DOS code page that has most of the characters a conversion had to
// write as '?', when one has more than half of them.
std::optional<CodePage> BetterCodePage(const ConvertResult& r) {
  std::optional<CodePage> best;
  size_t best_count = 0;
  for (CodePage cp : AllCodePages()) {
    size_t count = 0;
    for (const auto& [u, n] : r.unmapped_chars) {
      // Adds up occurrences, not distinct characters, so one frequent letter can outweigh many
      // rare ones.
      if (UnicodeToCode(cp, u)) count += n;
    }
    // On a tie the code page listed first stays, and one that holds none of the characters is
    // never chosen.
    if (count > best_count) {
      best = cp;
      best_count = count;
    }
  }
  // Exactly half is not enough: of 100 unmapped characters, 50 give no advice and 51 do.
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
               OneLine(in).c_str(), r.unmapped, list.c_str());
  if (auto better = BetterCodePage(r)) {
    std::fprintf(stderr, "kwtext: note: code page %s has most of them (--codepage %s, with a font made for it)\n",
                 CodePageName(*better), CodePageName(*better));
  }
  bool letters = false;
  for (const auto& entry : r.unmapped_chars) letters = letters || Romanize(entry.first).has_value();
  if (letters) std::fprintf(stderr, "kwtext: note: --romanize writes Cyrillic and Greek in Latin letters\n");
}

// The command line, as the options read it.
struct Args {
  std::string in, out, cp_name = "cp437", from = "auto";
  size_t wrap = 254;
  bool no_wrap = false, quiet = false, romanize = false, strip_licence = false, split = false;
  SplitOptions split_options;
  FileId input;  // the file read, which no output may replace
};

// CLI11 keeps references to the fields of `a` and fills them during parsing, so `a` must outlive
// the parse; main holds both in the same scope.
void AddOptions(CLI::App& app, Args* a) {
  app.add_option("INPUT", a->in,
                 "book to convert: a text (its encoding recognised unless --from says), an HTML page or an EPUB")
      ->required();
  app.add_option("OUTPUT", a->out,
                 "DOS text to write; with --split the name of the parts, numbered (BOOK.TXT gives BOOK1.TXT, ...)")
      ->required();
  app.add_option("--codepage", a->cp_name, "code page of the DOS text: " + CodePageNames())->capture_default_str();
  app.add_option("--from", a->from,
                 "encoding of a text: auto (recognised: UTF-8, UTF-16 with its byte-order mark, Windows-1252 "
                 "and Latin-1, or a DOS text in --codepage), utf8, utf16 (utf16le, utf16be), latin1, or any "
                 "charset iconv knows (cp1251, koi8-r, cp866, ...)")
      ->capture_default_str();
  app.add_flag("--romanize", a->romanize, "write Cyrillic and Greek letters in Latin letters (for a Latin-only font)");
  app.add_option("--wrap", a->wrap, "longest line written; longer lines are broken at a blank")
      ->capture_default_str()
      ->check(CLI::Range(size_t{16}, size_t{254}));
  app.add_flag("--no-wrap", a->no_wrap, "keep long lines as they are");
  app.add_flag("-q,--quiet", a->quiet, "print nothing but warnings and errors");
  app.add_flag("--strip-licence", a->strip_licence,
               "leave out the licence header and footer of a public-domain e-text collection");
  // Bound straight to the SplitOptions inside `a`, so WriteParts only has to add the code page.
  SplitOptions& so = a->split_options;
  app.add_flag("--split", a->split, "cut the text into parts that each fit the reader's 1000 pages");
  // Not marked as required, because it is needed only together with --split; WriteParts checks for
  // it.
  app.add_option("--font", so.fonts, "--split: KW font file the parts must fit (repeatable: they must fit every one)");
  app.add_option("--status-height", so.status_height, "--split: status font height, 1 (8 pixels) or 2 (16 pixels)")
      ->capture_default_str()
      ->check(CLI::IsMember({1, 2}));
  app.add_option("--title-height", so.title_height, "--split: title font height, 1 (8 pixels) or 2 (16 pixels)")
      ->capture_default_str()
      ->check(CLI::IsMember({1, 2}));
  app.add_flag("--no-frame", so.no_frame, "--split: the text window has no frame (TextFrame=0)");
  app.add_option("--max-pages", so.max_pages, "--split: pages a part may have")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
}

// The conversion the options ask for: code page, encoding of the input
// (`recognise` when it is to be recognised), romanizing and wrapping.
// Returns kGoOn, or 2 (with the message printed) for a code page or an
// encoding that is not known.
int ChooseConversion(const Args& a, ConvertOptions* options, bool* recognise) {
  auto cp = ParseCodePage(a.cp_name);
  if (!cp) return kTool.UsageError("unknown code page \"" + a.cp_name + "\" (" + CodePageNames() + ")");
  options->code_page = *cp;
  options->romanize = a.romanize;
  std::string from_lower;
  // The cast is needed because tolower is undefined for negative values, which a plain char above
  // 0x7F can be.
  for (char c : a.from) from_lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  *recognise = from_lower == "auto";
  if (*recognise) {
    // When the encoding is to be recognised, ImportInput does not pass this value on, but it still
    // reads it to decide whether a hint about --from fits a failed import.
    options->from = InputEncoding::Utf8;
  } else if (from_lower == "utf8" || from_lower == "utf-8") {
    options->from = InputEncoding::Utf8;
  } else if (from_lower == "utf16" || from_lower == "utf-16") {
    options->from = InputEncoding::Utf16;
  } else if (ParseCodePage(a.from) == CodePage::Latin1) {
    // Compared through ParseCodePage, so the spellings of Latin-1 that --codepage knows work here
    // too.
    options->from = InputEncoding::Latin1;
  } else {
    // Puts the hyphen after "utf", so "utf16le" becomes "utf-16le", the usual charset name.
    if (from_lower == "utf16le" || from_lower == "utf16be") from_lower.insert(3, "-");
    options->from = InputEncoding::Charset;
    options->charset = from_lower;
    ConvertOptions probe = *options;
    // A trial conversion without any text, so that an unknown charset is reported as a usage error
    // before the input file is read.
    if (!ConvertToDos("", probe).ok) {
      return kTool.UsageError("unknown input encoding \"" + a.from +
                              "\" (utf8, utf16, latin1, or a charset of iconv -l)");
    }
  }
  // --no-wrap wins over --wrap, whatever length was given, and travels on as 0.
  options->wrap = a.no_wrap ? 0 : a.wrap;
  return kGoOn;
}

// Reads and imports the book into `r` (its DOS text in r->text, its own
// headings in `headings`, what the import did in `notes` for the one-line
// message) and warns of what could not be mapped. Returns kGoOn, or 1 (with
// the message printed) when the book cannot be read or imported.
int ImportInput(Args& a, const ConvertOptions& options, bool recognise, ConvertResult* r,
                std::string* notes, std::vector<Heading>* headings) {
  // A plain file is read into memory that the conversion gives back as it
  // goes; a compressed one (or a pipe) is read whole, unpacked.
  std::string data, error;
  FileBytes file;
  std::string_view bytes;
  if (ReadRegularFile(a.in, kMaxInput, &file, &error) && file.view().substr(0, 2) != "\x1F\x8B") {
    bytes = file.view();
    a.input = IdOfPath(a.in);
  } else {
    if (!ReadWholeFile(a.in, kMaxInput, &data, &error, true, &a.input)) return kTool.Error(error);
    bytes = data;
  }
  kwimport::ImportOptions import_options;
  import_options.consumed = [&file](size_t offset) { file.Release(offset); };
  import_options.code_page = options.code_page;
  import_options.romanize = options.romanize;
  import_options.wrap = options.wrap;
  import_options.strip_licence = a.strip_licence;
  if (!recognise) {
    import_options.from = options.from;
    import_options.charset = options.charset;
  }
  kwimport::ImportedBook book = kwimport::ImportBook(bytes, a.in, import_options);
  *notes = kwimport::ImportNotes(book);
  *headings = std::move(book.headings);
  if (!book.encoding.empty() && recognise) *notes = ", read as " + book.encoding + *notes;
  *r = std::move(book.conversion);
  r->text = std::move(book.text);
  if (book.fault != kwimport::ImportFault::None) return kTool.Error(a.in + ": " + book.error);
  ReportUnmapped(a.in, *r);
  return kGoOn;
}

// --split: writes the parts that each fit the reader's page table. Returns
// the exit status.
int WriteParts(Args& a, CodePage code_page, const ConvertResult& r, const std::string& notes,
               const std::vector<Heading>& headings) {
  SplitOptions& split_options = a.split_options;
  if (split_options.fonts.empty()) return kTool.UsageError("--split needs at least one --font");
  std::vector<SplitPart> parts;
  std::string error;
  split_options.code_page = code_page;
  if (!SplitText(r.text, headings, split_options, &parts, &error)) return kTool.Error(error);
  std::vector<std::string> names = PartNames(a.out, parts.size());
  std::string last = names.back().substr(names.back().find_last_of('/') + 1);
  size_t dot = last.find('.');
  if (last.size() > 12 || dot > 8 || (dot != std::string::npos && last.size() - dot > 4)) {
    std::fprintf(stderr, "kwtext: warning: %s is no DOS 8.3 name; KW will list the parts under aliases\n",
                 OneLine(last).c_str());
  }
  // No part replaces the book or a font it was laid out in.
  std::vector<FileId> inputs = {a.input};
  for (const std::string& font : split_options.fonts) inputs.push_back(IdOfPath(font));
  // Checked for every part before any is written (the writes check again).
  for (const std::string& name : names) {
    FileId id = IdOfPath(name);
    for (const FileId& input : inputs) {
      if (id == input) return kTool.Error(name + ": is the input itself");
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string body = parts[i].context + r.text.substr(parts[i].begin, parts[i].end - parts[i].begin);
    if (!WriteFileAtomic(names[i], body, &error, inputs)) return kTool.Error(error);
    if (!a.quiet) {
      std::printf("%s: %zu bytes, %d pages\n", OneLine(names[i]).c_str(), body.size(), parts[i].pages);
    }
  }
  if (!a.quiet) {
    std::printf("%s: %zu parts, %zu characters could not be mapped%s\n", OneLine(a.in).c_str(), parts.size(), r.unmapped,
                notes.c_str());
  }
  return 0;
}

// Writes the whole DOS text. Returns the exit status.
int WriteWhole(const Args& a, const ConvertResult& r, const std::string& notes) {
  std::string error;
  if (!WriteFileAtomic(a.out, r.text, &error, {a.input})) return kTool.Error(error);
  if (!a.quiet) {
    std::printf("%s: %zu lines (%zu long lines broken), %zu characters transliterated, %zu could not be mapped%s%s\n",
                OneLine(a.out).c_str(), r.lines, r.lines_wrapped, r.transliterated, r.unmapped,
                r.had_bom ? ", byte-order mark dropped" : "", notes.c_str());
    if (r.controls_dropped) std::printf("%s: %zu control characters left out\n", OneLine(a.out).c_str(), r.controls_dropped);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kwtext: DOS texts for KW from UTF-8, UTF-16, ISO 8859-1 and other texts"};
  Args a;
  AddOptions(app, &a);
  if (int status = ParseCommandLine(app, argc, argv); status != kGoOn) return status;
  ConvertOptions options;
  bool recognise = false;
  if (int status = ChooseConversion(a, &options, &recognise); status != kGoOn) return status;
  ConvertResult r;
  std::string notes;
  std::vector<Heading> headings;
  if (int status = ImportInput(a, options, recognise, &r, &notes, &headings); status != kGoOn) return status;
  return a.split ? WriteParts(a, options.code_page, r, notes, headings) : WriteWhole(a, r, notes);
}
