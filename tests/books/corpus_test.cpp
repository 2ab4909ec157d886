// The import measured against real books found on the machine: the EPUBs of
// Debian's live-manual-epub and the HTML manuals under /usr/share/doc, each
// read by the import's readers and by an extraction written apart from them
// (extract_text.py: Python's zipfile and html.parser). Every word is kept, in
// order, nothing is added; paragraphs, list markers and headings are the
// source's. Skipped when the books or Python are not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "books/epub.h"
#include "books/html_prep.h"
#include "books/html_text.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

// Each test checks for this path first and skips when it is absent.
constexpr const char* kPython = "/usr/bin/python3";

// The paragraphs the extraction gives ("LEVEL\tTEXT" lines), or a failure.
bool Extracted(const std::string& book, std::vector<kwimport::Paragraph>* out, std::string* error) {
  RunResult r = RunProgram(kPython, {std::string(KW_SOURCE_DIR) + "/tests/books/extract_text.py", book});
  // On failure the script's error output becomes the message that Compare prints.
  if (r.status != 0) {
    *error = r.err;
    return false;
  }
  std::string_view rest = r.out;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    // When the last line has no newline, `end` is npos: substr then takes all that is left and the
    // next statement empties `rest`, which ends the loop.
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    // Splits at the first tab, so later tabs stay in the text: "2\tIntro" becomes the text "Intro"
    // at level 2. std::stoi throws if the part before the tab is not a number.
    out->push_back({std::string(line.substr(tab + 1)), std::stoi(std::string(line.substr(0, tab)))});
  }
  return true;
}

// The paragraphs the import's readers give.
bool Imported(const std::string& book, std::vector<kwimport::Paragraph>* out, std::string* error) {
  std::string bytes = ReadBytes(book);
  // The file name alone picks the reader; whatever does not end in .epub is read as HTML.
  if (book.ends_with(".epub")) {
    kwimport::EpubBook epub;
    kwimport::EpubFault fault;
    if (!kwimport::ReadEpub(bytes, &epub, &fault, error)) return false;
    *out = std::move(epub.paragraphs);
    return true;
  }
  std::string html;
  bool bad_text = false;
  kwimport::HtmlText page;
  // The order matters: PrepareHtml fills `html`, which both LooksLikeXhtml and ReadHtmlText then
  // read. If it fails, the others are not run.
  if (!kwimport::PrepareHtml(bytes, false, &html, error, &bad_text) ||
      !kwimport::ReadHtmlText(html, kwimport::LooksLikeXhtml(html), &page, error))
    return false;
  *out = std::move(page.paragraphs);
  return true;
}

// Splits at spaces and tabs only, and a paragraph's end also ends a word. Paragraph borders are
// lost here, which is why Compare checks them separately.
std::vector<std::string> Words(const std::vector<kwimport::Paragraph>& paragraphs) {
  std::vector<std::string> words;
  for (const kwimport::Paragraph& p : paragraphs) {
    size_t at = 0;
    while (at < p.text.size()) {
      size_t end = p.text.find_first_of(" \t", at);
      if (end == std::string::npos) end = p.text.size();
      // Two blanks in a row give an empty piece, which is dropped: "a  b" is two words.
      if (end > at) words.push_back(p.text.substr(at, end - at));
      at = end + 1;
    }
  }
  return words;
}

std::string Around(const std::vector<std::string>& words, size_t at) {
  std::string s;
  // Shows up to eight words before `at` and seven after it, with the word itself in brackets. The
  // test against 8 keeps the unsigned subtraction from wrapping near the start. When `at` is the
  // list's size, the last eight words appear without brackets.
  for (size_t i = at < 8 ? 0 : at - 8; i < std::min(words.size(), at + 8); ++i) s += (i == at ? "[" : "") + words[i] + (i == at ? "] " : " ");
  return s;
}

// Compares one book; counts its words into `words`.
void Compare(const std::string& book, size_t* words, size_t* headings) {
  // Adds the book's path to each failure below, as the tests call this in a loop.
  SCOPED_TRACE(book);
  std::vector<kwimport::Paragraph> want, got;
  std::string error;
  // A failed ASSERT leaves only this function. The caller goes on to the next book, and this one's
  // words are not counted.
  ASSERT_TRUE(Extracted(book, &want, &error)) << error;
  ASSERT_TRUE(Imported(book, &got, &error)) << error;
  std::vector<std::string> want_words = Words(want), got_words = Words(got);
  // The form with both end iterators stops at the shorter list, so lists of different length can
  // be compared.
  auto differ = std::mismatch(want_words.begin(), want_words.end(), got_words.begin(), got_words.end());
  size_t at = static_cast<size_t>(differ.first - want_words.begin());
  // Both lists must be used up. If the import only added words at the end, `differ.first` is at
  // its end but `differ.second` is not.
  ASSERT_TRUE(differ.first == want_words.end() && differ.second == got_words.end())
      << "word " << at << " of " << want_words.size() << " (imported " << got_words.size() << ")\n  source: "
      << Around(want_words, at) << "\n  import: " << Around(got_words, at);
  // Checked after the words, so a failure here means the same words were divided differently. It
  // also keeps got[i] within range in the loop below.
  ASSERT_EQ(got.size(), want.size()) << "paragraphs";
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].text, want[i].text) << "paragraph " << i;
    ASSERT_EQ(got[i].level, want[i].level) << "paragraph " << i << ": " << want[i].text;
    *headings += want[i].level > 0;
  }
  *words += want_words.size();
}

// `wanted` is a plain function pointer, so the lambdas passed in cannot capture anything.
std::vector<std::string> Files(const fs::path& folder, bool (*wanted)(const fs::path&)) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing folder gives an empty list, which the tests turn into a skip.
  if (!fs::is_directory(folder, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // is_regular_file follows links, so links need their own test; without it a linked manual
    // could be read twice.
    if (it->is_regular_file(ec) && !it->is_symlink(ec) && wanted(it->path())) out.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the runs, and the samples picked by index below,
  // repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CorpusBooks, DebiansEpubsReadWordForWord) {
  if (!FileExists(kPython)) GTEST_SKIP() << "no python3";
  std::vector<std::string> books =
      Files("/usr/share/doc/live-manual/epub", [](const fs::path& p) { return p.extension() == ".epub"; });
  if (books.empty()) GTEST_SKIP() << "live-manual-epub is not installed";
  size_t words = 0, headings = 0;
  for (const std::string& book : books) Compare(book, &words, &headings);
  // Compare would also pass if both sides gave every paragraph level 0; an average above 20
  // headings a book rules that out.
  EXPECT_GT(headings, books.size() * 20) << "the books' headings are seen";
  std::cout << books.size() << " EPUBs, " << words << " words, " << headings << " headings\n";
}

TEST(CorpusBooks, HtmlManualsReadWordForWord) {
  if (!FileExists(kPython)) GTEST_SKIP() << "no python3";
  std::vector<std::string> pages = Files("/usr/share/doc", [](const fs::path& p) {
    std::error_code ec;
    // The limit is 4 MiB. If the size cannot be read, file_size returns the largest value of its
    // type, so the page is left out.
    return (p.extension() == ".html" || p.extension() == ".htm") && fs::file_size(p, ec) < (4u << 20);
  });
  if (pages.empty()) GTEST_SKIP() << "no HTML manuals under /usr/share/doc";
  size_t words = 0, headings = 0;
  for (const std::string& page : pages) Compare(page, &words, &headings);
  std::cout << pages.size() << " pages, " << words << " words, " << headings << " headings\n";
}

// EPUB 3 (with its nav document) and EPUB 2 (with its NCX) made by pandoc
// from every fourth Markdown README and every twentieth HTML manual under
// /usr/share/doc (all of them, 550 books here, take minutes).
TEST(CorpusBooks, PandocsEpubsReadWordForWord) {
  if (!FileExists(kPython)) GTEST_SKIP() << "no python3";
  const std::string pandoc = "/usr/bin/pandoc";
  if (!FileExists(pandoc)) GTEST_SKIP() << "pandoc is not installed";
  std::vector<std::string> readmes = Files("/usr/share/doc", [](const fs::path& p) {
    std::error_code ec;
    return p.extension() == ".md" && fs::file_size(p, ec) < (1u << 20);
  });
  std::vector<std::string> sources;
  // Steps through the sorted list: 30 READMEs give indices 0, 4, up to 28, eight files.
  for (size_t i = 0; i < readmes.size(); i += 4) sources.push_back(readmes[i]);
  std::vector<std::string> pages = Files("/usr/share/doc", [](const fs::path& p) {
    std::error_code ec;
    return (p.extension() == ".html" || p.extension() == ".htm") && fs::file_size(p, ec) < (1u << 20);
  });
  for (size_t i = 0; i < pages.size(); i += 20) sources.push_back(pages[i]);
  if (sources.empty()) GTEST_SKIP() << "no Markdown or HTML under /usr/share/doc";
  TempDir dir;
  size_t words = 0, headings = 0, books = 0;
  for (const std::string& source : sources) {
    for (const char* format : {"epub3", "epub2"}) {
      // `books` grows only after a successful conversion, so a failed one leaves its number to the
      // next book.
      std::string book = dir / (std::to_string(books) + ".epub");
      // The input format is named outright, from the extension: .md is Markdown and the rest is
      // HTML.
      RunResult made = RunProgram(pandoc, {"-f", source.ends_with(".md") ? "markdown" : "html", "-t", format,
                                           "--metadata", "title=Book", "-o", book, source});
      if (made.status != 0) continue;  // pandoc's own limits: not the import's concern
      Compare(book, &words, &headings);
      ++books;
    }
  }
  // Conversions that fail are passed over, so without this check the test would pass with nothing
  // compared.
  EXPECT_GT(books, 0u);
  std::cout << books << " EPUBs by pandoc, " << words << " words, " << headings << " headings\n";
}

}  // namespace
}  // namespace kw::testing
