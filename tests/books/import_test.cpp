// Books made into DOS texts: EPUB, HTML, texts in each encoding, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/book_import.h"
#include "books/book_fixtures.h"
#include "books/epub.h"
#include "books/html_prep.h"
#include "books/sniff.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace kw::testing {
namespace {

using kwimport::BookFormat;
using kwimport::ImportBook;
using kwimport::ImportedBook;
using kwimport::ImportFault;
using kwimport::ImportOptions;

// Title and author are compared as UTF-8 (C3 A9 for é), while the text is compared in its final
// form, DOS code page bytes with CRLF line ends. The same constant checks the output of the kwtext
// program further down, so a change to the fixture book has to keep both in step.
TEST(ImportEpub, SpineDocumentsInOrderUnderTitleAndAuthor) {
  ImportedBook b = ImportBook(MakeBookEpub(), "book.epub", ImportOptions{});
  ASSERT_EQ(b.fault, ImportFault::None) << b.error;
  EXPECT_EQ(b.format, BookFormat::Epub);
  EXPECT_EQ(b.title, "Caf\xC3\xA9 Stories");
  EXPECT_EQ(b.author, "Zo\xC3\xAB \xC3\x89mile");
  EXPECT_EQ(b.text, kBookDosText);
}

TEST(ImportEpub, CodePageOfTheFonts) {
  // With Latin1 chosen, é becomes the single byte E9. The 16 bytes compared are the 12 of the
  // title line and the two CRLF pairs after it.
  ImportOptions o;
  o.code_page = kwtools::CodePage::Latin1;
  ImportedBook b = ImportBook(MakeBookEpub(), "book.epub", o);
  ASSERT_EQ(b.fault, ImportFault::None) << b.error;
  EXPECT_EQ(b.text.substr(0, 16), "Caf\xE9 Stories\r\n\r\n");
}

TEST(ImportHtml, PageParagraphsUnderItsTitle) {
  const std::string page = kHtmlPage;
  ImportedBook b = ImportBook(page, "page.html", ImportOptions{});
  ASSERT_EQ(b.fault, ImportFault::None) << b.error;
  EXPECT_EQ(b.format, BookFormat::Html);
  EXPECT_EQ(b.title, "A Page");
  // The whole text is compared, so the blank line after each paragraph and the trailing space of
  // the second one count. The literal is split after \x82 because a hex escape takes in all hex
  // digits that follow, and the e would become part of it.
  EXPECT_EQ(b.text,
            "A Page\r\n\r\n"
            "A. Writer \r\n\r\n"
            "Caf\x82 & cr\x8Ame br\x96l\x82" "e \"quoted\".\r\n\r\n"
            "text in a div\r\n\r\n"
            "Quoted lines\r\n\r\n"
            "a b\r\n\r\n"
            "line 1\r\n\r\n"
            "line  2\r\n\r\n");
}

// One sentence written in each encoding gives the same DOS text.
struct EncodingCase {
  // Serves as the test name suffix too, so it must be unique in the suite and made of letters,
  // digits and underscores.
  const char* name;
  // A std::string and not a C string, because the UTF-16 cases hold zero bytes.
  std::string bytes;
  const char* read_as;
};
// GoogleTest finds this by argument-dependent lookup and shows the case by name; without it a
// failure would dump the raw bytes of the struct.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// For example \x02\x1C stands for U+201C and comes out as 1C 20 in little-endian order, 20 1C in
// big-endian. A marker must have a byte after it, and the bytes 1 and 2 cannot stand for
// themselves.
std::string Utf16(const std::string& ascii_with_marks, bool big_endian) {
  // The test sentence in UTF-16 with its byte-order mark: characters above
  // 127 are given as \x01 followed by the low byte of the code (all in U+00xx
  // or U+20xx with \x02).
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (size_t i = 0; i < ascii_with_marks.size(); ++i) {
    unsigned hi = 0, lo = static_cast<unsigned char>(ascii_with_marks[i]);
    if (lo == 1 || lo == 2) {
      hi = lo == 1 ? 0x00 : 0x20;
      // Moving i on here uses up the marked byte, so that the loop does not write it a second time
      // as a character of its own. The cast keeps E9 as 233 where plain char is signed.
      lo = static_cast<unsigned char>(ascii_with_marks[++i]);
    }
    // The braces build a string of exactly two chars, so the zero high byte of an ASCII letter is
    // kept.
    out += big_endian ? std::string{static_cast<char>(hi), static_cast<char>(lo)}
                      : std::string{static_cast<char>(lo), static_cast<char>(hi)};
  }
  return out;
}

class ImportTextEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ImportTextEncoding, RecognisedAndConverted) {
  const EncodingCase& c = GetParam();
  ImportedBook b = ImportBook(c.bytes, "text.txt", ImportOptions{});
  ASSERT_EQ(b.fault, ImportFault::None) << b.error;
  EXPECT_EQ(b.format, BookFormat::Text);
  EXPECT_EQ(b.encoding, c.read_as);
  // One expected text serves every case: curly quotes become straight ones, ï, ä and ö become 8B,
  // 84 and 94, and a bare LF becomes CRLF.
  EXPECT_EQ(b.text, "\"Caf\x82\" isn't na\x8Bve.\r\nA\x84" "b\x94.\r\n");
}

// The Latin1 case has no byte from 80 to 9F, so nothing in it tells it from Windows-1252, and that
// is the name expected. The DOS case ends in the end-of-file byte 1A, which must not reach the
// text. The UTF-16 cases differ in byte order but share one encoding name.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ImportTextEncoding,
    ::testing::Values(
        EncodingCase{"Utf8", "\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D isn\xE2\x80\x99t na\xC3\xAFve.\nA\xC3\xA4" "b\xC3\xB6.\n", "UTF-8"},
        EncodingCase{"Utf8WithBom", "\xEF\xBB\xBF\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D isn\xE2\x80\x99t na\xC3\xAFve.\r\nA\xC3\xA4" "b\xC3\xB6.\r\n", "UTF-8"},
        EncodingCase{"Utf16Le", Utf16("\x02\x1C" "Caf\x01\xE9\x02\x1D isn\x02\x19t na\x01\xEFve.\nA\x01\xE4" "b\x01\xF6.\n", false), "UTF-16"},
        EncodingCase{"Utf16Be", Utf16("\x02\x1C" "Caf\x01\xE9\x02\x1D isn\x02\x19t na\x01\xEFve.\nA\x01\xE4" "b\x01\xF6.\n", true), "UTF-16"},
        EncodingCase{"Windows1252", "\x93" "Caf\xE9\x94 isn\x92t na\xEFve.\r\nA\xE4" "b\xF6.\r\n", "Windows-1252"},
        EncodingCase{"Latin1", "\"Caf\xE9\" isn't na\xEFve.\nA\xE4" "b\xF6.\n", "Windows-1252"},
        EncodingCase{"DosCp437", "\"Caf\x82\" isn't na\x8Bve.\r\nA\x84" "b\x94.\r\n\x1A", "CP437 (DOS)"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Frames and rules drawn with the DOS code page's box characters are read
// as the DOS text they are, not as Windows-1252 capitals.
TEST(ImportText, DosBoxDrawingStaysAsItIs) {
  // The lines end in CRLF already, so input and output can be compared byte for byte.
  const std::string dos = "\xDA\xC4\xC4\xC4\xC4\xBF\r\n\xB3 Caf\x82 \xB3\r\n\xC0\xC4\xC4\xC4\xC4\xD9\r\n";
  ImportedBook b = ImportBook(dos, "box.txt", ImportOptions{});
  ASSERT_EQ(b.fault, ImportFault::None) << b.error;
  EXPECT_EQ(b.encoding, "CP437 (DOS)");
  EXPECT_EQ(b.text, dos);
}

TEST(ImportText, LicenceHeaderAndFooterLeftOutOnlyWhenAsked) {
  const std::string text =
      "The Project Gutenberg eBook of Tales\n\nTitle: Tales of Caf\xC3\xA9s\n\nAuthor: Some One\n\n"
      "*** START OF THE PROJECT GUTENBERG EBOOK TALES ***\n\n\nOnce upon a time.\n\nThe end.\n\n"
      "*** END OF THE PROJECT GUTENBERG EBOOK TALES ***\n\nLicence text.\n";
  ImportedBook kept = ImportBook(text, "tales.txt", ImportOptions{});
  ASSERT_EQ(kept.fault, ImportFault::None) << kept.error;
  // The default keeps the footer; title and author are still picked up from the header lines.
  EXPECT_NE(kept.text.find("Licence text."), std::string::npos);
  EXPECT_EQ(kept.title, "Tales of Caf\xC3\xA9s");
  EXPECT_EQ(kept.author, "Some One");
  ImportOptions strip;
  strip.strip_licence = true;
  ImportedBook stripped = ImportBook(text, "tales.txt", strip);
  ASSERT_EQ(stripped.fault, ImportFault::None) << stripped.error;
  // The marker lines go as well, and so do the blank lines between the start marker and the first
  // sentence.
  EXPECT_EQ(stripped.text, "Once upon a time.\r\n\r\nThe end.\r\n\r\n");
  EXPECT_TRUE(stripped.licence_stripped);
}

struct RefusalCase {
  const char* name;
  std::string bytes;
  ImportFault fault;
  // Matched as the start of the error, so a row may stop before details such as the parser's own
  // words; an empty message matches any error.
  const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A file of records: numbers in binary among their names.
std::string Binary() {
  std::string b;
  // The explicit length 4 keeps the zero bytes; without it the literal would end at its first
  // byte. A record is 9 bytes long, which makes 1800 in all.
  for (int i = 0; i < 200; ++i) b += std::string("name") + static_cast<char>(i) + std::string("\0\0\x01\0", 4);
  return b;
}

std::vector<RefusalCase> Refusals() {
  // An intact book whose encryption list names a font and no chapter. It must import, unlike the
  // EncryptionXml row, where a chapter is reported as encrypted.
  std::vector<ZipEntry> fonts_only = BookEntries();
  fonts_only.push_back({"META-INF/encryption.xml",
                        "<encryption><EncryptedData><EncryptionMethod "
                        "Algorithm=\"http://www.idpf.org/2008/embedding\"/><CipherData>"
                        "<CipherReference URI=\"OEBPS/font.otf\"/></CipherData></EncryptedData></encryption>"});
  // The name picks the damaged book from the fixtures and labels the row, so the two must be
  // spelled alike.
  auto broken = [](const char* name) { return BrokenEpubNamed(name); };
  return {
      {"TruncatedEpub", broken("TruncatedEpub"), ImportFault::Damaged, "damaged EPUB: not a readable zip"},
      {"BadChecksum", broken("BadChecksum"), ImportFault::Damaged,
       "damaged EPUB: OEBPS/text/ch1.xhtml cannot be unpacked"},
      {"EncryptedEntry", broken("EncryptedEntry"), ImportFault::Encrypted,
       "encrypted EPUB (DRM): OEBPS/text/ch1.xhtml"},
      {"EncryptionXml", broken("EncryptionXml"), ImportFault::Encrypted,
       "encrypted EPUB (DRM): OEBPS/text/ch1.xhtml"},
      {"MissingChapter", broken("MissingChapter"), ImportFault::Damaged,
       "damaged EPUB: OEBPS/text/ch1.xhtml is missing"},
      {"MissingPackage", broken("MissingPackage"), ImportFault::Damaged,
       "damaged EPUB: the package OEBPS/content.opf cannot be read"},
      {"BrokenPackage", broken("BrokenPackage"), ImportFault::Damaged, "damaged EPUB: OEBPS/content.opf:"},
      {"ZipWithoutContainer", broken("ZipWithoutContainer"), ImportFault::UnknownFormat,
       "unknown format (a zip archive without META-INF/container.xml"},
      {"Pdf", "%PDF-1.4\n...", ImportFault::UnknownFormat, "unknown format (a PDF document)"},
      {"Binary", Binary(), ImportFault::UnknownFormat, "unknown format (a binary file)"},
      {"Empty", "", ImportFault::Empty, "holds no text"},
      {"OnlyBlanks", " \r\n\t\r\n", ImportFault::Empty, "holds no text"},
      {"FontObfuscationIsNoDrm", MakeZip(fonts_only), ImportFault::None, ""},
  };
}

class ImportRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ImportRefusal, OneLineSayingWhy) {
  const RefusalCase& c = GetParam();
  // Every input goes in as in.epub, even the PDF and the binary file, so the verdict has to come
  // from the bytes and not from the extension.
  ImportedBook b = ImportBook(c.bytes, "in.epub", ImportOptions{});
  EXPECT_EQ(b.fault, c.fault) << b.error;
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test.
  EXPECT_EQ(b.error.rfind(c.message, 0), 0u) << b.error;
  EXPECT_EQ(b.error.find('\n'), std::string::npos);
  // A refused book must hand over no partial text; the font row is a success and has text.
  if (c.fault != ImportFault::None) {
    EXPECT_EQ(b.text, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ImportRefusal, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ImportHtml, DeeplyNestedPageIsRefusedNotCrashed) {
  std::string page = "<html><body>";
  // The tags are left open, so the depth grows to 200000, enough to exhaust the stack of a parser
  // that recurses without a limit.
  for (int i = 0; i < 200000; ++i) page += "<div>";
  page += "deep</body></html>";
  ImportedBook b = ImportBook(page, "deep.html", ImportOptions{});
  EXPECT_EQ(b.fault, ImportFault::Damaged);
  EXPECT_NE(b.error.find("nested more than"), std::string::npos) << b.error;
}

// An HTML parser ignores the slash in these tags and would read the rest of the page as title or
// script text, hence the explicit end tags. The br element has no content and stays as it is.
TEST(ImportXhtml, SelfClosedRawTextTagsDoNotSwallowThePage) {
  EXPECT_EQ(kwimport::XhtmlForHtmlParser("<head><title/><script src=\"a/b.js\"/></head><br/><p>x</p>"),
            "<head><title></title><script src=\"a/b.js\"></script></head><br/><p>x</p>");
}

}  // namespace
}  // namespace kw::testing

namespace kw::testing {
namespace {

// kwtext reads every book the import reads: an EPUB written as the DOS
// text, a damaged one refused with its reason and nothing written.
TEST(KwTextBooks, EpubAndHtmlInputs) {
  TempDir dir;
  WriteBytes(dir / "book.epub", MakeBookEpub());
  RunResult r = RunProgram(KWTEXT_BINARY, {"-q", dir / "book.epub", dir / "BOOK.TXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "BOOK.TXT"), kBookDosText);
  WriteBytes(dir / "page.html", "<html><head><title>T</title></head><body><p>One</p><p>Two</p></body></html>");
  r = RunProgram(KWTEXT_BINARY, {"-q", dir / "page.html", dir / "PAGE.TXT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "PAGE.TXT"), "T \r\n\r\nOne\r\n\r\nTwo\r\n\r\n");
  std::string epub = MakeBookEpub();
  // A zip keeps its directory at the end, so the first half of the file has none.
  WriteBytes(dir / "bad.epub", epub.substr(0, epub.size() / 2));
  r = RunProgram(KWTEXT_BINARY, {"-q", dir / "bad.epub", dir / "BAD.TXT"});
  EXPECT_EQ(r.status, 1);
  // Standard error is compared whole: program name, input path and reason on one line, with
  // nothing else printed.
  EXPECT_EQ(r.err, "kwtext: " + dir / "bad.epub" + ": damaged EPUB: not a readable zip archive\n");
  // Not even an empty output file may be left behind.
  EXPECT_FALSE(FileExists(dir / "BAD.TXT"));
}

}  // namespace
}  // namespace kw::testing
