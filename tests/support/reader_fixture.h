// Helpers of the reader tests: texts written under C:, fonts built by the
// tests and loaded through the host, and the word reader's events as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fonts/font.h"
#include "fonts/font_table.h"
#include "reader/text_doc.h"
#include "support/fixture_font.h"
#include "support/test_host.h"

namespace kw::testing {

// A font built from `design`, written to A:\<name> and loaded from there.
// Released when the holder goes.
class TestFont {
 public:
  TestFont(TestHost& host, const FontDesign& design, const std::string& name = "TEST.FNT") {
    std::vector<uint8_t> image = BuildFont(design);
    std::string path = host.HostPathA(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(image.data(), 1, image.size(), f);
      std::fclose(f);
    }
    font_ = LoadFont(("A:\\" + name).c_str());
  }
  ~TestFont() {
    if (font_ != nullptr) FreeFont(font_);
  }
  TestFont(const TestFont&) = delete;
  TestFont& operator=(const TestFont&) = delete;
  Font* get() const { return font_; }

 private:
  Font* font_ = nullptr;
};

// Owns a TextDoc.
struct DocCloser {
  void operator()(TextDoc* doc) const { CloseTextDoc(doc); }
};
using DocPtr = std::unique_ptr<TextDoc, DocCloser>;

// Writes `bytes` as C:\<name> and opens it.
inline DocPtr OpenText(TestHost& host, const std::string& bytes,
                       const std::string& name = "T.TXT") {
  host.WriteFile(name, bytes);
  return DocPtr(OpenTextDoc(("C:\\" + name).c_str()));
}

// One event as text: the word itself, "EOL" or "EOT".
inline std::string NextEvent(TextDoc* doc) {
  int16_t status = -1;
  char* word = NextWord(doc, status);
  switch (status) {
    case WordFound:
      return word;
    case EndOfLine:
      return "EOL";
    case EndOfText:
      return "EOT";
    default:
      return "?" + std::to_string(status);
  }
}

// Every event up to and including the first EndOfText (at most `limit`).
inline std::vector<std::string> AllEvents(TextDoc* doc, size_t limit = 100000) {
  std::vector<std::string> out;
  while (out.size() < limit) {
    out.push_back(NextEvent(doc));
    if (out.back() == "EOT") break;
  }
  return out;
}

}  // namespace kw::testing
