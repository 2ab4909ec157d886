// Books picked on the web page: their DOS names and how they are stored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "frontends/web/web_import.h"

namespace kw::host::web {
namespace {

namespace fs = std::filesystem;

bool InSet(const std::string& name, void* context) {
  return static_cast<std::set<std::string>*>(context)->count(name) > 0;
}

TEST(WebImport, DosNames) {
  struct Case {
    const char* file;
    std::set<std::string> taken;
    const char* name;
  };
  const Case cases[] = {
      {"War and Peace.epub", {}, "WARANDPE.TXT"},
      {"story.txt", {}, "STORY.TXT"},
      {"/sdcard/Download/notes.md", {}, "NOTES.TXT"},
      {"C:\\Books\\a.b.c.txt", {}, "ABC.TXT"},
      {"Café – été.txt", {}, "CAFT.TXT"},
      {"...", {}, "BOOK.TXT"},
      {".hidden", {}, "HIDDEN.TXT"},
      {"README", {}, "README.TXT"},
      {"story.txt", {"STORY.TXT"}, "STORY~1.TXT"},
      {"War and Peace.txt", {"WARANDPE.TXT", "WARAND~1.TXT"}, "WARAND~2.TXT"},
  };
  for (const Case& c : cases) {
    std::set<std::string> taken = c.taken;
    EXPECT_EQ(BookDosName(c.file, &InSet, &taken), c.name) << c.file;
  }
  std::set<std::string> all;
  all.insert("A.TXT");
  for (int n = 1; n <= 99; ++n) all.insert("A~" + std::to_string(n) + ".TXT");
  EXPECT_EQ(BookDosName("a.txt", &InSet, &all), "");
  all.erase("A~99.TXT");
  EXPECT_EQ(BookDosName("a.txt", &InSet, &all), "A~99.TXT");
}

class WebImportDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kw-web-import-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Read(const std::string& name) const {
    std::ifstream f(dir_ + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir_;
};

TEST_F(WebImportDir, TextsAreStoredAsDosTexts) {
  // UTF-8 becomes code page 437 with CR LF line ends; plain ASCII gets CR LF.
  ImportResult r = ImportBook("café.txt", "caf\xC3\xA9\nline two\n", dir_);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.dos_name, "CAF.TXT");
  EXPECT_EQ(Read("CAF.TXT"), "caf\x82\r\nline two\r\n");
  r = ImportBook("plain.txt", "one\ntwo", dir_);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Read("PLAIN.TXT"), "one\r\ntwo\r\n");
  // Not valid UTF-8: a DOS text already, kept byte for byte.
  const std::string dos = "caf\x82 \xAE" "quoted\xAF\r\n\x1A";
  r = ImportBook("dos.txt", dos, dir_);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Read("DOS.TXT"), dos);
}

TEST_F(WebImportDir, TheSameBookIsNotStoredTwiceAnotherGetsItsOwnName) {
  ASSERT_TRUE(ImportBook("book.txt", "first\r\n", dir_).ok);
  ImportResult again = ImportBook("book.txt", "first\r\n", dir_);
  EXPECT_TRUE(again.ok && again.existed);
  EXPECT_EQ(again.dos_name, "BOOK.TXT");
  ImportResult other = ImportBook("BOOK.txt", "second\r\n", dir_);
  ASSERT_TRUE(other.ok);
  EXPECT_FALSE(other.existed);
  EXPECT_EQ(other.dos_name, "BOOK~1.TXT");
  EXPECT_EQ(Read("BOOK.TXT"), "first\r\n");
  EXPECT_EQ(ImportBook("book.txt", "second\r\n", dir_).dos_name, "BOOK~1.TXT");
  // A symbolic link under the name is never written through.
  fs::create_symlink(dir_ + "/BOOK.TXT", dir_ + "/LINK.TXT");
  ImportResult link = ImportBook("link.txt", "third\r\n", dir_);
  ASSERT_TRUE(link.ok);
  EXPECT_EQ(link.dos_name, "LINK~1.TXT");
  EXPECT_EQ(Read("BOOK.TXT"), "first\r\n");
}

TEST_F(WebImportDir, WhatIsNoTextIsRefused) {
  struct Case {
    std::string data;
    const char* error;
  };
  const Case cases[] = {
      {std::string("PK\x03\x04rest", 8), "EPUB"},
      {std::string("text\0binary", 11), "not a text"},
      {"", "empty"},
  };
  for (const Case& c : cases) {
    ImportResult r = ImportBook("x.txt", c.data, dir_);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
  EXPECT_TRUE(fs::is_empty(dir_));
  ImportResult r = ImportBook("x.txt", "text", dir_ + "/missing");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot be stored"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace kw::host::web
