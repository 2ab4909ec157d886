// How the import reads a plain text: the encodings people have, recognised
// from the bytes alone; damaged UTF-8; UTF-16 without its mark; stray
// control bytes; an encoding the user names.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "books/book_import.h"
#include "books/sniff.h"
#include "convert/convert.h"

namespace {

using namespace kwimport;
using kwtools::CodePage;

// `utf8` in `charset` (iconv), or empty when a character does not fit it.
std::string Encode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* o = out.data();
  size_t in_left = utf8.size(), out_left = out.size();
  size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

// `utf8` with the typographic quotes and dashes that not every charset has
// made hyphens.
std::string Plain(std::string utf8) {
  for (const char* sign : {"\xE2\x80\x94", "\xE2\x80\x93", "\xC2\xAB", "\xC2\xBB", "\xE2\x80\x9C",
                           "\xE2\x80\x9D", "\xE2\x80\x9E"}) {
    for (size_t at; (at = utf8.find(sign)) != std::string::npos;) utf8.replace(at, std::strlen(sign), "-");
  }
  return utf8;
}

std::string WorldText(const char* name) {
  std::ifstream f(std::string(KW_SOURCE_DIR) + "/data/world/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Short passages written for this test, in the languages whose encodings
// are weighed; the Russian, Czech and Greek texts of data/world besides.
struct Passage {
  const char* language;
  std::string utf8;
  CodePage code_page;  // of the library: one that holds the letters
  std::vector<const char*> charsets;
};

std::vector<Passage> Passages() {
  return {
      {"French",
       "L'\xC3\xA9t\xC3\xA9 dernier, nous sommes all\xC3\xA9s \xC3\xA0 la mer avec nos grands-parents. "
       "Le soir, on mangeait des cr\xC3\xAApes pr\xC3\xA8s du phare, et ma tante racontait des "
       "histoires de p\xC3\xAA" "cheurs. Et \xC3\xA0 la fin du s\xC3\xA9jour, personne ne voulait rentrer \xC3\xA0 "
       "la ville : il fallait d\xC3\xA9j\xC3\xA0 penser \xC3\xA0 l'\xC3\xA9" "cole, aux le\xC3\xA7ons, au "
       "tr\xC3\xA8s long hiver.\n",
       CodePage::Cp850, {"WINDOWS-1252", "CP850", "CP437"}},
      {"German",
       "Als wir \xC3\xBC" "ber die Br\xC3\xBC" "cke gingen, fing es an zu regnen. Die Stra\xC3\x9F" "en waren "
       "voller Pf\xC3\xBCtzen, und meine Schuhe wurden nass. Trotzdem war es sch\xC3\xB6n, durch die alte "
       "Stadt zu laufen, vorbei an den B\xC3\xA4" "ckereien und den gr\xC3\xBCnen T\xC3\xBCren der "
       "H\xC3\xA4user, bis wir m\xC3\xBC" "de wurden.\n",
       CodePage::Cp850, {"WINDOWS-1252", "CP850", "CP437"}},
      {"Spanish",
       "El ni\xC3\xB1o mir\xC3\xB3 por la ventana y vio que la monta\xC3\xB1" "a estaba cubierta de nieve. "
       "\xC2\xBF" "Qui\xC3\xA9n hab\xC3\xAD" "a subido all\xC3\xAD antes del amanecer? Su abuela le "
       "cont\xC3\xB3 que, cuando era joven, caminaba durante horas sin descansar, y que el coraz\xC3\xB3n "
       "de la sierra guardaba canciones antiguas.\n",
       CodePage::Cp850, {"WINDOWS-1252", "CP850"}},
      {"Polish",
       "Zesz\xC5\x82" "ej zimy pojecha\xC5\x82" "em do babci, kt\xC3\xB3ra mieszka w ma\xC5\x82" "ej wsi nad "
       "rzek\xC4\x85. Ka\xC5\xBC" "dego ranka chodzili\xC5\x9Bmy razem po \xC5\x9Bwie\xC5\xBC" "e "
       "pieczywo, a wieczorem czyta\xC5\x82" "a mi ksi\xC4\x85\xC5\xBCki o dalekich krajach. "
       "\xC5\xBB" "a\xC5\x82uj\xC4\x99, \xC5\xBC" "e te dni min\xC4\x99\xC5\x82y tak szybko.\n",
       CodePage::Cp852, {"WINDOWS-1250", "ISO-8859-2", "CP852"}},
      {"Hungarian",
       "A ny\xC3\xA1ri sz\xC3\xBCnetben a nagysz\xC3\xBCleimn\xC3\xA9l laktunk, egy kis faluban a "
       "foly\xC3\xB3 mellett. Minden reggel friss keny\xC3\xA9rrel \xC3\xA9s tejjel kezd\xC5\x91" "d\xC3\xB6tt "
       "a nap, d\xC3\xA9lut\xC3\xA1n pedig a f\xC5\xB1" "ben feküdt\xC3\xBCnk \xC3\xA9s a felh\xC5\x91" "ket "
       "n\xC3\xA9zt\xC3\xBCk.\n",
       CodePage::Cp852, {"WINDOWS-1250", "ISO-8859-2", "CP852"}},
      {"Ukrainian",
       "\xD0\x9C\xD0\xB8 \xD0\xB9\xD1\x88\xD0\xBB\xD0\xB8 \xD0\xB4\xD0\xBE\xD0\xB4\xD0\xBE\xD0\xBC\xD1\x83 "
       "\xD1\x87\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB7 \xD0\xBF\xD0\xBE\xD0\xBB\xD0\xB5, \xD1\x96 \xD0\xB2\xD1\x96"
       "\xD1\x82\xD0\xB5\xD1\x80 \xD0\xBD\xD1\x96\xD1\x81 \xD0\xB7\xD0\xB0\xD0\xBF\xD0\xB0\xD1\x85 "
       "\xD1\x81\xD1\x96\xD0\xBD\xD0\xB0. \xD0\x91\xD0\xB0\xD0\xB1\xD1\x83\xD1\x81\xD1\x8F \xD1\x87\xD0\xB5"
       "\xD0\xBA\xD0\xB0\xD0\xBB\xD0\xB0 \xD0\xBD\xD0\xB0\xD1\x81 \xD0\xB1\xD1\x96\xD0\xBB\xD1\x8F "
       "\xD1\x85\xD0\xB2\xD1\x96\xD1\x80\xD1\x82\xD0\xBA\xD0\xB8 \xD0\xB9 \xD1\x81\xD0\xBC\xD1\x96\xD1\x8F"
       "\xD0\xBB\xD0\xB0\xD1\x81\xD1\x8F: \xC2\xAB\xD0\x94\xD0\xB5 \xD0\xB6 \xD0\xB2\xD0\xB8 \xD0\xB1\xD1\x83"
       "\xD0\xBB\xD0\xB8 \xD1\x82\xD0\xB0\xD0\xBA \xD0\xB4\xD0\xBE\xD0\xB2\xD0\xB3\xD0\xBE? \xD0\xAF \xD0\xB2"
       "\xD0\xB6\xD0\xB5 \xD1\x97\xD1\x97 \xD0\xB4\xD0\xB2\xD1\x96\xD1\x87\xD1\x96 \xD0\xB3\xD1\x80\xD1\x96"
       "\xD0\xBB\xD0\xB0.\xC2\xBB \xD0\x84\xD0\xB4\xD0\xB8\xD0\xBD\xD0\xB5, \xD1\x87\xD0\xBE\xD0\xB3\xD0\xBE "
       "\xD0\xBC\xD0\xB8 \xD1\x85\xD0\xBE\xD1\x82\xD1\x96\xD0\xBB\xD0\xB8, \xE2\x80\x94 \xD1\x86\xD0\xB5 "
       "\xD1\x87\xD0\xB0\xD1\x8E \xD0\xB7 \xD2\x91\xD0\xB0\xD0\xB2\xD0\xBE\xD0\xBD\xD1\x96\xD1\x94\xD1\x8E.\n",
       CodePage::Cp1125, {"WINDOWS-1251", "KOI8-U"}},
      {"Turkish",
       "D\xC3\xBCn ak\xC5\x9F" "am k\xC4\xB1y\xC4\xB1" "da y\xC3\xBCr\xC3\xBC" "d\xC3\xBCk ve "
       "denizin \xC3\xBCst\xC3\xBCnde ku\xC5\x9Flar\xC4\xB1n u\xC3\xA7u\xC5\x9Funu "
       "izledik. \xC3\x87ocuklar \xC4\x9F\xC3\xBCl\xC3\xBC\xC5\x9F\xC3\xBCyor, "
       "bal\xC4\xB1k\xC3\xA7\xC4\xB1lar a\xC4\x9Flar\xC4\xB1n\xC4\xB1 topluyordu. "
       "\xC4\xB0stanbul'un \xC4\xB1\xC5\x9F\xC4\xB1klar\xC4\xB1 yava\xC5\x9F yava\xC5\x9F "
       "yand\xC4\xB1.\n",
       CodePage::Cp857, {"WINDOWS-1254", "CP857"}},
      {"Russian", WorldText("RUSSIAN.TXT"), CodePage::Cp866,
       {"WINDOWS-1251", "KOI8-R", "ISO-8859-5", "CP866"}},
      {"Czech", WorldText("CZECH.TXT"), CodePage::Cp852, {"WINDOWS-1250", "ISO-8859-2", "CP852"}},
      {"Greek", WorldText("GREEK.TXT"), CodePage::Cp737, {"ISO-8859-7", "WINDOWS-1253", "CP737"}},
  };
}

// Each passage in each of its encodings comes out as the same DOS text as
// the passage in UTF-8: the encoding was read right (a reading that differs
// only where the text has no such letters would do as well).
TEST(ImportTextEncodings, EachPassageInEachEncodingReadsAsItsUtf8) {
  for (const Passage& p : Passages()) {
    ASSERT_FALSE(p.utf8.empty()) << p.language;
    ImportOptions options;
    options.code_page = p.code_page;
    ImportedBook want = ImportBook(p.utf8, "text.txt", options);
    ASSERT_EQ(want.fault, ImportFault::None) << p.language << ": " << want.error;
    EXPECT_EQ(want.encoding, "UTF-8");
    EXPECT_EQ(want.conversion.unmapped, 0u) << p.language;
    for (const char* charset : p.charsets) {
      std::string bytes = Encode(p.utf8, charset);
      if (bytes.empty()) {
        bytes = Encode(Plain(p.utf8), charset);
        want = ImportBook(Plain(p.utf8), "text.txt", options);
      }
      ASSERT_FALSE(bytes.empty()) << p.language << " in " << charset;
      ImportedBook got = ImportBook(bytes, "text.txt", options);
      ASSERT_EQ(got.fault, ImportFault::None) << p.language << " in " << charset << ": " << got.error;
      EXPECT_EQ(got.text, want.text) << p.language << " in " << charset << " read as " << got.encoding;
      want = ImportBook(p.utf8, "text.txt", options);
    }
  }
}

// The names the recogniser gives, where a text decides between encodings
// that share most of their letters.
TEST(ImportTextEncodings, NamesTheEncodingThatTheLettersShow) {
  struct Case {
    const char* passage;
    const char* charset;
    const char* name;
  } cases[] = {
      {"Polish", "WINDOWS-1250", "Windows-1250"}, {"Polish", "ISO-8859-2", "ISO-8859-2"},
      {"Russian", "WINDOWS-1251", "Windows-1251"}, {"Russian", "KOI8-R", "KOI8-R"},
      {"Russian", "ISO-8859-5", "ISO-8859-5"},     {"Ukrainian", "KOI8-U", "KOI8-U"},
      {"Greek", "ISO-8859-7", "ISO-8859-7"},       {"French", "WINDOWS-1252", "Windows-1252"},
      {"Czech", "CP852", "CP852 (DOS)"},            {"German", "CP850", "CP437 (DOS)"},
      {"Turkish", "WINDOWS-1254", "Windows-1254"}, {"Turkish", "CP857", "CP857 (DOS)"},
      {"Greek", "CP737", "CP737 (DOS)"},
  };
  auto passages = Passages();
  for (const Case& c : cases) {
    const Passage* p = nullptr;
    for (const Passage& q : passages) p = std::string(q.language) == c.passage ? &q : p;
    ASSERT_NE(p, nullptr);
    std::string bytes = Encode(Plain(p->utf8), c.charset);
    ASSERT_FALSE(bytes.empty()) << c.passage << " " << c.charset;
    // A German text in CP850 reads the same in CP437, the library's code page.
    EXPECT_EQ(RecogniseEncoding(bytes, CodePage::Cp437).name, c.name) << c.passage << " in " << c.charset;
  }
}

// UTF-8 with a few invalid bytes is read as UTF-8: each bad sequence written
// as '?', counted, and its offset named; a text with too many is another
// encoding's.
TEST(ImportTextEncodings, DamagedUtf8IsReadAsUtf8WithItsBadBytesNamed) {
  std::string text = WorldText("RUSSIAN.TXT");
  ASSERT_GT(text.size(), 1000u);
  // A lone continuation byte, a lead byte without its continuation, a
  // Latin-1 byte: between words, so no character is cut.
  std::vector<size_t> at;
  for (size_t want : {200u, 600u, 1200u}) {
    size_t blank = text.find(' ', want);
    ASSERT_NE(blank, std::string::npos);
    at.push_back(blank + 1);
  }
  std::string damaged = text;
  damaged.insert(at[2], "\xE9");
  damaged.insert(at[1], "\xD0");
  damaged.insert(at[0], "\x80");
  std::vector<size_t> offsets = {at[0], at[1] + 1, at[2] + 2};

  ImportOptions options;
  options.code_page = CodePage::Cp866;
  ImportedBook clean = ImportBook(text, "text.txt", options);
  ImportedBook b = ImportBook(damaged, "text.txt", options);
  ASSERT_EQ(b.fault, ImportFault::None) << b.error;
  EXPECT_EQ(b.encoding, "UTF-8");
  EXPECT_EQ(b.conversion.replaced, 3u);
  EXPECT_EQ(b.conversion.replaced_at, offsets);
  EXPECT_EQ(b.conversion.unmapped, 0u);
  EXPECT_EQ(b.text.size(), clean.text.size() + 3);
  size_t questions = 0;
  for (char c : b.text) questions += c == '?';
  EXPECT_EQ(questions, 3u + static_cast<size_t>(std::count(clean.text.begin(), clean.text.end(), '?')));
  std::string notes = ImportNotes(b);
  EXPECT_NE(notes.find("3 invalid bytes of UTF-8 written as '?' (at byte offsets " + std::to_string(offsets[0]) +
                       ", " + std::to_string(offsets[1]) + ", " + std::to_string(offsets[2]) + ")"),
            std::string::npos)
      << notes;

  // A sequence cut short counts once.
  ImportedBook cut = ImportBook("ab\xE2\x82 cd \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "t.txt", ImportOptions{});
  EXPECT_EQ(cut.encoding, "UTF-8");
  EXPECT_EQ(cut.text, "ab? cd \x82\x82\x82\x82\r\n");
  EXPECT_EQ(cut.conversion.replaced_at, std::vector<size_t>{2});
  // Mostly bad: not UTF-8.
  EXPECT_EQ(RecogniseEncoding("caf\xE9 cr\xE8me br\xFBl\xE9" "e \xC3\xA9", CodePage::Cp437).name, "Windows-1252");
}

// A page that declares no charset is read in the one its letters show.
TEST(ImportTextEncodings, PageWithoutDeclaredCharsetIsReadInTheOneItsLettersShow) {
  std::string russian = Plain(WorldText("RUSSIAN.TXT"));
  std::string page = "<html><head><title>T</title></head><body><p>" + russian + "</p></body></html>";
  ImportOptions options;
  options.code_page = CodePage::Cp866;
  ImportedBook want = ImportBook(page, "page.html", options);
  ASSERT_EQ(want.fault, ImportFault::None) << want.error;
  for (const char* charset : {"WINDOWS-1251", "KOI8-R"}) {
    ImportedBook got = ImportBook(Encode(page, charset), "page.html", options);
    ASSERT_EQ(got.fault, ImportFault::None) << charset << ": " << got.error;
    EXPECT_EQ(got.text, want.text) << charset;
  }
}

// UTF-16 without a byte-order mark, in either order; control bytes in a
// text; and the user's word on an encoding.
TEST(ImportTextEncodings, Utf16WithoutMarkControlBytesAndNamedEncodings) {
  std::string russian = WorldText("RUSSIAN.TXT");
  ImportOptions options;
  options.code_page = CodePage::Cp866;
  ImportedBook want = ImportBook(russian, "text.txt", options);
  for (const char* charset : {"UTF-16LE", "UTF-16BE"}) {
    std::string bytes = Encode(russian, charset);
    ImportedBook b = ImportBook(bytes, "text.txt", options);
    ASSERT_EQ(b.fault, ImportFault::None) << charset << ": " << b.error;
    EXPECT_EQ(b.encoding, charset);
    EXPECT_EQ(b.text, want.text) << charset;
  }

  // A NUL and an escape are left out; they do not make the text a binary file.
  std::string stray = "A line\x1B[0m of text.\nAnother line.\n";
  stray.insert(stray.find("\n") + 8, 1, '\0');
  ImportedBook b = ImportBook(std::string_view(stray), "text.txt", ImportOptions{});
  ASSERT_EQ(b.fault, ImportFault::None) << b.error;
  EXPECT_EQ(b.text, "A line[0m of text.\r\nAnother line.\r\n");
  EXPECT_EQ(b.conversion.controls_dropped, 2u);

  // A named encoding is obeyed: KOI8-R bytes read as Windows-1251 when the
  // user says so, a NUL among them or not.
  std::string koi = Encode(Plain(russian), "KOI8-R") + std::string(1, '\0');
  want = ImportBook(Plain(russian), "text.txt", options);
  ImportOptions named = options;
  named.from = kwtools::InputEncoding::Charset;
  named.charset = "WINDOWS-1251";
  ImportedBook as1251 = ImportBook(koi, "text.txt", named);
  ASSERT_EQ(as1251.fault, ImportFault::None) << as1251.error;
  EXPECT_NE(as1251.text, want.text);
  named.charset = "KOI8-R";
  ImportedBook askoi = ImportBook(koi, "text.txt", named);
  ASSERT_EQ(askoi.fault, ImportFault::None) << askoi.error;
  EXPECT_EQ(askoi.text, want.text);
  // Bytes a named encoding leaves undefined are written as '?' and named.
  named.charset = "WINDOWS-1251";
  ImportedBook undefined = ImportBook("ab\x98" "cd", "text.txt", named);
  ASSERT_EQ(undefined.fault, ImportFault::None) << undefined.error;
  EXPECT_EQ(undefined.text, "ab?cd\r\n");
  EXPECT_EQ(undefined.conversion.replaced_at, std::vector<size_t>{2});
}

}  // namespace
