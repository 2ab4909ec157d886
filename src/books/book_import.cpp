/*
 * Turns the bytes of a book into a DOS text in two steps. StartImport sniffs the format and either
 * finishes at once, for a plain text or a refusal, or says which reader the caller has to run;
 * that reader's result then goes to FinishHtmlImport or FinishEpubImport. Both routes pass through
 * Convert, which fills the text or sets the fault, and end in Checked, which refuses a book of
 * blanks. A licence frame is looked for in plain texts, after the conversion; headings are
 * followed through the conversion for composed books.
 */
#include "books/book_import.h"

#include <algorithm>

#include "books/html_prep.h"
#include "books/licence.h"
#include "books/sniff.h"

namespace kwimport {

namespace {

ImportedBook Refused(ImportFault fault, std::string error) {
  ImportedBook b;
  b.fault = fault;
  b.error = std::move(error);
  return b;
}

kwtools::ConvertOptions ConversionOf(const ImportOptions& options) {
  kwtools::ConvertOptions c;
  c.code_page = options.code_page;
  c.choose_from = options.code_pages;
  c.wrap = options.wrap;
  c.romanize = options.romanize;
  return c;
}

// Converts `input` as `c` says into book->text.
bool Convert(std::string_view input, const kwtools::ConvertOptions& c, ImportedBook* book) {
  book->conversion = kwtools::ConvertToDos(input, c);
  if (!book->conversion.ok) {
    book->fault = ImportFault::BadText;
    book->error = book->conversion.error;
    return false;
  }
  // The text is moved, not copied, so a long book is held once; the clear gives the moved-from
  // string a known, empty value.
  book->text = std::move(book->conversion.text);
  book->conversion.text.clear();
  return true;
}

// The DOS bytes of a licence header's value as UTF-8, for the book's title.
std::string HeaderValueUtf8(const std::string& value, kwtools::CodePage cp) {
  std::string out;
  // Bytes below 0x80 stand for themselves, the rest go through the code page, and a code that maps
  // to 0 is dropped. U+00E9, for example, becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  for (unsigned char c : value) {
    char32_t u = c < 0x80 ? c : kwtools::CodeToUnicode(cp, c, false);
    if (u == 0) continue;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

ImportedBook ImportText(std::string_view bytes, const TextEncoding& encoding, const ImportOptions& options) {
  ImportedBook book;
  book.format = BookFormat::Text;
  kwtools::ConvertOptions c = ConversionOf(options);
  c.from = encoding.from;
  c.charset = encoding.charset;
  c.replace_invalid = true;
  c.consumed = options.consumed;
  book.encoding = encoding.name;
  if (!Convert(bytes, c, &book)) return book;
  if (book.encoding.empty()) book.encoding = book.conversion.encoding;
  // The frame's offsets count bytes of the DOS text, so the search has to follow the conversion.
  LicenceFrame frame = FindLicenceFrame(book.text);
  if (frame.found) {
    // With choose_from the conversion may settle on another code page than options.code_page, so
    // the header is decoded with the one it reports.
    book.title = HeaderValueUtf8(frame.title, book.conversion.code_page);
    book.author = HeaderValueUtf8(frame.author, book.conversion.code_page);
    if (options.strip_licence) {
      book.text = book.text.substr(frame.body_begin, frame.body_end - frame.body_begin);
      book.licence_stripped = true;
    }
  }
  return book;
}

ImportedBook ComposedBook(BookFormat format, std::string title, std::string author,
                          const std::vector<Paragraph>& paragraphs, const ImportOptions& options) {
  ImportedBook book;
  book.format = format;
  book.encoding = "UTF-8";
  std::vector<HeadingMark> marks;
  // Has to run before title and author are moved into the book below.
  std::string text = ComposeText(title, author, paragraphs, &marks);
  book.title = std::move(title);
  book.author = std::move(author);
  kwtools::ConvertOptions c = ConversionOf(options);
  c.marks.reserve(marks.size());
  // The offsets go in as positions in the UTF-8 text and come back in conversion.marks as
  // positions in the DOS text; the shared index pairs them with their levels below.
  for (const HeadingMark& m : marks) c.marks.push_back(m.offset);
  if (!Convert(text, c, &book)) return book;
  // The headings' lines in the DOS text: each up to its first line end.
  const std::vector<size_t>& at = book.conversion.marks;
  for (size_t i = 0; i < marks.size() && i < at.size(); ++i) {
    size_t end = book.text.find('\r', at[i]);
    if (end == std::string::npos) end = book.text.size();
    // A heading with nothing before its line end is left out. A mark at 120 with the next '\r' at
    // 131 gives {120, 131, level}.
    if (end > at[i]) book.headings.push_back({at[i], end, marks[i].level});
  }
  book.conversion.marks.clear();
  return book;
}

// A book that holds nothing but blanks is refused.
ImportedBook Checked(ImportedBook book) {
  bool blank = true;
  for (char c : book.text) blank = blank && (c == ' ' || c == '\r' || c == '\n' || c == '\t');
  // A book already refused passes through with its own fault. An empty text counts as blank, since
  // the loop above does not run.
  if (book.fault == ImportFault::None && blank) return Refused(ImportFault::Empty, "holds no text");
  return book;
}

}  // namespace

std::string ComposeText(const std::string& title, const std::string& author,
                        const std::vector<Paragraph>& paragraphs, std::vector<HeadingMark>* headings) {
  // Room for the three bytes that add() can put after a paragraph; the 8 covers the six that title
  // and author may need.
  size_t size = title.size() + author.size() + 8;
  for (const Paragraph& p : paragraphs) size += p.text.size() + 3;
  std::string text;
  text.reserve(size);
  auto add = [&](const std::string& p, bool blank_after) {
    text += p;
    if (blank_after) text += ' ';
    text += "\n\n";
  };
  // The blank that closes the title block goes on its last line: title T and author A give "T\n\nA
  // \n\n", a title alone "T \n\n".
  if (!title.empty()) add(title, author.empty());
  if (!author.empty()) add(author, true);
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    bool heading = paragraphs[i].level > 0;
    bool next_heading = i + 1 < paragraphs.size() && paragraphs[i + 1].level > 0;
    // Taken before add(), while the text's size is still the offset at which the heading's line
    // will start.
    if (heading && headings) headings->push_back({text.size(), std::min(paragraphs[i].level, 6)});
    add(paragraphs[i].text, heading || next_heading);
  }
  return text;
}

std::string ImportNotes(const ImportedBook& book) {
  const kwtools::ConvertResult& r = book.conversion;
  std::string notes;
  if (r.replaced) {
    notes += "; " + std::to_string(r.replaced) + (r.replaced == 1 ? " invalid byte" : " invalid bytes") +
             " of " + (book.encoding.empty() ? r.encoding : book.encoding) + " written as '?' (at byte offset";
    notes += r.replaced_at.size() > 1 ? "s " : " ";
    for (size_t i = 0; i < r.replaced_at.size(); ++i) notes += (i ? ", " : "") + std::to_string(r.replaced_at[i]);
    // The list of offsets may be shorter than the count: 3 replaced bytes with 17 and 4096 listed
    // end as "17, 4096, ...)".
    if (r.replaced > r.replaced_at.size()) notes += ", ...";
    notes += ")";
  }
  if (r.long_words) {
    notes += "; " + std::to_string(r.long_words) +
             (r.long_words == 1 ? " word longer than a line left whole" : " words longer than a line left whole");
  }
  return notes;
}

ImportStart StartImport(std::string_view bytes, std::string_view file_name, const ImportOptions& options) {
  ImportStart start;
  SniffOptions sniff;
  sniff.dos_code_page = options.code_page;
  sniff.from = options.from;
  sniff.charset = options.charset;
  Sniffed sniffed = SniffBook(bytes, file_name, sniff);
  switch (sniffed.format) {
    case SniffedFormat::Unknown:
      start.book = Refused(ImportFault::UnknownFormat, "unknown format (" + sniffed.what + ")");
      return start;
    case SniffedFormat::Html: {
      std::string error;
      bool bad_text = false;
      if (!PrepareHtmlIn(bytes, sniffed.charset, false, &start.html, &error, &bad_text)) {
        start.book = bad_text ? Refused(ImportFault::BadText, error)
                              : Refused(ImportFault::Damaged, "unreadable HTML: " + error);
        // Drops whatever was prepared; needs is still Nothing, so the caller finds the refusal in
        // start.book.
        start.html.clear();
        return start;
      }
      start.needs = ImportNeeds::HtmlReader;
      return start;
    }
    case SniffedFormat::Zip:
      start.needs = ImportNeeds::EpubReader;
      return start;
    case SniffedFormat::Text:
      break;
  }
  start.book = Checked(ImportText(bytes, sniffed.encoding, options));
  return start;
}

ImportedBook FinishHtmlImport(const HtmlText* page, const std::string& error, const ImportOptions& options) {
  if (!page) return Refused(ImportFault::Damaged, "unreadable HTML: " + error);
  // A page that starts with its own title shows it once.
  std::string title = page->title;
  // Emptied for composing alone; the comparison is exact, so a first paragraph that differs by one
  // character leaves both in the text.
  if (!page->paragraphs.empty() && page->paragraphs.front().text == title) title.clear();
  ImportedBook book = ComposedBook(BookFormat::Html, title, page->author, page->paragraphs, options);
  // Gives the book its title again when it was held back from the text above.
  if (book.title.empty()) book.title = page->title;
  return Checked(std::move(book));
}

ImportedBook FinishEpubImport(const EpubBook* epub, EpubFault fault, const std::string& error,
                              const ImportOptions& options) {
  if (!epub) {
    // Faults other than NotEpub and Encrypted are reported as Damaged.
    ImportFault f = fault == EpubFault::NotEpub     ? ImportFault::UnknownFormat
                    : fault == EpubFault::Encrypted ? ImportFault::Encrypted
                                                    : ImportFault::Damaged;
    return Refused(f, fault == EpubFault::NotEpub ? "unknown format (" + error + ")" : error);
  }
  return Checked(ComposedBook(BookFormat::Epub, epub->title, epub->author, epub->paragraphs, options));
}

}  // namespace kwimport
