// The code page a book is written in, chosen among a library's: the one that
// holds its letters; what none holds counted and named; combining marks and
// variation selectors dropped; right-to-left texts refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/library_config.h"
#include "convert/codepage.h"
#include "convert/convert.h"
#include "tools/tool_test_util.h"

namespace {

using namespace kw::tool_testing;

// The code pages of the default set-up, KW.cfg's first.
const std::vector<CodePage> kLibrary = {CodePage::Cp437, CodePage::Cp852, CodePage::Cp866, CodePage::Cp1125,
                                        CodePage::Cp737, CodePage::Cp857, CodePage::Cp775};

ConvertResult Convert(const std::string& text, std::vector<CodePage> choose = kLibrary) {
  ConvertOptions options;
  options.choose_from = std::move(choose);
  return ConvertToDos(text, options);
}

struct Choice {
  const char* language;
  const char* text;
  CodePage expected;
};

const Choice kChoices[] = {
    {"English", "The quick brown fox \xE2\x80\x94 \xE2\x80\x9Cjumps\xE2\x80\x9D\xE2\x80\xA6", CodePage::Cp437},
    {"German", "Fr\xC3\xBChst\xC3\xBC""ck f\xC3\xBCr Stra\xC3\x9F""e und \xC3\x84rger", CodePage::Cp437},
    {"French", "No\xC3\xABl \xC3\xA0 l'\xC3\xA9t\xC3\xA9, \xC3\xA7""a", CodePage::Cp437},
    {"Russian", "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91", CodePage::Cp866},
    {"Ukrainian", "\xD0\x87\xD0\xB6\xD0\xB0\xD0\xBA \xD1\x96 \xD2\x91\xD0\xB5\xD0\xB4\xD0\xB7\xD1\x8C",
     CodePage::Cp1125},
    {"Greek", "\xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89", CodePage::Cp737},
    {"Polish", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85", CodePage::Cp852},
    {"Czech", "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", CodePage::Cp852},
    {"Hungarian", "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p",
     CodePage::Cp852},
    {"Turkish", "Ya\xC4\x9F\xC4\xB1z \xC5\x9Fof\xC3\xB6r \xC4\xB0stanbul", CodePage::Cp857},
    {"Lithuanian", "\xC4\xAElinkdama \xC5\xA1paga pragr\xC4\x99\xC5\xBE\xC4\x97 arb\xC5\xAB\xC4\x85", CodePage::Cp775},
    {"Latvian", "Gl\xC4\x81\xC5\xBE\xC5\xA1\xC4\xB7\xC5\xAB\xC5\x86""a r\xC5\xAB\xC4\xB7\xC4\xAB\xC5\xA1i",
     CodePage::Cp775},
};

TEST(CodePageChoice, EachLanguageGetsTheCodePageOfItsLetters) {
  for (const Choice& c : kChoices) {
    ConvertResult r = Convert(c.text);
    ASSERT_TRUE(r.ok) << c.language << ": " << r.error;
    EXPECT_EQ(r.code_page, c.expected) << c.language << ": " << CodePageName(r.code_page);
    EXPECT_EQ(r.not_in_code_page, 0u) << c.language;
    EXPECT_EQ(r.unmapped, 0u) << c.language;
  }
  // A library with one code page writes every book in it.
  ConvertResult r = Convert(kChoices[3].text, {CodePage::Cp437});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.code_page, CodePage::Cp437);
  EXPECT_EQ(r.not_in_code_page, 10u);
  // A tie goes to the first: cp437 before cp852 for a text of ASCII alone.
  EXPECT_EQ(ChooseCodePage(kLibrary, CharCounts()), CodePage::Cp437);
}

// What the code page lacks is counted and named, the typographic characters
// (quotes, dashes, special spaces) apart; a letter written as its base
// letter is a loss too.
TEST(CodePageChoice, WhatTheCodePageLacksIsCountedAndNamed) {
  ConvertOptions options;  // cp437
  ConvertResult r = ConvertToDos("\xE2\x98\x83 \xC5\x82\xC3\xB3" "d\xC5\xBA \xE2\x80\x9Cok\xE2\x80\x9D\xC2\xA0\xE2\x80\x93"
                                 " \xE2\x98\x83 \xEF\xAC\x81",
                                 options);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "? l\xA2" "dz \"ok\" - ? fi\r\n");
  EXPECT_EQ(r.not_in_code_page, 4u);  // ☃ twice, ł, ź
  EXPECT_EQ(r.not_in_code_page_chars, (std::map<char32_t, size_t>{{0x2603, 2}, {0x142, 1}, {0x17A, 1}}));
}

// A mark after a letter with a precomposed form gives that letter; other
// marks and variation selectors are dropped after their letter.
TEST(CodePageChoice, CombiningMarksAndVariationSelectors) {
  struct Case {
    const char* in;
    const char* out;  // cp437
  } cases[] = {
      {"e\xCC\x81t\xC3\xA9", "\x82t\x82"},                // e + acute: é
      {"a\xCC\xA3 b", "a b"},                             // a + dot below: no such letter in cp437
      {"o\xCC\x81\xCC\xA3", "\xA2"},                      // ó, then the dot below dropped
      {"\xE2\x99\xA5\xEF\xB8\x8F!", "?!"},                // ♥ + VS16 (cp437 has ♥ at 3, a control code)
      {"\xE2\x98\xBA\xEF\xB8\x8E x", "? x"},              // ☺ + VS15
      {"\xD0\xB8\xCC\x86", "\xA9"},                       // и + breve in cp866: й
      {"\xCE\xB1\xCC\x81\xCE\xB9\xCC\x88\xCC\x81", "\xE1\xE4"},  // α + tonos in cp737: ά; ι + dialytika + tonos: ΐ, which cp737 writes as ϊ
      {"x\xE2\x83\x97 y\xE1\xB7\x80", "x y"},             // marks of the other combining blocks
      {"\xD7\xA9\xD7\x81\xD6\xB8", "?"},                   // a Hebrew letter with its points
  };
  for (const Case& c : cases) {
    ConvertOptions options;
    if (std::string(c.in).find("\xD0\xB8") == 0) options.code_page = CodePage::Cp866;
    if (std::string(c.in).find("\xCE\xB1") == 0) options.code_page = CodePage::Cp737;
    ConvertResult r = ConvertToDos(c.in, options);
    ASSERT_TRUE(r.ok) << c.in;
    EXPECT_EQ(r.text, std::string(c.out) + "\r\n") << c.in;
  }
}

// A text written in a right-to-left script is refused, saying so; a Latin
// text quoting a few such words is not.
TEST(CodePageChoice, RightToLeftTextsAreRefused) {
  const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
  const std::string arabic = "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85";
  for (const auto& [text, script] : {std::pair{hebrew, "Hebrew"}, {arabic, "Arabic"},
                                     {"Title: " + hebrew + " " + hebrew, "Hebrew"}}) {
    ConvertResult r = Convert(text);
    EXPECT_FALSE(r.ok) << script;
    EXPECT_NE(r.error.find(std::string("written in ") + script + ", a right-to-left script"), std::string::npos)
        << r.error;
  }
  ConvertResult r = Convert("The word " + hebrew + " means peace, and it is said in greeting by many people.");
  EXPECT_TRUE(r.ok) << r.error;
  // Without a choice (kwtext's plain conversion), nothing is refused.
  ConvertOptions options;
  EXPECT_TRUE(ConvertToDos(hebrew, options).ok);
}

TEST(CodePageChoice, SetUpProgramsBesideTheProgram) {
  EXPECT_EQ(kwimport::CodePageExe("C:\\KW\\KW.EXE", CodePage::Cp866), "C:\\KW\\KW866.EXE");
  EXPECT_EQ(kwimport::CodePageExe("C:\\KW\\KW.EXE", CodePage::Cp1125), "C:\\KW\\KW1125.EXE");
  EXPECT_EQ(kwimport::CodePageExe("C:\\KW\\KW.EXE", CodePage::Latin1), "C:\\KW\\KW.EXE");
  EXPECT_EQ(kwimport::ConfigPathOf("C:\\KW\\KW866.EXE"), "C:\\KW\\KW866.cfg");
  EXPECT_EQ(kwimport::ConfigPathOf("C:\\K.W\\KW"), "C:\\K.W\\KW.cfg");
}

}  // namespace
