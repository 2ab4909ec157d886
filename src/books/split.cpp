#include "books/split.h"

#include <algorithm>

#include "pages/reader_page.h"
#include "books/headings.h"

namespace kwtools {
namespace {

// True for a line (from `ls` to its CR LF) holding nothing but blanks.
bool BlankLine(const std::string& t, size_t ls, size_t* next) {
  size_t i = ls;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  if (i + 1 < t.size() && t[i] == '\r' && t[i + 1] == '\n') {
    *next = i + 2;
    return true;
  }
  if (i < t.size() && t[i] == '\n') {
    *next = i + 1;
    return true;
  }
  return false;
}

// Where the text goes on after the empty lines at `p`.
size_t SkipBlankLines(const std::string& t, size_t p) {
  size_t next;
  while (p < t.size() && BlankLine(t, p, &next)) p = next;
  return p;
}

// True when a heading's line starts at `ls`.
bool HeadingAt(const std::vector<Heading>& headings, size_t ls) {
  auto it = std::lower_bound(headings.begin(), headings.end(), ls,
                             [](const Heading& h, size_t p) { return h.begin < p; });
  return it != headings.end() && it->begin == ls;
}

// The start of the line that ends just before line start `ls` (`start` at
// the most).
size_t PreviousLine(const std::string& t, size_t start, size_t ls) {
  size_t prev_lf = ls >= 2 ? t.rfind('\n', ls - 2) : std::string::npos;
  return prev_lf == std::string::npos || prev_lf < start ? start : prev_lf + 1;
}

// True when the last line of text before line start `cut` is a heading: a
// part must not end with one.
bool EndsWithHeading(const std::string& t, const std::vector<Heading>& headings, size_t start, size_t cut) {
  size_t ls = cut, next;
  while (ls > start) {
    ls = PreviousLine(t, start, ls);
    if (!BlankLine(t, ls, &next)) return HeadingAt(headings, ls);
  }
  return false;
}

// The last place before `limit` (and after `start`) where a part may end:
// the start of an empty line that follows a line of text, else the start of
// any line; never just after a heading. npos when the range holds no line end.
size_t FindCut(const std::string& t, const std::vector<Heading>& headings, size_t start, size_t limit,
               bool* paragraph) {
  size_t last_line_start = std::string::npos;
  size_t p = std::min(limit, t.size());
  // Walk the line starts backwards.
  while (p > start) {
    size_t lf = t.rfind('\n', p - 1);
    if (lf == std::string::npos || lf < start) break;
    size_t ls = lf + 1;  // a line starts here
    if (ls < limit && ls > start) {
      size_t next;
      size_t prev_start = PreviousLine(t, start, ls);
      bool after_heading = HeadingAt(headings, prev_start);
      if (last_line_start == std::string::npos && !after_heading && !BlankLine(t, prev_start, &next)) {
        last_line_start = ls;
      }
      if (BlankLine(t, ls, &next) && !BlankLine(t, prev_start, &next) && !after_heading) {
        *paragraph = true;
        return ls;
      }
    }
    p = lf;
  }
  *paragraph = false;
  return last_line_start;
}

// The cut before heading `h`: the start of the empty lines that precede it.
// npos when none does (the heading starts the range).
size_t CutBefore(const std::string& t, size_t start, const Heading& h) {
  size_t cut = h.begin;
  while (cut > start) {
    // The line before `cut`, which ends with the LF at cut - 1.
    size_t prev_lf = cut >= 2 ? t.rfind('\n', cut - 2) : std::string::npos;
    size_t ls = prev_lf == std::string::npos || prev_lf < start ? start : prev_lf + 1;
    size_t next;
    if (!BlankLine(t, ls, &next)) break;
    cut = ls;
  }
  return cut > start && cut < h.begin ? cut : std::string::npos;
}

// The cut before the best heading that starts in [from, to): of the highest
// rank (a book before a chapter), the last. npos when there is none.
size_t HeadingCut(const std::string& t, const std::vector<Heading>& headings, size_t start, size_t from,
                  size_t to) {
  size_t best = std::string::npos;
  int best_level = 99;
  auto it = std::lower_bound(headings.begin(), headings.end(), from,
                             [](const Heading& h, size_t p) { return h.begin < p; });
  for (; it != headings.end() && it->begin < to; ++it) {
    size_t cut = CutBefore(t, start, *it);
    if (cut == std::string::npos || EndsWithHeading(t, headings, start, cut)) continue;
    if (it->level <= best_level) {
      best = cut;
      best_level = it->level;
    }
  }
  return best;
}

// Where page max + 1 of the text from `start` begins, in the font that gets
// there first, with that font's page starts; `ends` when the rest fits every
// font.
struct Limit {
  bool ends = true;
  size_t position = 0;
  std::vector<int32_t> page_starts;
  std::vector<std::vector<int32_t>> font_starts;  // each font's page starts from `start`
};

// Each font is laid out only as far as the fonts before it have reached:
// `first` is the font to begin with (the one that reached least far last
// time), and is set to the one that reaches least far this time.
Limit FindLimit(ReaderPages* pages, size_t start, size_t text_size, int max, size_t* first) {
  Limit limit;
  limit.position = text_size;
  const size_t n = pages->font_count();
  limit.font_starts.resize(n);
  bool reached = false;
  size_t least = *first;
  for (size_t k = 0; k < n; ++k) {
    size_t f = (*first + k) % n;
    std::vector<int32_t>& starts = limit.font_starts[f];
    int32_t stop = reached ? static_cast<int32_t>(limit.position) : INT32_MAX;
    if (pages->Scan(f, static_cast<int32_t>(start), max, &starts, stop)) continue;
    if (starts.back() >= stop) continue;  // fewer pages than the table holds before the limit
    limit.ends = false;
    if (!reached || static_cast<size_t>(starts.back()) < limit.position) {
      limit.position = static_cast<size_t>(starts.back());
      limit.page_starts = starts;
      least = f;
    }
    reached = true;
  }
  *first = least;
  return limit;
}

// The pages of the text from the limit's start to `cut` laid out alone: a
// page is laid out from its own start, so the text alone has the pages of
// the whole text that start before the cut, in each font; the most of them.
int PagesBefore(const Limit& limit, size_t cut) {
  size_t most = 0;
  for (const std::vector<int32_t>& starts : limit.font_starts) {
    auto end = std::lower_bound(starts.begin(), starts.end(), static_cast<int32_t>(cut));
    most = std::max(most, static_cast<size_t>(end - starts.begin()));
  }
  return static_cast<int>(most);
}

// Lays `body` out alone in every font: the most pages, and whether it fits
// `max` pages in each.
bool FitsAlone(ReaderPages* pages, const std::string& body, int max, int* most, std::string* error,
               bool* failed) {
  *most = 0;
  *failed = !pages->Open("PART.TXT", body, error);
  if (*failed) return false;
  bool fits = true;
  std::vector<int32_t> starts;
  for (size_t f = 0; f < pages->font_count() && fits; ++f) {
    fits = pages->Scan(f, 0, max, &starts);
    *most = std::max(*most, static_cast<int>(starts.size()));
  }
  return fits;
}

class Splitter {
 public:
  Splitter(const std::string& text, const std::vector<Heading>& headings, const SplitOptions& options,
           ReaderPages* pages)
      : text_(text), options_(options), pages_(pages), headings_(headings), parents_(HeadingParents(headings)) {}

  // The part that begins at `start` and does not fit whole: cut as late as
  // it fits, before a heading when one lies near the end.
  bool NextPart(size_t start, const Limit& limit, SplitPart* part, std::string* error) {
    const int max = options_.max_pages;
    // "Near the end": the last twentieth of the pages that fit.
    const size_t near_pages = static_cast<size_t>(std::max(1, max / 20));
    const size_t near = limit.page_starts.size() > near_pages
                            ? static_cast<size_t>(limit.page_starts[limit.page_starts.size() - 1 - near_pages])
                            : start;
    std::string context = ContextLine(text_, headings_, parents_, start);
    size_t search = limit.position;
    for (;;) {
      size_t cut = HeadingCut(text_, headings_, start, std::max(near, start + 1), search);
      if (cut == std::string::npos) {
        bool paragraph = false;
        cut = FindCut(text_, headings_, start, search, &paragraph);
      }
      if (cut == std::string::npos) cut = PageStartBefore(limit, start, search);
      if (cut == std::string::npos) {
        *error = "cannot cut the text into parts of " + std::to_string(max) + " pages";
        return false;
      }
      // Without a context line the part's pages are those of the whole text
      // before the cut, which the limit keeps within the table.
      if (context.empty()) {
        *part = SplitPart{start, cut, context, PagesBefore(limit, cut)};
        return true;
      }
      int most;
      bool failed;
      if (FitsAlone(pages_, context + text_.substr(start, cut - start), max, &most, error, &failed)) {
        *part = SplitPart{start, cut, context, most};
        return true;
      }
      if (failed) return false;
      search = cut;
    }
  }

  // The rest of the text from `start`, which fits whole: counted once more
  // on its own, its context line included. False, with `*fits` false, when
  // the context line makes it one page too long.
  bool LastPart(size_t start, const Limit& limit, SplitPart* part, bool* fits, std::string* error) {
    std::string context = ContextLine(text_, headings_, parents_, start);
    if (context.empty()) {
      *fits = true;
      *part = SplitPart{start, text_.size(), context, PagesBefore(limit, text_.size() + 1)};
      return true;
    }
    int most;
    bool failed;
    *fits = FitsAlone(pages_, context + text_.substr(start), options_.max_pages, &most, error, &failed);
    if (failed) *fits = true;  // not laid out at all: a failure, not a part too long
    if (failed || !*fits) return false;
    *part = SplitPart{start, text_.size(), context, most};
    return true;
  }

 private:
  // For a line longer than a part: the start of the last page before
  // `search` that lies after `start`; npos when there is none.
  static size_t PageStartBefore(const Limit& limit, size_t start, size_t search) {
    auto it = std::lower_bound(limit.page_starts.begin(), limit.page_starts.end(), static_cast<int32_t>(search));
    if (it == limit.page_starts.begin() || static_cast<size_t>(*(it - 1)) <= start) return std::string::npos;
    return static_cast<size_t>(*(it - 1));
  }

  const std::string& text_;
  const SplitOptions& options_;
  ReaderPages* pages_;
  const std::vector<Heading>& headings_;
  const std::vector<size_t> parents_;
};

ReaderSetup SetupOf(const SplitOptions& options) {
  ReaderSetup setup;
  setup.text_fonts = options.fonts;
  setup.title_height = options.title_height;
  setup.status_height = options.status_height;
  setup.no_frame = options.no_frame;
  return setup;
}

}  // namespace

bool SplitText(const std::string& text, const SplitOptions& options, std::vector<SplitPart>* parts,
               std::string* error) {
  return SplitText(text, {}, options, parts, error);
}

bool SplitText(const std::string& text, const std::vector<Heading>& book_headings, const SplitOptions& options,
               std::vector<SplitPart>* parts, std::string* error) {
  parts->clear();
  if (options.fonts.empty()) {
    *error = "no font to lay the text out in";
    return false;
  }
  if (text.size() > 0x7FFFFFF0u) {
    *error = "the text is larger than the reader's 32-bit positions";
    return false;
  }
  ReaderPages pages;
  if (!pages.Start(SetupOf(options), error)) return false;
  if (!pages.Write("WHOLE.TXT", text, error)) return false;
  const std::vector<Heading> found = book_headings.empty() ? FindHeadings(text, options.code_page)
                                                           : std::vector<Heading>();
  Splitter splitter(text, book_headings.empty() ? found : book_headings, options, &pages);
  size_t start = 0;
  size_t first_font = 0;
  while (start < text.size()) {
    if (!pages.Open("WHOLE.TXT", error)) return false;
    Limit limit = FindLimit(&pages, start, text.size(), options.max_pages, &first_font);
    SplitPart part;
    if (limit.ends) {
      bool fits = false;
      if (splitter.LastPart(start, limit, &part, &fits, error)) {
        parts->push_back(part);
        break;
      }
      if (fits) return false;  // the part could not be laid out
      if (options.max_pages < 2) {
        *error = "the last part's heading line does not fit one page";
        return false;
      }
      // The rest fills the table and its context line takes a page more:
      // cut it as a part that does not fit.
      if (!pages.Open("WHOLE.TXT", error)) return false;
      limit = FindLimit(&pages, start, text.size(), options.max_pages - 1, &first_font);
    }
    if (!splitter.NextPart(start, limit, &part, error)) return false;
    parts->push_back(part);
    // The next part begins after the empty lines at the cut.
    start = SkipBlankLines(text, part.end);
  }
  return true;
}

int CountPages(const std::string& text, const std::string& font_path, const SplitOptions& options, int limit,
               std::string* error) {
  SplitOptions one = options;
  one.fonts = {font_path};
  ReaderPages pages;
  if (!pages.Start(SetupOf(one), error)) return -1;
  if (!pages.Open("COUNT.TXT", text, error)) return -1;
  std::vector<int32_t> starts;
  bool ends = pages.Scan(0, 0, limit, &starts);
  return ends ? static_cast<int>(starts.size()) : limit + 1;
}

std::vector<std::string> PartNames(const std::string& output, size_t count) {
  size_t slash = output.find_last_of('/');
  size_t dot = output.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = output.size();
  std::string stem = output.substr(0, dot), ext = output.substr(dot);
  size_t width = std::to_string(count).size();
  std::vector<std::string> names;
  for (size_t i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    if (count >= 10) n.insert(0, width - n.size(), '0');
    names.push_back(stem + n + ext);
  }
  return names;
}

}  // namespace kwtools
