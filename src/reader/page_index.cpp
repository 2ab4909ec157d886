// Page-index files (.KWP beside each text) and the last-text file KW.SAV, as
// reader/page_index_format.h defines them.
//
// Saving never touches the old file
// until the new one is complete: it is written as a new file of its own
// under a name no file of the same directory has, every write and the close
// (which flushes it to the disk) are checked, and only then does the new file
// replace the old one in one step.
#include "reader/page_index.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "fonts/font_table.h"
#include "machine/machine.h"
#include "reader/page_index_format.h"
#include "reader/text_doc.h"

namespace kw {
namespace {

// Where the file name of a path begins: after its last '\', '/' or ':'.
const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

// `path` with the extension of its file name (from the file name's last '.')
// replaced by `ext`, or with `ext` appended when the file name has none. A '.'
// in a directory name is never taken for the extension, so that C:\OLD.TXT\A
// and C:\OLD.B do not share a file. False when the result would not fit the
// 80-character buffer `out`: paths are refused, never cut.
bool ReplaceExtension(const char* path, const char* ext, char (&out)[kDosPathSize]) {
  const char* dot = std::strrchr(FileNamePart(path), '.');
  size_t stem = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
  size_t ext_length = std::strlen(ext);
  if (stem + ext_length > static_cast<size_t>(kDosPathSize - 1)) return false;
  std::memcpy(out, path, stem);
  std::memcpy(out + stem, ext, ext_length + 1);
  return true;
}

// The path of KW.SAV in ProgramDir; false when it would not fit.
bool LastTextPath(char (&out)[kDosPathSize]) {
  int n = std::snprintf(out, sizeof out, "%s%s", ProgramDir, kLastTextFile);
  return n >= 0 && n < kDosPathSize;
}

// Lines written to a new file; the first failure is kept.
class LineWriter {
 public:
  explicit LineWriter(DosStream* stream) : stream_(stream) {}
  void Int(int value) { Format("%d\n", value); }
  void Long(long value) { Format("%ld\n", value); }
  void Text(const char* text) {
    Put(text, std::strlen(text));
    Put("\n", 1);
  }
  bool ok() const { return ok_; }

 private:
  template <typename T>
  void Format(const char* format, T value) {
    char line[24];
    int n = std::snprintf(line, sizeof line, format, value);
    if (n < 0 || n >= static_cast<int>(sizeof line)) {
      ok_ = false;
      return;
    }
    Put(line, static_cast<size_t>(n));
  }
  void Put(const char* bytes, size_t size) {
    if (ok_ && !stream_->Write(bytes, size)) ok_ = false;
  }

  DosStream* stream_;
  bool ok_ = true;
};

// Writes a new `final_path` through a temporary file beside it and replaces
// the old file only when every write and the close succeeded. The temporary
// file is made new, under a name that no file of the directory has, so that
// no file of the user's (nor a leftover of an earlier run, nor another
// reader's temporary file) is ever written into. On any failure the temporary
// file is removed and the old file is left as it was.
template <typename WriteLines>
bool WriteReplacing(const char* final_path, WriteLines write_lines) {
  char temp_path[kDosPathSize];
  const size_t folder = static_cast<size_t>(FileNamePart(final_path) - final_path);
  std::memcpy(temp_path, final_path, folder);
  temp_path[folder] = '\0';
  Host& host = CurrentHost();
  DosFile file = host.CreateUnique(temp_path, kDosPathSize, OpenMode::WriteText);
  if (!file) return false;
  LineWriter writer(file.get());
  write_lines(writer);
  bool ok = writer.ok();
  if (file->Close() != 0) ok = false;
  file.reset();
  if (ok && host.Replace(temp_path, final_path) == 0) return true;
  host.Remove(temp_path);
  return false;
}

// A decimal number as the page-index reader takes it: white space skipped, an
// optional sign, then the digits up to the first other character; no digits
// give 0. The value is accumulated in unsigned 32 bits and wraps: a number too
// long for 32 bits still reads as one definite value, with no overflow, and
// every value is checked against the text before it is used.
int32_t ParseNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// Reads the lines of a page-index file one at a time.
class LineReader {
 public:
  explicit LineReader(DosStream* stream) : stream_(stream) {}
  // The next line's number; false when the file has ended, or the line is
  // longer than any line of a page-index file can be.
  bool Next(int32_t& value) {
    char line[kPageIndexLineSize];
    int n = stream_->ReadLine(line, sizeof line);
    if (n <= 0) return false;
    if (n == kPageIndexLineSize - 1 && line[n - 1] != '\n') return false;
    value = ParseNumber(line);
    return true;
  }

 private:
  DosStream* stream_;
};

// The values of a page-index file, checked before any of them is used.
struct IndexValues {
  int32_t PageStarts[kMaxPages];
  int32_t Bookmarks[kBookmarks];
  int16_t PageCount;
  int16_t CurrentPage;
  int32_t Font;
};

// The next line's number stored into a 16-bit field, as the fields of the
// page count, the current page and the font are: the low 16 bits of the
// 32-bit number, taken as signed.
bool NextShort(LineReader& in, int16_t& value) {
  int32_t wide = 0;
  if (!in.Next(wide)) return false;
  value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(wide)));
  return true;
}

// Reads a whole page-index file. False when it ends early or any value lies
// outside the limits of a TextDoc: a page count from 1 to 1000, the first
// page at 0, no negative position, the current page below the page count.
// The limits are checked on the values as their fields hold them.
bool ReadIndexValues(DosStream* stream, IndexValues& v) {
  LineReader in(stream);
  int32_t value = 0;
  if (!NextShort(in, v.PageCount) || v.PageCount < 1 || v.PageCount > kMaxPages) return false;
  for (int i = 0; i < v.PageCount; ++i) {
    if (!in.Next(value) || value < 0) return false;
    v.PageStarts[i] = value;
  }
  if (v.PageStarts[0] != 0) return false;
  if (!NextShort(in, v.CurrentPage) || v.CurrentPage < 0 || v.CurrentPage >= v.PageCount) {
    return false;
  }
  for (int32_t& bookmark : v.Bookmarks) {
    if (!in.Next(value) || value < 0) return false;
    bookmark = value;
  }
  int16_t font = 0;
  if (!NextShort(in, font)) return false;
  v.Font = font;
  return true;
}

}  // namespace

const char* PageIndexPath(const char* text_path) {
  static char buffer[kDosPathSize];
  if (text_path == nullptr) return nullptr;
  if (!ReplaceExtension(text_path, kPageIndexExtension, buffer)) return nullptr;
  return buffer;
}

void SavePageIndex(const TextDoc* doc) {
  if (doc == nullptr) return;
  if (GetConfigInt("Options", "SaveStatus", 0) == 0) return;
  if (doc->PageCount < 1 || doc->PageCount > kMaxPages) return;
  // An index that could not be read stays as it is; like an index that
  // cannot be written, it leaves the last-text file alone too.
  if (doc->KeepIndexFile) return;
  char index_path[kDosPathSize];
  const char* name = PageIndexPath(doc->Path);
  if (name == nullptr) return;  // nothing is saved for a path that does not fit
  std::memcpy(index_path, name, std::strlen(name) + 1);
  bool saved = WriteReplacing(index_path, [doc](LineWriter& out) {
    out.Int(doc->PageCount);
    for (int i = 0; i < doc->PageCount; ++i) out.Long(doc->PageStarts[i]);
    out.Int(doc->CurrentPage);
    for (int32_t bookmark : doc->Bookmarks) out.Long(bookmark);
    out.Int(CurrentTextFont);
  });
  if (!saved) return;  // the last-text file is not written either
  char last_path[kDosPathSize];
  if (!LastTextPath(last_path)) return;
  WriteReplacing(last_path, [doc](LineWriter& out) { out.Text(doc->Path); });
}

void LoadPageIndex(TextDoc* doc) {
  if (doc == nullptr) return;
  const char* index_path = PageIndexPath(doc->Path);
  if (index_path == nullptr) return;
  DosFile file = CurrentHost().Open(index_path, OpenMode::ReadText);
  if (!file) {
    // Missing, or there but unreadable (no permission, say): only a missing
    // file may be written afresh when the text is closed.
    DosFindData found;
    doc->KeepIndexFile =
        CurrentHost().FindFirst(index_path, kAttrReadOnly | kAttrHidden | kAttrSystem, found) == 0;
    return;
  }
  // A file that fails any check is ignored as a whole: doc and the text font
  // stay exactly as they were.
  static IndexValues values;
  bool ok = ReadIndexValues(file.get(), values);
  file->Close();
  if (!ok) return;
  std::memcpy(doc->PageStarts, values.PageStarts,
              sizeof(int32_t) * static_cast<size_t>(values.PageCount));
  std::memcpy(doc->Bookmarks, values.Bookmarks, sizeof doc->Bookmarks);
  doc->PageCount = values.PageCount;
  doc->CurrentPage = values.CurrentPage;
  int32_t font = values.Font;
  CurrentTextFont = (font >= 0 && font < kFontSlots && TextFonts[font] != nullptr)
                        ? static_cast<int16_t>(font)
                        : 0;
}

const char* ReadLastText() {
  static char buffer[kDosPathSize];
  char path[kDosPathSize];
  if (!LastTextPath(path)) return nullptr;
  DosFile file = CurrentHost().Open(path, OpenMode::ReadText);
  if (!file) return nullptr;
  int n = file->ReadLine(buffer, sizeof buffer);
  bool ok = n > 0;
  if (ok && buffer[n - 1] == '\n') {
    buffer[--n] = '\0';
  } else if (ok && n == kDosPathSize - 1) {
    // The line did not end within 79 characters: unless only its line end is
    // left, it is longer than any path of a text and is refused, not cut.
    char rest[2];
    if (file->ReadLine(rest, sizeof rest) > 0 && rest[0] != '\n') ok = false;
  }
  file->Close();
  // An empty line names no text.
  if (!ok || n == 0) return nullptr;
  return buffer;
}

}  // namespace kw
