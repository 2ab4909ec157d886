/*
 * Checks the configuration reader by writing small files to a test host, reading them into the
 * store and looking at what the lookups and the entry list then give. Two tables drive the
 * parameterized tests, one of line forms and one of integer values; the plain tests after them
 * cover long lines, line numbers, section names and a missing file. The store outlives a single
 * test, so the fixture resets it around each one. The trimming, unquoting and string-copy helpers
 * are called directly, without the store.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/test_host.h"

namespace kw {
namespace {

using testing::HostExit;
using testing::TestHost;

class ConfigTest : public ::testing::Test {
 protected:
  // Entries left by an earlier test in the same process would otherwise be found by lookups and
  // counted by Entries.
  void SetUp() override { ResetConfigForTesting(); }
  void TearDown() override { ResetConfigForTesting(); }
  // Writes the file and reads it into the store.
  void Read(const std::string& text) {
    host_.WriteFile("KW.CFG", text);
    // A failed ASSERT leaves only this helper, not the test that called it. A missing file gives 0
    // as well, so it is the checks on entries and lookups that show what was read.
    ASSERT_EQ(ReadConfigFile("C:\\KW.CFG"), 0);
  }
  // Follows the Next links, so the order is the store's own, which the tests expect to be file
  // order. The pointers refer to the stored entries themselves, which lets a test compare
  // addresses.
  std::vector<const ConfigEntry*> Entries() {
    std::vector<const ConfigEntry*> out;
    for (const ConfigEntry* e = ConfigEntries(); e != nullptr; e = e->Next) out.push_back(e);
    return out;
  }
  TestHost host_;
};

// One lookup: section, key and the string expected (none: not found).
struct Lookup {
  const char* section;
  const char* key;
  // An empty string means the key was found with an empty value, as for "Font0="; that differs
  // from no value here.
  std::optional<std::string> value;
};

struct LineCase {
  const char* name;
  std::string file;
  std::vector<Lookup> lookups;
  // Counts stored entries, not lines: section lines, comments and blank lines add none, while a
  // repeated key adds one each time.
  size_t entries;
};

// GoogleTest picks this up by its name and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Most cases also fix what must not be found. For the duplicates, five entries are stored, "Font0"
// gives the first "a" although the second [Fonts] holds "c", and "Font1" is still found in that
// later section. The literal after "\x1a" is split because the hex escape would otherwise swallow
// the "b" that follows.
std::vector<LineCase> LineCases() {
  return {
      {"blank_line", "  \t \n", {}, 0},
      {"comment", ";x\n", {}, 0},
      {"indented_comment", "   ; x\n", {}, 0},
      {"section_keeps_inner_blanks",
       "[ Fonts ]\nMenuFont=2\n",
       {{"Fonts", "MenuFont", std::nullopt}, {" Fonts ", "MenuFont", "2"}},
       1},
      {"unclosed_bracket_is_a_key_line", "[Fonts\n", {{"", "", "[Fonts"}}, 1},
      {"bracketed_line_with_equals_is_a_section",
       "[a=b]\nk=v\n",
       {{"a=b", "k", "v"}, {"a", "b]", std::nullopt}},
       1},
      {"empty_section_name", "[Fonts]\n[]\nk=v\n", {{"", "k", "v"}, {"Fonts", "k", std::nullopt}}, 1},
      {"key_and_value_trimmed", "[Fonts]\nMenuFont = 2\n", {{"Fonts", "MenuFont", "2"}}, 1},
      {"quoted_value", "Font1 = 'small.fnt'\n", {{"", "Font1", "small.fnt"}}, 1},
      {"quotes_keep_blanks", "Font1='  x  '\n", {{"", "Font1", "  x  "}}, 1},
      {"empty_quotes", "Font1=''\n", {{"", "Font1", ""}}, 1},
      {"single_quote_alone", "Font1='\n", {{"", "Font1", "'"}}, 1},
      {"unbalanced_quote", "Font1='x\n", {{"", "Font1", "'x"}}, 1},
      {"double_quotes_mean_nothing", "Font1=\"x\"\n", {{"", "Font1", "\"x\""}}, 1},
      {"inner_quotes_stay", "Font1=' a'b '\n", {{"", "Font1", " a'b "}}, 1},
      {"keys_are_not_unquoted", "'k'=v\n", {{"", "'k'", "v"}, {"", "k", std::nullopt}}, 1},
      {"semicolon_after_text_belongs_to_value",
       "Fontdir=C:\\FONTS ; my fonts\n",
       {{"", "Fontdir", "C:\\FONTS ; my fonts"}},
       1},
      {"first_equals_splits", "Font0=a=b\n", {{"", "Font0", "a=b"}}, 1},
      {"empty_key", "=x\n", {{"", "", "x"}}, 1},
      {"empty_value_is_found", "Font0=\n", {{"", "Font0", ""}}, 1},
      {"keys_are_case_sensitive",
       "[Fonts]\nmenufont=1\n",
       {{"Fonts", "MenuFont", std::nullopt}, {"fonts", "menufont", std::nullopt}},
       1},
      {"line_without_equals", "  just words  \n", {{"", "", "just words"}}, 1},
      {"first_of_duplicates_counts",
       "[Fonts]\nFont0=a\nFont0=b\n[Texts]\nFont0=t\n[Fonts]\nFont0=c\nFont1=d\n",
       {{"Fonts", "Font0", "a"}, {"Fonts", "Font1", "d"}, {"Texts", "Font0", "t"}},
       5},
      {"keys_before_first_section", "k=1\n[S]\nk=2\n", {{"", "k", "1"}, {"S", "k", "2"}}, 2},
      {"white_space_set",
       "\v\f k \t=\t v \f\v\n",
       {{"", "k", "v"}},
       1},
      {"high_bytes_are_not_white_space",
       "k=\xA0v\xA0\n",
       {{"", "k", "\xA0v\xA0"}},
       1},
      {"carriage_returns_dropped", "[Fonts]\r\nFont0 = a.fnt\r\nFont1='b '\r\n",
       {{"Fonts", "Font0", "a.fnt"}, {"Fonts", "Font1", "b "}},
       2},
      {"ctrl_z_ends_the_file", "a=1\n\x1a" "b=2\n", {{"", "a", "1"}, {"", "b", std::nullopt}}, 1},
      {"last_line_without_line_end", "a=1\nb=2", {{"", "b", "2"}}, 2},
  };
}

class ConfigLineTest : public ConfigTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ConfigLineTest, ClassifiesLines) {
  const LineCase& c = GetParam();
  Read(c.file);
  EXPECT_EQ(Entries().size(), c.entries);
  for (const Lookup& l : c.lookups) {
    SCOPED_TRACE(std::string("[") + l.section + "] " + l.key);
    // With a null default, a missing key can be told from one whose value is empty.
    const char* got = GetConfigString(l.section, l.key, nullptr);
    if (l.value) {
      // Stops here on null, since building a std::string from a null pointer is undefined.
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got), *l.value);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfigLineTest, ::testing::ValuesIn(LineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

struct IntCase {
  const char* value;  // as written in the file after "k="
  int16_t expected;   // with the default -99
};

void PrintTo(const IntCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.value));
}

// The case's name: its value as written, spelt out in letters and digits.
std::string IntCaseName(const ::testing::TestParamInfo<IntCase>& info) {
  // Test names can't hold signs, quotes or blanks, so these are spelt out: "-1" becomes
  // "ValueMinus1" and "' 7'" becomes "ValueQuoteBlank7Quote".
  std::string name = info.param.value[0] == 0 ? "Empty" : "Value";
  for (const char* p = info.param.value; *p != 0; ++p) {
    // Passing a negative char to isalnum is undefined, and "%02X" would print a sign-extended byte
    // with too many digits.
    unsigned char ch = static_cast<unsigned char>(*p);
    if (std::isalnum(ch)) {
      name += static_cast<char>(ch);
    } else {
      char spelt[8];
      std::snprintf(spelt, sizeof spelt, "Byte%02X", ch);
      name += ch == '-'    ? "Minus"
              : ch == '+'  ? "Plus"
              : ch == '\'' ? "Quote"
              : ch == ' '  ? "Blank"
                           : spelt;
    }
  }
  return name;
}

class ConfigIntTest : public ConfigTest, public ::testing::WithParamInterface<IntCase> {};

// Values without a leading digit give the default, signs included. Larger numbers keep their low
// 16 bits, read as signed: 40000 - 65536 = -25536, and 65537 - 65536 = 1. None of the listed
// numbers wraps to -99, so that result means the default was used.
TEST_P(ConfigIntTest, ReadsLeadingDigitsWithSixteenBitWrap) {
  Read(std::string("[S]\nk=") + GetParam().value + "\n");
  EXPECT_EQ(GetConfigInt("S", "k", -99), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigIntTest,
                         ::testing::Values(IntCase{"12abc", 12}, IntCase{"007", 7},
                                           IntCase{"-1", -99}, IntCase{"+5", -99},
                                           IntCase{"'7'", 7}, IntCase{"' 7'", -99},
                                           IntCase{"40000", -25536}, IntCase{"65537", 1},
                                           IntCase{"32767", 32767}, IntCase{"32768", -32768},
                                           IntCase{"99999999999", -6145},  // 59391 as 16 bits
                                           IntCase{"\xB9", -99}, IntCase{"", -99},
                                           IntCase{"x1", -99}, IntCase{"0", 0}),
                         IntCaseName);

// Covers both ways to miss: an absent key in a present section, and an absent section.
TEST_F(ConfigTest, IntOfAMissingKeyIsTheDefault) {
  Read("[S]\nk=5\n");
  EXPECT_EQ(GetConfigInt("S", "other", 42), 42);
  EXPECT_EQ(GetConfigInt("T", "k", -1), -1);
}

TEST_F(ConfigTest, LongLinesAreReadInPiecesOf131) {
  // 200 characters: a piece of 131, then the remaining 69 with the line end.
  std::string line = "Font0=" + std::string(194, 'a');
  // Exactly 131 characters before the line end: the line end alone is a
  // second, blank, line.
  std::string exact = "Font1=" + std::string(125, 'b');
  Read(line + "\n" + exact + "\n" + "Font2=c\n");
  auto entries = Entries();
  // Three lines give four entries: the tail of the first makes one of its own, and the blank rest
  // of the second makes none.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_STREQ(entries[0]->Key, "Font0");
  EXPECT_EQ(std::string(entries[0]->Value), std::string(125, 'a'));
  EXPECT_EQ(entries[0]->LineNumber, 1);
  // The tail holds no '=', so it is kept as a value under the empty key. Pieces are numbered like
  // lines, which makes this one 2.
  EXPECT_STREQ(entries[1]->Key, "");
  EXPECT_EQ(std::string(entries[1]->Value), std::string(69, 'a'));
  EXPECT_EQ(entries[1]->LineNumber, 2);
  EXPECT_STREQ(entries[2]->Key, "Font1");
  EXPECT_EQ(std::string(entries[2]->Value), std::string(125, 'b'));
  EXPECT_EQ(entries[2]->LineNumber, 3);
  EXPECT_STREQ(entries[3]->Key, "Font2");
  EXPECT_EQ(entries[3]->LineNumber, 5);  // line 4 was the blank rest of line 3
}

TEST_F(ConfigTest, EveryLineCountsForLineNumbers) {
  Read(";comment\nA=1\n\n   \n[S]\n; more\nB=2\n");
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->LineNumber, 2);
  EXPECT_EQ(entries[1]->LineNumber, 7);
  EXPECT_STREQ(entries[1]->Section, "S");
}

TEST_F(ConfigTest, EntriesOfOneSectionShareOneCopyOfItsName) {
  Read("a=0\n[S]\nb=1\nc=2\n[S]\nd=3\n");
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_STREQ(entries[0]->Section, "");
  // EXPECT_EQ on these pointers compares addresses, not text; equal names in separate copies would
  // fail here.
  EXPECT_EQ(entries[1]->Section, entries[2]->Section);
  EXPECT_NE(entries[2]->Section, entries[3]->Section);  // a second section line
}

TEST_F(ConfigTest, MissingFileLeavesTheStoreEmpty) {
  // A missing file is no error: the result is 0 and lookups fall back to the caller's default,
  // null included.
  EXPECT_EQ(ReadConfigFile("C:\\NONE.CFG"), 0);
  EXPECT_EQ(ConfigEntries(), nullptr);
  EXPECT_STREQ(GetConfigString("Texts", "TextExt", "*.txt"), "*.txt");
  EXPECT_EQ(GetConfigString("Fonts", "Font0", nullptr), nullptr);
  EXPECT_EQ(GetConfigInt("Options", "InvStat", 1), 1);
}

TEST(ConfigTrimTest, TrimSpaceAndUnquoteInPlace) {
  char a[] = " \t\v\f\r\nab c\r\n\f\v\t ";
  char* t = TrimSpace(a);
  // Six white-space characters are skipped by moving the pointer; the trailing ones are cut off
  // inside the buffer, hence the writable arrays in this test.
  EXPECT_EQ(t, a + 6);
  EXPECT_STREQ(t, "ab c");
  char blank[] = " \t ";
  EXPECT_STREQ(TrimSpace(blank), "");
  char one[] = "x";
  EXPECT_EQ(TrimSpace(one), one);
  char q[] = "'a b'";
  // The result points past the opening quote, and the closing one is replaced by a terminator, as
  // the next check shows.
  EXPECT_EQ(Unquote(q), q + 1);
  EXPECT_STREQ(q + 1, "a b");
  // A lone quote is both first and last character, yet it is not a pair and must stay.
  char single[] = "'";
  EXPECT_EQ(Unquote(single), single);
  EXPECT_STREQ(single, "'");
  char two[] = "''";
  EXPECT_STREQ(Unquote(two), "");
  char half[] = "'ab";
  EXPECT_EQ(Unquote(half), half);
  EXPECT_STREQ(half, "'ab");
}

TEST(ConfigStrdupTest, NoneEndsTheProcessWithItsMessage) {
  TestHost host;
  ::testing::internal::CaptureStderr();
  // Under the test host, the exit arrives as a HostExit exception, so the test can check the
  // status and go on; reaching the line after the call is a failure.
  try {
    db_strdup(nullptr);
    ADD_FAILURE() << "db_strdup returned";
  } catch (const HostExit& e) {
    EXPECT_EQ(e.status, 255);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "out of mem in db_strdup\n");
  char* copy = db_strdup("abc");
  EXPECT_STREQ(copy, "abc");
  // The copy belongs to the caller and is released as an array.
  delete[] copy;
}

}  // namespace
}  // namespace kw
