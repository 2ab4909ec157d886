#include "books/book_import.h"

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
  book->text = std::move(book->conversion.text);
  book->conversion.text.clear();
  return true;
}

// The DOS bytes of a licence header's value as UTF-8, for the book's title.
std::string HeaderValueUtf8(const std::string& value, kwtools::CodePage cp) {
  std::string out;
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

ImportedBook ImportText(std::string_view bytes, const ImportOptions& options) {
  ImportedBook book;
  book.format = BookFormat::Text;
  kwtools::ConvertOptions c = ConversionOf(options);
  if (options.from) {
    c.from = *options.from;
    c.charset = options.charset;
  } else {
    TextEncoding e = RecogniseEncoding(bytes, options.code_page);
    c.from = e.from;
    c.charset = e.charset;
    book.encoding = e.name;
  }
  if (!Convert(bytes, c, &book)) return book;
  if (book.encoding.empty()) book.encoding = book.conversion.encoding;
  LicenceFrame frame = FindLicenceFrame(book.text);
  if (frame.found) {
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
  std::string text = ComposeText(title, author, paragraphs);
  book.title = std::move(title);
  book.author = std::move(author);
  Convert(text, ConversionOf(options), &book);
  return book;
}

// A book that holds nothing but blanks is refused.
ImportedBook Checked(ImportedBook book) {
  bool blank = true;
  for (char c : book.text) blank = blank && (c == ' ' || c == '\r' || c == '\n' || c == '\t');
  if (book.fault == ImportFault::None && blank) return Refused(ImportFault::Empty, "holds no text");
  return book;
}

}  // namespace

std::string ComposeText(const std::string& title, const std::string& author,
                        const std::vector<Paragraph>& paragraphs) {
  std::string text;
  auto add = [&](const std::string& p, bool blank_after) {
    text += p;
    if (blank_after) text += ' ';
    text += "\n\n";
  };
  if (!title.empty()) add(title, author.empty());
  if (!author.empty()) add(author, true);
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    bool next_heading = i + 1 < paragraphs.size() && paragraphs[i + 1].level > 0;
    add(paragraphs[i].text, paragraphs[i].level > 0 || next_heading);
  }
  return text;
}

ImportStart StartImport(std::string_view bytes, std::string_view file_name, const ImportOptions& options) {
  ImportStart start;
  std::string what;
  switch (SniffFormat(bytes, file_name, &what)) {
    case SniffedFormat::Unknown:
      // UTF-16 without its mark, read in the encoding the caller names.
      if (options.from && (*options.from == kwtools::InputEncoding::Utf16 ||
                           *options.from == kwtools::InputEncoding::Charset) &&
          LooksLikeUtf16(bytes)) {
        start.book = Checked(ImportText(bytes, options));
      } else {
        start.book = Refused(ImportFault::UnknownFormat, "unknown format (" + what + ")");
      }
      return start;
    case SniffedFormat::Html: {
      std::string error;
      bool bad_text = false;
      if (!PrepareHtml(bytes, false, &start.html, &error, &bad_text)) {
        start.book = bad_text ? Refused(ImportFault::BadText, error)
                              : Refused(ImportFault::Damaged, "unreadable HTML: " + error);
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
  start.book = Checked(ImportText(bytes, options));
  return start;
}

ImportedBook FinishHtmlImport(const HtmlText* page, const std::string& error, const ImportOptions& options) {
  if (!page) return Refused(ImportFault::Damaged, "unreadable HTML: " + error);
  // A page that starts with its own title shows it once.
  std::string title = page->title;
  if (!page->paragraphs.empty() && page->paragraphs.front().text == title) title.clear();
  ImportedBook book = ComposedBook(BookFormat::Html, title, page->author, page->paragraphs, options);
  if (book.title.empty()) book.title = page->title;
  return Checked(std::move(book));
}

ImportedBook FinishEpubImport(const EpubBook* epub, EpubFault fault, const std::string& error,
                              const ImportOptions& options) {
  if (!epub) {
    ImportFault f = fault == EpubFault::NotEpub     ? ImportFault::UnknownFormat
                    : fault == EpubFault::Encrypted ? ImportFault::Encrypted
                                                    : ImportFault::Damaged;
    return Refused(f, fault == EpubFault::NotEpub ? "unknown format (" + error + ")" : error);
  }
  return Checked(ComposedBook(BookFormat::Epub, epub->title, epub->author, epub->paragraphs, options));
}

}  // namespace kwimport
