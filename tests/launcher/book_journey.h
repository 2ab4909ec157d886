// The journey of a reader with a book of their own, run with any kw binary
// (the build's or an installed one) over the library in HOME: `kw BOOK`
// reaches the file selector with the book chosen, Enter opens it, paging on
// and quitting leaves KW.SAV and the book's page index in the library, and
// the next `kw BOOK` finds the book already there and opens it at the same
// page.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace kw::testing {

inline void BookJourney(const std::string& kw, const std::string& home, const RunOptions& env) {
  namespace fs = std::filesystem;
  std::string book = home + "/Downloads/A Long Tale.txt";
  fs::create_directories(home + "/Downloads");
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "Paragraph " + std::to_string(i) + " of a tale told slowly.\n\n";
  WriteBytes(book, text);
  fs::path library = home + "/.local/share/kw";

  std::string first = home + "/first.bin", paged = home + "/paged.bin", again = home + "/again.bin";
  RunResult r = RunProgram(kw, {"--keys={vram:" + first + "}{Enter}  {vram:" + paged + "}q", book}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes((library / "KW/KW.SAV").string()), "C:\\BOOKS\\LONGTALE.TXT\r\n");
  EXPECT_TRUE(FileExists((library / "BOOKS/LONGTALE.KWP").string()));
  EXPECT_EQ(ReadBytes(first).size(), 3840u);

  r = RunProgram(kw, {"--keys={Enter}{vram:" + again + "}q", book}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  int texts = 0;
  for (const auto& e : fs::directory_iterator(library / "BOOKS")) {
    texts += e.path().extension() == ".TXT";
  }
  EXPECT_EQ(texts, 1);
  // The page shown after Enter is the page left (the third), not the first.
  EXPECT_EQ(ReadBytes(again), ReadBytes(paged));
  EXPECT_NE(ReadBytes(again), ReadBytes(first));
}

}  // namespace kw::testing
