// A file read into memory of its own, given back page by page as the reader
// is done with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/file_io.h"
#include "tools/tool_test_util.h"

namespace {

using kw::tool_testing::TempDir;
using kw::tool_testing::WriteBytes;

TEST(FileBytes, ReadsARegularFileAndGivesBackWholePagesBeforeAnOffset) {
  TempDir dir;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::string text;
  for (size_t i = 0; text.size() < 5 * page + 100; ++i) text += "line " + std::to_string(i) + "\n";
  WriteBytes(dir / "book.txt", text);
  kwtools::FileBytes file;
  std::string error;
  ASSERT_TRUE(kwtools::ReadRegularFile(dir / "book.txt", 1 << 20, &file, &error)) << error;
  ASSERT_EQ(file.view(), text);
  // Up to an offset inside the third page: the first two pages go, the rest stays.
  file.Release(2 * page + 10);
  EXPECT_EQ(file.view().substr(0, 2 * page), std::string(2 * page, '\0'));
  EXPECT_EQ(file.view().substr(2 * page), text.substr(2 * page));
  file.Release(page);  // behind what is given back already: nothing more
  EXPECT_EQ(file.view().substr(2 * page), text.substr(2 * page));
  file.Release(text.size());
  EXPECT_EQ(file.view().substr(5 * page), text.substr(5 * page));  // the part of a page at the end stays
}

TEST(FileBytes, RefusesWhatReadRegularFileRefuses) {
  TempDir dir;
  WriteBytes(dir / "big.txt", std::string(100, 'x'));
  ::mkdir((dir / "folder").c_str(), 0755);
  ::mkfifo((dir / "pipe").c_str(), 0644);
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir / "big.txt", "larger than 99 bytes"},
      {dir / "folder", "a folder"},
      {dir / "pipe", "not a regular file"},
      {dir / "missing.txt", "No such file or directory"},
  };
  for (const Case& c : cases) {
    kwtools::FileBytes file;
    std::string error;
    EXPECT_FALSE(kwtools::ReadRegularFile(c.path, 99, &file, &error)) << c.path;
    EXPECT_EQ(error, c.path + ": " + c.message);
    EXPECT_TRUE(file.view().empty());
  }
  kwtools::FileBytes empty;
  std::string error;
  WriteBytes(dir / "empty.txt", "");
  EXPECT_TRUE(kwtools::ReadRegularFile(dir / "empty.txt", 99, &empty, &error)) << error;
  EXPECT_TRUE(empty.view().empty());
}

}  // namespace
