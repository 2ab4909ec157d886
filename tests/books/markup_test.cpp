// The reading rules of HTML pages and EPUB books, over the native parsers,
// and the bounds of their work on hostile books.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "books/book_fixtures.h"
#include "books/book_import.h"
#include "books/epub.h"
#include "books/html_prep.h"
#include "books/html_text.h"
#include "books/markup.h"
#include "books/zip.h"

namespace kw::testing {
namespace {

using kwimport::MarkupKind;

// Paragraphs as "LEVEL|TEXT" lines.
std::string Lines(const std::vector<kwimport::Paragraph>& paragraphs) {
  // Level 0 marks body text and 1 to 6 a heading, so a heading of level 3 comes out as "3|Three
  // deep". One string for the whole list lets a test compare text, order and levels in a single
  // EXPECT_EQ.
  std::string out;
  for (const kwimport::Paragraph& p : paragraphs) out += std::to_string(p.level) + "|" + p.text + "\n";
  return out;
}

// The page read as the import reads it: made ready, then by either parser.
std::string Read(const std::string& page, bool xhtml, std::string* error = nullptr) {
  // `why` takes the message of whichever step fails, and a failure is returned as "error: ..."
  // text, so that tests compare refusals and paragraphs in the same way. `bad_text` is there for
  // PrepareHtml's signature and is not looked at.
  std::string html, why;
  bool bad_text = false;
  kwimport::HtmlText text;
  // The order matters: PrepareHtml fills `html`, which ReadHtmlText then reads, and the short
  // circuit keeps the parser away from a page that could not be made ready.
  if (!kwimport::PrepareHtml(page, xhtml, &html, &why, &bad_text) ||
      !kwimport::ReadHtmlText(html, xhtml, &text, &why)) {
    if (error) *error = why;
    return "error: " + why;
  }
  return Lines(text.paragraphs);
}

// One row of the table. The name becomes part of a gtest test name, so it must be unique and hold
// only letters, digits and underscores. The body is read as XML too, so it must be well-formed:
// tags closed, attributes quoted.
struct RulesCase {
  const char* name;
  const char* body;  // inside <body>
  // The output of Lines(), one expectation for both parsers.
  const char* want;
};

// Worked rows: in ListNumbersOutOfRangeAreHeld, 'x' has no digits, so c takes the start, -7; d
// asks for 2147483647 and is held at 1000000000, and e after it stays there. In
// DeepListsIndentedSixLevelsAtMost each level adds two blanks up to ten at level 6, and levels 7
// and 8 keep those ten. A later paragraph of an item gets two blanks in place of the marker, as "
// more" shows.
std::vector<RulesCase> RulesCases() {
  return {
      {"PhrasingContentRunsOn",
       "<p>The <acronym title='x'>GNU</acronym> <abbr>OS</abbr>, <q>quoted</q>, <kbd>C-x</kbd> <samp>out</samp>"
       " <var>n</var><sub>2</sub><sup>3</sup> <mark>m</mark> <time>now</time> <data value='1'>one</data>"
       " <bdi>b</bdi><bdo dir='rtl'>d</bdo> <small>s</small> <cite>c</cite> <dfn>d</dfn> <s>x</s>"
       " <u>u</u> <tt>t</tt> <font>f</font> <span>end</span>.</p>",
       "0|The GNU OS, quoted, C-x out n23 m now one bd s c d x u t f end.\n"},
      {"UnknownElementsAreInline",
       "<p>a <foo-bar>b</foo-bar> <o:p>c</o:p> <custom>d</custom> e</p>", "0|a b c d e\n"},
      {"BlocksBreak",
       "<div>a<section>b</section>c</div><article>d</article><blockquote>e</blockquote><dl><dt>f</dt>"
       "<dd>g</dd></dl><figure>h<figcaption>i</figcaption></figure><hr/>j",
       "0|a\n0|b\n0|c\n0|d\n0|e\n0|f\n0|g\n0|h\n0|i\n0|j\n"},
      {"HeadingsCarryTheirLevel", "<h1>One</h1><h3>Three <em>deep</em></h3><p>text</p><h6>Six</h6>",
       "1|One\n3|Three deep\n0|text\n6|Six\n"},
      {"ItemMarkersKeptWhenTheTextIsInAParagraph",
       "<ul><li><p>one</p></li><li><div><p>two</p></div><p>more</p></li></ul>",
       "0|- one\n0|- two\n0|  more\n"},
      {"OrderedListsNumberFromStartAndValue",
       "<ol start='3'><li><p>three</p></li><li>four</li><li value='10'>ten</li><li>eleven</li></ol>",
       "0|3. three\n0|4. four\n0|10. ten\n0|11. eleven\n"},
      // Numbers the page gives are hostile: held within a billion, so that
      // numbering on never overflows; a value with no digits is ignored.
      {"ListNumbersOutOfRangeAreHeld",
       "<ol start='39999999999999999999'><li>a</li><li>b</li></ol>"
       "<ol start='-7'><li value='x'>c</li><li value='2147483647'>d</li><li>e</li></ol>",
       "0|1000000000. a\n0|1000000000. b\n0|-7. c\n0|1000000000. d\n0|1000000000. e\n"},
      {"NestedListsTwoBlanksALevel",
       "<ul><li>a<ul><li>b<ol><li>c</li></ol></li></ul>after</li><li>d</li></ul>",
       "0|- a\n0|  - b\n0|    1. c\n0|  after\n0|- d\n"},
      {"DeepListsIndentedSixLevelsAtMost",
       "<ul><li>1<ul><li>2<ul><li>3<ul><li>4<ul><li>5<ul><li>6<ul><li>7<ol><li>8</li></ol></li></ul></li></ul>"
       "</li></ul></li></ul></li></ul></li></ul></li></ul>",
       "0|- 1\n0|  - 2\n0|    - 3\n0|      - 4\n0|        - 5\n0|          - 6\n0|          - 7\n"
       "0|          1. 8\n"},
      {"FootnotesAsPandocWritesThem",
       "<section class='footnotes'><ol><li id='fn1'><p>A note.<a href='#r1'>\xE2\x86\xA9</a></p></li></ol></section>",
       "0|1. A note.\xE2\x86\xA9\n"},
      {"LineBreaksPreformattedLinesAndCells",
       "<p>a<br/>b</p><pre>  x\n\ny  z\n</pre><table><tr><td>1</td><td>2</td></tr><tr><th>3</th></tr></table>",
       "0|a\n0|b\n0|  x\n0|y  z\n0|1 2\n0|3\n"},
      {"LeftOut",
       "<p>kept<script>no()</script><style>p{}</style><img alt='no'/><svg><text>no</text></svg>"
       "<select><option>no</option></select><button>no</button><textarea>no</textarea> too</p>",
       "0|kept too\n"},
      {"SelfClosedElementsAreEmpty", "<p>a<a id='x'/>b<span/>c</p><div/><p>d</p>", "0|abc\n0|d\n"},
  };
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of RulesCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const RulesCase& c, std::ostream* os) { *os << c.name; }

// The cases share no state: a test gets its row from GetParam().
class ReadingRules : public ::testing::TestWithParam<RulesCase> {};

// Each case as XHTML (read by the XML parser) and as HTML (the HTML5 parser):
// the same paragraphs.
TEST_P(ReadingRules, BothParsersGiveTheParagraphs) {
  const RulesCase& c = GetParam();
  // The XHTML wrapper declares the namespace. The HTML one below has a plain doctype instead, and
  // the body between them is the same, so a difference in the result comes from the parsers and
  // not from the content.
  std::string xhtml = std::string("<?xml version='1.0' encoding='utf-8'?>\n<html xmlns='http://www.w3.org/1999/xhtml'>"
                                  "<head><title>T</title></head><body>") + c.body + "</body></html>";
  EXPECT_EQ(Read(xhtml, true), c.want) << "as XML";
  std::string html = std::string("<!DOCTYPE html><html><head><title>T</title></head><body>") + c.body + "</body></html>";
  EXPECT_EQ(Read(html, false), c.want) << "as HTML";
}

// ValuesIn copies the rows, so the temporary vector may go away; the strings they point to are
// literals and outlive it. The lambda names a test after its row, which lets a single case be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Pages, ReadingRules, ::testing::ValuesIn(RulesCases()),
                         [](const ::testing::TestParamInfo<RulesCase>& info) { return std::string(info.param.name); });

TEST(ReadingRulesPage, TitleAuthorAndTheDtdsInternalSubsetLeftOut) {
  // An HTML tokenizer ends a doctype at the first '>', here the one after "Chapter", and would
  // show the rest of the internal subset as page text. The single paragraph expected at the end
  // proves that nothing of it leaks through.
  std::string page =
      "<!DOCTYPE html [\n  <!ENTITY chap \"Chapter\">\n  <!ATTLIST p id ID #IMPLIED>\n]>\n"
      "<html><head><title> A   title </title><meta name='Author' content=' Ann  Other '/></head>"
      "<body><p>Text</p></body></html>";
  std::string html, error;
  bool bad = false;
  ASSERT_TRUE(kwimport::PrepareHtml(page, false, &html, &error, &bad)) << error;
  kwimport::HtmlText text;
  ASSERT_TRUE(kwimport::ReadHtmlText(html, false, &text, &error)) << error;
  // Runs of blanks become one and the ends are trimmed, for the title and the author alike; the
  // meta name matches although it is written "Author".
  EXPECT_EQ(text.title, "A title");
  EXPECT_EQ(text.author, "Ann Other");
  EXPECT_EQ(Lines(text.paragraphs), "0|Text\n");
}

// --- Markup events in their compact form ---

struct Recorder : kwimport::MarkupSink {
  // Writes events back as tag-like text, with attribute values unquoted, so a test can check order
  // and nesting as one string. Names and values are copied into `out`, which leaves nothing
  // pointing at the caller's views.
  void Start(std::string_view name, std::span<const kwimport::MarkupAttribute> attributes) override {
    out += "<" + std::string(name);
    for (const auto& a : attributes) out += " " + std::string(a.name) + "=" + std::string(a.value);
    out += ">";
  }
  void End(std::string_view name) override { out += "</" + std::string(name) + ">"; }
  void Text(std::string_view text) override { out += text; }
  std::string out;
};

TEST(MarkupEvents, RecordedAndReplayedBalanced) {
  kwimport::MarkupRecorder r;
  // The explicit length of 3 keeps the NUL inside the value; a string_view made from the bare
  // literal would end after "a".
  kwimport::MarkupAttribute a[] = {{"id", "x"}, {"class", std::string_view("a\0b", 3)}};
  r.Start("p", a);
  r.Text("t");
  r.End("p");
  Recorder got;
  EXPECT_TRUE(kwimport::ReplayMarkup(r.events(), &got));
  // NUL ends a string in the compact form, so one inside a value comes back as U+FFFD, the bytes
  // EF BF BD. The literal is split before "b" because b is a hex digit and would otherwise be
  // taken into the \xBD escape.
  EXPECT_EQ(got.out, "<p id=x class=a\xEF\xBF\xBD" "b>t</p>");

  // Ends out of order and truncated records are faults; what was open is closed.
  Recorder bad;
  // Written by hand: \x01 opens the element named up to the NUL and \x03 closes one. The nine
  // bytes open a, open b, then end a while b is still open. Replay returns false, yet the sink
  // sees b closed and then a. The length is given because the data holds NULs.
  EXPECT_FALSE(kwimport::ReplayMarkup(std::string("\x01" "a\0\x01" "b\0\x03" "a\0", 9), &bad));
  EXPECT_EQ(bad.out, "<a><b></b></a>");
  Recorder cut;
  // \x04 begins a text, and these seven bytes stop before its closing NUL. The partial "tex" is
  // not passed on, but the open a is still closed, so a sink gets balanced events even from cut
  // data.
  EXPECT_FALSE(kwimport::ReplayMarkup(std::string("\x01" "a\0\x04" "tex", 7), &cut));
  EXPECT_EQ(cut.out, "<a></a>");
}

// --- EPUB structure ---

// The native inflater and parsers, counted.
struct CountingSource : kwimport::EpubSource {
  kwimport::SourceResult Inflate(const kwimport::ZipEntry& e, std::string_view packed, std::string* out) override {
    // Counted before the attempt, so a failed unpacking counts too; tests rely on this to tell
    // "refused beforehand" (0) from "tried and found damaged" (1).
    ++inflates;
    return kwimport::InflateRaw(packed, e.size, out) ? kwimport::SourceResult::Ok : kwimport::SourceResult::Failed;
  }
  kwimport::SourceResult Parse(MarkupKind kind, std::string_view key, std::string_view text,
                               kwimport::MarkupSink* sink, std::string* error) override {
    // The key is the entry's path in the archive, such as "OEBPS/b.xhtml", so the map shows how
    // often a given document was parsed.
    ++parses[std::string(key)];
    std::string events;
    // The whole text is parsed into `events` before anything is replayed, so on a parse error the
    // sink has received nothing.
    if (!kwimport::ParseMarkup(kind, text, &events, error)) return kwimport::SourceResult::Failed;
    kwimport::ReplayMarkup(events, sink);
    return kwimport::SourceResult::Ok;
  }
  int inflates = 0;
  std::map<std::string, int> parses;
};

// `manifest` and `spine` are pasted in as raw XML. `spine_attrs` follows "<spine" directly and so
// must begin with a blank, as " toc='toc'" does.
std::string Opf(const std::string& manifest, const std::string& spine, const std::string& spine_attrs = "") {
  return "<?xml version='1.0'?><package xmlns='http://www.idpf.org/2007/opf' version='3.0'>"
         "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title>T</dc:title></metadata>"
         "<manifest>" + manifest + "</manifest><spine" + spine_attrs + ">" + spine + "</spine></package>";
}

// The epub prefix is declared here because the nav documents use epub:type, which a
// namespace-aware XML parser would reject without it.
std::string Xhtml(const std::string& body) {
  return "<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml' xmlns:epub='http://www.idpf.org/2007/ops'>"
         "<head><title>x</title></head><body>" + body + "</body></html>";
}

struct EpubResult {
  kwimport::EpubRead read;
  std::string paragraphs, error;
};

// The caller owns the source and reads its counters after the call. Paragraphs are taken whatever
// the outcome, so a test must check `read` or `error` to know whether they count.
EpubResult ReadBook(const std::string& bytes, CountingSource* source) {
  kwimport::EpubBook book;
  kwimport::EpubFault fault;
  EpubResult r;
  r.read = kwimport::ReadEpub(bytes, source, &book, &fault, &r.error);
  r.paragraphs = Lines(book.paragraphs);
  return r;
}

TEST(EpubStructure, EachDocumentReadOnceWhereItFirstAppears) {
  // The manifest names one document under many fragments; the spine lists
  // them between others, and the last again.
  std::string manifest =
      "<item id='a' href='a.xhtml' media-type='application/xhtml+xml'/>"
      "<item id='b1' href='b.xhtml#one' media-type='application/xhtml+xml'/>"
      "<item id='b2' href='b.xhtml#two' media-type='application/xhtml+xml'/>"
      "<item id='c' href='c.xhtml' media-type='application/xhtml+xml'/>"
      "<item id='x' href='x.xhtml' media-type='application/xhtml+xml'/>";
  // Traced: b1 brings in the whole of b.xhtml, B1 and B2; a follows; b2 names the same file and
  // adds nothing; x is left out as linear='no'; c is read; the last two repeat documents already
  // read. That gives B1, B2, A, C.
  std::string spine = "<itemref idref='b1'/><itemref idref='a'/><itemref idref='b2'/><itemref idref='x' linear='no'/>"
                      "<itemref idref='c'/><itemref idref='b1'/><itemref idref='a'/>";
  std::string book = MakeZip({{"mimetype", "application/epub+zip"},
                              {"META-INF/container.xml", kContainerXml},
                              {"OEBPS/content.opf", Opf(manifest, spine)},
                              {"OEBPS/a.xhtml", Xhtml("<p>A</p>")},
                              {"OEBPS/b.xhtml", Xhtml("<p id='one'>B1</p><p id='two'>B2</p>")},
                              {"OEBPS/c.xhtml", Xhtml("<p>C</p>")},
                              {"OEBPS/x.xhtml", Xhtml("<p>X</p>")}},
                             /*deflated=*/true);
  CountingSource source;
  EpubResult r = ReadBook(book, &source);
  ASSERT_EQ(r.read, kwimport::EpubRead::Read) << r.error;
  EXPECT_EQ(r.paragraphs, "0|B1\n0|B2\n0|A\n0|C\n");
  EXPECT_EQ(source.parses["OEBPS/b.xhtml"], 1);
  EXPECT_EQ(source.parses["OEBPS/a.xhtml"], 1);
  // count() is used because operator[] would insert the missing key.
  EXPECT_EQ(source.parses.count("OEBPS/x.xhtml"), 0u);
  // The mimetype entry is deflated in this archive as well, but is not unpacked, so it is not
  // among the five.
  EXPECT_EQ(source.inflates, 5) << "container, package, three documents";
}

TEST(EpubStructure, NavAndNcxNameTheHeadingsAndTheirLevels) {
  // The headings are deliberately at odds with the table of contents: s1 is a plain paragraph, s3
  // an h4 that the contents place at level 2, and the last h2 is not listed at all.
  std::string doc = Xhtml(
      "<h1 id='c1'>Chapter One</h1><p>text</p>"
      "<p class='title' id='s1'>A Section</p><p id='s2'>Not the label</p><h4 id='s3'>Deep</h4><h2>Plain h2</h2>");
  std::string doc2 = Xhtml("<p>Second Chapter</p><p>body</p>");
  // The landmarks list gives s2 its exact text as label. Were it taken for the contents, s2 would
  // become a heading, so its level 0 below shows that only the toc list counts.
  std::string nav = Xhtml(
      "<nav epub:type='landmarks'><ol><li><a href='ch.xhtml#s2'>Not the label</a></li></ol></nav>"
      "<nav epub:type='toc'><ol><li><a href='ch.xhtml#c1'>Chapter One</a><ol>"
      "<li><a href='ch.xhtml#s1'>A <em>Section</em></a></li><li><a href='ch.xhtml#s2'>Other</a></li>"
      "<li><a href='ch.xhtml#s3'>Deep</a></li></ol></li>"
      "<li><a href='ch2.xhtml'>Second   Chapter</a></li></ol></nav>");
  // An entry gives its level by its depth in the contents when its label matches the paragraph's
  // text: s1 becomes 2 and the h4 at s3 becomes 2 as well. The entry for s2 says "Other", so that
  // paragraph stays at 0. The unlisted h2 keeps its own level, and ch2.xhtml, linked without a
  // fragment, has its first paragraph raised to 1.
  std::string want = "1|Chapter One\n0|text\n2|A Section\n0|Not the label\n2|Deep\n2|Plain h2\n1|Second Chapter\n0|body\n";
  std::string items = "<item id='ch' href='ch.xhtml' media-type='application/xhtml+xml'/>"
                      "<item id='ch2' href='ch2.xhtml' media-type='application/xhtml+xml'/>";
  std::string spine = "<itemref idref='ch'/><itemref idref='ch2'/>";
  {
    std::string book = MakeZip({{"META-INF/container.xml", kContainerXml},
                                {"OEBPS/content.opf",
                                 Opf(items + "<item id='nav' href='nav.xhtml' properties='nav' "
                                             "media-type='application/xhtml+xml'/>", spine)},
                                {"OEBPS/ch.xhtml", doc}, {"OEBPS/ch2.xhtml", doc2}, {"OEBPS/nav.xhtml", nav}});
    CountingSource source;
    EpubResult r = ReadBook(book, &source);
    ASSERT_EQ(r.read, kwimport::EpubRead::Read) << r.error;
    EXPECT_EQ(r.paragraphs, want) << "EPUB 3: the nav document";
  }
  // The same contents as an NCX, with nested navPoints in place of nested lists and an element
  // inside a label, so the expected paragraphs are the same string.
  std::string ncx =
      "<?xml version='1.0'?><ncx xmlns='http://www.daisy.org/z3986/2005/ncx/'><navMap>"
      "<navPoint id='p1'><navLabel><text>Chapter One</text></navLabel><content src='ch.xhtml#c1'/>"
      "<navPoint id='p2'><navLabel><text>A <b>Section</b></text></navLabel><content src='ch.xhtml#s1'/></navPoint>"
      "<navPoint id='p3'><navLabel><text>Other</text></navLabel><content src='ch.xhtml#s2'/></navPoint>"
      "<navPoint id='p4'><navLabel><text>Deep</text></navLabel><content src='ch.xhtml#s3'/></navPoint>"
      "</navPoint><navPoint id='p5'><navLabel><text>Second Chapter</text></navLabel><content src='ch2.xhtml'/>"
      "</navPoint></navMap></ncx>";
  // Here the contents are found through the spine's toc attribute, which names the manifest item's
  // id; no item has the nav property.
  std::string book = MakeZip({{"META-INF/container.xml", kContainerXml},
                              {"OEBPS/content.opf",
                               Opf(items + "<item id='toc' href='toc.ncx' media-type='application/x-dtbncx+xml'/>",
                                   spine, " toc='toc'")},
                              {"OEBPS/ch.xhtml", doc}, {"OEBPS/ch2.xhtml", doc2}, {"OEBPS/toc.ncx", ncx}});
  CountingSource source;
  EpubResult r = ReadBook(book, &source);
  ASSERT_EQ(r.read, kwimport::EpubRead::Read) << r.error;
  EXPECT_EQ(r.paragraphs, want) << "EPUB 2: the NCX";
}

// --- Bounded work on hostile books ---

// The deepest nesting of a page's events.
struct DepthSink : kwimport::MarkupSink {
  void Start(std::string_view, std::span<const kwimport::MarkupAttribute>) override {
    // The element being opened is counted in, so a lone element has depth 1. The count holds only
    // for balanced events, as End() takes one off without looking at the name.
    deepest = std::max(deepest, ++depth);
  }
  void End(std::string_view) override { --depth; }
  void Text(std::string_view) override {}
  int depth = 0, deepest = 0;
};

// Whole copies of `s` are added until the size is reached, so the page can run over by less than
// one copy. `s` must not be empty, or the loop would not end. The opening "<html><body>" is 12
// characters, which callers cut off with substr(12) when they supply their own start, and body and
// html are left open.
std::string Repeated(const std::string& s, size_t bytes) {
  std::string out = "<html><body>";
  while (out.size() < bytes) out += s;
  return out;
}

TEST(BoundedWork, SelfClosedAndUnclosedTagsCountTowardTheDepthLimit) {
  // 300,000 self-closed tags: nested as HTML (refused before the HTML
  // parser builds the tree), empty as XHTML (read).
  std::string selfclosed = Repeated("<div/>", 300000 * 6);
  EXPECT_EQ(Read(selfclosed + "end", false), "error: elements nested more than 512 deep");
  // XML gives "/>" its meaning, so the same tags are empty siblings here and depth does not grow.
  // The namespaced root replaces the plain one cut off by substr(12).
  EXPECT_EQ(Read("<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml'><body>" +
                     selfclosed.substr(12) + "<p>end</p></body></html>", true),
            "0|end\n");
  // Tags that the HTML parser leaves open, 1.2 MB of each: refused.
  for (const char* hostile : {"<div>", "<b id=1>x", "<div><table></div></table>", "<span><div></span></div>",
                              "<p><b><i><u><s></p>x", "<table><td><b>x", "<ul><li><p>x", "<select><b>",
                              "<dl><dt>a<dd>b"}) {
    std::string page = Repeated(hostile, 1200000);
    // The bound is checked by itself first, then through the whole reading path, so a failure
    // tells whether the estimate or its use went wrong.
    EXPECT_GT(kwimport::NestingBound(page), kwimport::kMaxHtmlDepth) << hostile;
    EXPECT_EQ(Read(page, false), "error: elements nested more than 512 deep") << hostile;
  }
  // The bound reads tags as the HTML tokenizer does: a stray quote, a '>'
  // inside a quoted value, a comment closed at once or one inside a bogus
  // comment hides no tags from it.
  for (const char* before : {"<p a'b>", "<p title='a>b'>", "<!-->", "<!-- a --!>", "<a \"x\">", "<?x <!-- >",
                             "</3 <!-- >"}) {
    // 598 div tags follow the odd markup, enough to pass the limit of 512 if they are seen. A
    // scanner that took the quote or comment as still open would miss them and report a shallow
    // page.
    std::string page = "<html><body>" + std::string(before) + Repeated("<div>", 3000).substr(12);
    EXPECT_GT(kwimport::NestingBound(page), kwimport::kMaxHtmlDepth) << before;
  }
  // Misnested and unclosed tags that the parser closes: read, and the tree
  // built is no deeper than twice the bound (the parser's copies of
  // formatting elements).
  for (const char* closed : {"<p><b>x", "<a>x<a>y", "<b><i></b></i>x", "<b><p>x</b>y</p>", "<li>x<li>y",
                             "<table><tr><td>x</table>", "<font><div>x</font></div>", "<p><font color=red>x</p>",
                             "<dl><dt>a</dl>", "<option>x<option>y"}) {
    std::string page = Repeated(closed, 200000);
    int bound = kwimport::NestingBound(page);
    // The page repeats the snippet thousands of times, so a bound of 16 at most shows that the
    // estimate does not grow with the number of repeats.
    EXPECT_LE(bound, 16) << closed;
    std::string events, error;
    // ParseMarkup is called directly so that the depth of the tree itself can be measured. With a
    // bound of 16 the events may nest 36 deep at most.
    ASSERT_TRUE(kwimport::ParseMarkup(MarkupKind::Html, page, &events, &error)) << closed << ": " << error;
    DepthSink depth;
    kwimport::ReplayMarkup(events, &depth);
    EXPECT_LE(depth.deepest, 2 * bound + 4) << closed;
  }
}

TEST(BoundedWork, TheHtmlParsersMemoryHasABudget) {
  // Formatting elements that every block closes and the next text opens
  // again: shallow, but a tree many times the page's size.
  std::string page = "<html><body><div>";
  // The ids differ because the HTML standard keeps at most three identical formatting elements for
  // reopening; with distinct ones the whole 400 are kept. Each later div with text then opens 400
  // new elements: about 16,300 divs in 200,000 bytes ask for some 6.5 million.
  for (int i = 0; i < 400; ++i) page += "<b id=" + std::to_string(i) + ">";
  page += "</div>";
  while (page.size() < 200000) page += "<div>x</div>";
  // Shows that the depth limit lets this page through, so the refusal below can come only from the
  // memory budget.
  ASSERT_LE(kwimport::NestingBound(page), kwimport::kMaxHtmlDepth);
  std::string events, error;
  EXPECT_FALSE(kwimport::ParseMarkup(MarkupKind::Html, page, &events, &error));
  // The budget depends on the page's size and is in bytes; shifting by 20 gives the MiB of the
  // message.
  EXPECT_EQ(error, "the page needs more than " + std::to_string(kwimport::HtmlParseBudget(page.size()) >> 20) +
                       " MiB to parse");
}

// An archive of `stored` entries (real, stored) and of `claims`: entries
// whose directory and local header declare `packed` bytes deflated to `size`,
// their data `packed` zero bytes.
struct Claim {
  std::string name;
  // `packed` is both the declared compressed size and the number of data bytes really written;
  // `size` is only declared.
  uint32_t packed, size;
};
std::string ZipWithClaims(const std::vector<ZipEntry>& stored, const std::vector<Claim>& claims) {
  std::string zip, central;
  // Writes one entry twice from the same values: its local header and data to `zip`, its directory
  // record to `central`. Both agree, so a reader sees a consistent archive whichever it trusts.
  auto add = [&](const std::string& name, uint16_t method, uint32_t crc, const std::string& data, uint32_t size) {
    // Taken before anything is appended, as the directory must point to the start of the local
    // header.
    uint32_t offset = static_cast<uint32_t>(zip.size());
    Put32(&zip, 0x04034b50);
    Put16(&zip, 20); Put16(&zip, 0); Put16(&zip, method); Put32(&zip, 0); Put32(&zip, crc);
    Put32(&zip, static_cast<uint32_t>(data.size())); Put32(&zip, size);
    Put16(&zip, static_cast<uint32_t>(name.size())); Put16(&zip, 0);
    zip += name + data;
    Put32(&central, 0x02014b50);
    Put16(&central, 20); Put16(&central, 20); Put16(&central, 0); Put16(&central, method); Put32(&central, 0);
    Put32(&central, crc); Put32(&central, static_cast<uint32_t>(data.size())); Put32(&central, size);
    Put16(&central, static_cast<uint32_t>(name.size()));
    Put16(&central, 0); Put16(&central, 0); Put16(&central, 0); Put16(&central, 0); Put32(&central, 0);
    Put32(&central, offset);
    central += name;
  };
  for (const ZipEntry& e : stored) {
    // Real entries carry their true CRC-32 and method 0, stored, so a reader can take them as they
    // are.
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                               static_cast<uInt>(e.data.size())));
    add(e.name, 0, crc, e.data, static_cast<uint32_t>(e.data.size()));
  }
  // Method 8 is deflate, but zero bytes are not a valid stream: they read as a stored block of
  // length 0 whose check field is not the complement it must be. Unpacking a claim that has data
  // therefore fails.
  for (const Claim& c : claims) add(c.name, 8, 0, std::string(c.packed, '\0'), c.size);
  // The directory's offset, noted before it is appended, for the end record below.
  uint32_t at = static_cast<uint32_t>(zip.size());
  zip += central;
  Put32(&zip, 0x06054b50);
  Put16(&zip, 0); Put16(&zip, 0);
  // The end record holds the count in 16 bits, so the entries together must number at most 65,535.
  uint16_t count = static_cast<uint16_t>(stored.size() + claims.size());
  Put16(&zip, count); Put16(&zip, count);
  Put32(&zip, static_cast<uint32_t>(central.size()));
  Put32(&zip, at);
  Put16(&zip, 0);
  return zip;
}

// A book of `documents` claimed as (packed, unpacked) sizes.
std::string ClaimingBook(const std::vector<std::pair<uint32_t, uint32_t>>& documents) {
  std::string manifest, spine;
  std::vector<Claim> claims;
  for (size_t i = 0; i < documents.size(); ++i) {
    std::string id = "d" + std::to_string(i);
    manifest += "<item id='" + id + "' href='" + id + ".xhtml' media-type='application/xhtml+xml'/>";
    spine += "<itemref idref='" + id + "'/>";
    claims.push_back({"OEBPS/" + id + ".xhtml", documents[i].first, documents[i].second});
  }
  // The container and package are stored, so reading them does not go through the source's
  // Inflate(). That is why a refused book can be expected to show exactly 0 inflates.
  return ZipWithClaims({{"META-INF/container.xml", kContainerXml}, {"OEBPS/content.opf", Opf(manifest, spine)}},
                       claims);
}

TEST(BoundedWork, ZipLimitsCheckedFromTheDirectoryBeforeUnpacking) {
  using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    const char* name;
    Sizes documents;  // packed, unpacked
    const char* refusal;
  };
  // Each case trips one limit. 65 MiB from 1,000,000 bytes is a ratio of about 68, less than the
  // 90 of the 60 MiB entries, so its size is what is refused. 2 MiB from 10,000 bytes is small but
  // a ratio of about 210. Six entries of 60 MiB pass singly and fail as 360 MiB together. Thirty
  // of 1 MiB make only 30 MiB, but from an archive of about 600 KB.
  const Case cases[] = {
      {"EntryOverTheLimit", {{1000000, 65u << 20}}, "is too large"},
      {"RatioOfABomb", {{10000, 2u << 20}}, "is too large"},
      {"SixEntriesOf60MB", Sizes(6, {700000, 60u << 20}), "unpack to"},
      {"MoreThanTheArchivesSizeAllows", Sizes(30, {20000, 1u << 20}), "unpack to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingSource source;
    EpubResult r = ReadBook(ClaimingBook(c.documents), &source);
    EXPECT_EQ(r.read, kwimport::EpubRead::Refused);
    EXPECT_NE(r.error.find(c.refusal), std::string::npos) << r.error;
    EXPECT_EQ(source.inflates, 0) << "nothing unpacked";
  }
  // Within the limits the same claims are unpacked, and found false.
  CountingSource source;
  // A ratio of about 10 passes the limits, so unpacking is tried once and fails on the zero bytes.
  EpubResult r = ReadBook(ClaimingBook({{100000, 1u << 20}}), &source);
  EXPECT_EQ(r.error, "damaged EPUB: OEBPS/d0.xhtml cannot be unpacked");
  EXPECT_EQ(source.inflates, 1);

  // More entries than a book has.
  std::vector<Claim> many;
  // `<=` makes one entry more than the limit. They are empty, so nothing but their number can be
  // the reason for refusal.
  for (size_t i = 0; i <= kwimport::kMaxZipEntries; ++i) many.push_back({"e" + std::to_string(i), 0, 0});
  std::string error;
  kwimport::ZipArchive zip;
  EXPECT_FALSE(zip.Open(ZipWithClaims({}, many), &error));
  EXPECT_EQ(error, "more than " + std::to_string(kwimport::kMaxZipEntries) + " entries");
}

TEST(BoundedWork, ALongSpineOverManyEntriesIsReadByIndex) {
  // 10,000 documents, each listed in the spine three times: every one found
  // by name, unpacked and parsed once.
  std::string manifest, spine;
  std::vector<ZipEntry> entries = {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", kContainerXml}};
  const int kDocuments = 10000;
  for (int i = 0; i < kDocuments; ++i) {
    // The href has a fragment while the archive's entry has none, so the fragment must be dropped
    // before the name is looked up.
    std::string id = "d" + std::to_string(i);
    manifest += "<item id='" + id + "' href='" + id + ".xhtml#f' media-type='application/xhtml+xml'/>";
    entries.push_back({"OEBPS/" + id + ".xhtml", "<html><body><p>" + id + "</p></body></html>"});
  }
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kDocuments; ++i) spine += "<itemref idref='d" + std::to_string(i) + "'/>";
  }
  entries.push_back({"OEBPS/content.opf", Opf(manifest, spine)});
  CountingSource source;
  EpubResult r = ReadBook(MakeZip(entries, /*deflated=*/true), &source);
  ASSERT_EQ(r.read, kwimport::EpubRead::Read) << r.error;
  // The two extra are the container and the package. The mimetype entry is in the archive too, but
  // is neither unpacked nor parsed.
  EXPECT_EQ(source.inflates, kDocuments + 2);
  EXPECT_EQ(source.parses.size(), static_cast<size_t>(kDocuments + 2));
  // ASSERT stops at the first wrong count, where EXPECT could print ten thousand failures.
  for (const auto& [key, n] : source.parses) ASSERT_EQ(n, 1) << key;
  // The first twelve characters are two whole lines of five and the "0|" of the third: enough to
  // show that spine order is kept.
  EXPECT_EQ(r.paragraphs.substr(0, 12), "0|d0\n0|d1\n0|");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The checks are nested because a compiler without __has_feature could not parse a single
// condition that calls it. GCC announces the sanitizer by __SANITIZE_ADDRESS__ instead, which the
// test below checks beside this macro.
#define KW_TEST_ASAN 1
#endif
#endif
#ifndef KW_TEST_ASAN
#define KW_TEST_ASAN 0
#endif

// Tag soup that the HTML parser keeps in a tree of its own (no depth to
// refuse it for), written with random attributes so that deflate gains less
// than the ratio a bomb would show.
[[maybe_unused]] std::string DenseTags(size_t bytes, unsigned seed) {
  // std::mt19937 gives the same numbers for a seed on every platform, so the page, and with it the
  // compressed size, is repeatable.
  std::mt19937 random(seed);
  std::string out = "<html><body>";
  while (out.size() < bytes) out += "<p><i id=" + std::to_string(random() % 100000) + ">x</i>";
  return out;
}

// Runs ImportBook on `bytes` in a child whose address space is limited to
// `limit` bytes: its exit status (0 read, 1 refused), or 128 + the signal
// that ended it.
[[maybe_unused]] int ImportUnderLimit(const std::string& bytes, const char* name, rlim_t limit) {
  // The limit is set in the child alone, since a lowered hard limit could not be raised again in
  // the test process and would bind the tests that follow.
  pid_t child = fork();
  if (child == 0) {
    rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    kwimport::ImportedBook book = kwimport::ImportBook(bytes, name, kwimport::ImportOptions{});
    // _exit() leaves without running exit handlers or flushing buffers copied from the parent,
    // which would repeat gtest's output.
    _exit(book.fault == kwimport::ImportFault::None ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A signal cannot be mistaken for 0 or 1: on Linux an abort, as after an uncaught bad_alloc,
  // gives 128 + 6 = 134.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(BoundedWork, HostileBooksImportWithinTheirStatedMemory) {
#if defined(__SANITIZE_ADDRESS__) || KW_TEST_ASAN
  // This branch leaves DenseTags and ImportUnderLimit without a caller, which is why they are
  // marked maybe_unused.
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
  // Each book's stated bound: the HTML parser's budget for its largest page
  // (a page's text, events and tree besides), under a limit of twice that
  // and 256 MiB for the program itself.
  std::string page = DenseTags(2u << 20, 1);
  std::vector<ZipEntry> entries = {{"META-INF/container.xml", kContainerXml},
                                   {"OEBPS/content.opf", Opf("<item id='a' href='a.xhtml' media-type='text/html'/>",
                                                              "<itemref idref='a'/>")},
                                   {"OEBPS/a.xhtml", page}};
  std::string epub = MakeZip(entries, /*deflated=*/true);
  // Reuses the container and package and swaps only the page: 60 MiB of one letter, which deflate
  // shrinks about a thousandfold.
  std::string bomb = MakeZip({entries[0], entries[1], {"OEBPS/a.xhtml", std::string(60u << 20, 'a')}}, true);
  // Derived from the page's size, so the limit follows if the budget formula changes.
  const rlim_t limit = 2 * kwimport::HtmlParseBudget(page.size()) + (256u << 20);
  EXPECT_EQ(ImportUnderLimit(page, "page.html", limit), 0) << "a page of dense tags";
  EXPECT_EQ(ImportUnderLimit(epub, "book.epub", limit), 0) << "the page in an EPUB of " << epub.size() << " bytes";
  // The limit here has no parser budget added, and the status must be 1: an import refused in good
  // order, not a child ended by a signal.
  EXPECT_EQ(ImportUnderLimit(bomb, "bomb.epub", 256u << 20), 1) << "60 MB in " << bomb.size() << " bytes";
#endif
}

}  // namespace
}  // namespace kw::testing
