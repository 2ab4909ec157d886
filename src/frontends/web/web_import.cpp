#include "frontends/web/web_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/convert.h"

namespace kw::host::web {

namespace {

constexpr size_t kSniffBytes = 4096;

bool SameBytes(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<size_t>(st.st_size) == data.size();
  char buf[8192];
  size_t at = 0;
  while (same && at < data.size()) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0 || at + static_cast<size_t>(n) > data.size() ||
        std::memcmp(buf, data.data() + at, static_cast<size_t>(n)) != 0) {
      same = false;
      break;
    }
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}

// Creates `path` (never over an existing file) holding `data`; false with
// `error` the errno value when it cannot, and no file left behind.
bool WriteNew(const std::string& path, std::string_view data, int* error) {
  *error = 0;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  size_t at = 0;
  while (at < data.size()) {
    ssize_t n = ::write(fd, data.data() + at, data.size() - at);
    if (n <= 0) {
      *error = n < 0 ? errno : ENOSPC;
      break;
    }
    at += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && *error == 0) *error = errno;
  if (at == data.size() && *error == 0) return true;
  ::unlink(path.c_str());
  return false;
}

}  // namespace

BookKind DetectBook(std::string_view data) {
  if (data.size() >= 4 && data.substr(0, 4) == std::string_view("PK\x03\x04", 4))
    return BookKind::Epub;
  if (data.substr(0, kSniffBytes).find('\0') != std::string_view::npos) return BookKind::Unknown;
  return BookKind::Text;
}

std::string BookDosName(std::string_view file_name,
                        bool (*taken)(const std::string& name, void* context), void* context) {
  size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  size_t dot = file_name.rfind('.');
  std::string_view stem = dot == 0 || dot == std::string_view::npos ? file_name
                                                                     : file_name.substr(0, dot);
  std::string base;
  for (char c : stem) {
    if (base.size() == 8) break;
    if (c >= 'a' && c <= 'z') base.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) base.push_back(c);
  }
  if (base.empty()) base = "BOOK";
  std::string name = base + ".TXT";
  for (int n = 1; taken(name, context); ++n) {
    if (n > 99) return {};
    std::string tail = "~" + std::to_string(n);
    name = base.substr(0, 8 - tail.size()) + tail + ".TXT";
  }
  return name;
}

ImportResult ImportBook(std::string_view file_name, std::string_view data,
                        const std::string& books_dir) {
  ImportResult r;
  std::string text;
  switch (DetectBook(data)) {
    case BookKind::Epub:
      r.error = "EPUB books cannot be read in this version; pick a text file";
      return r;
    case BookKind::Unknown:
      r.error = "this file is not a text";
      return r;
    case BookKind::Text: {
      // UTF-8 (plain ASCII too, so that its line ends become CR LF) is
      // converted; a text that is not valid UTF-8 is taken as a DOS text.
      kwtools::ConvertResult c = kwtools::ConvertToDos(data, kwtools::ConvertOptions{});
      if (c.ok) text = std::move(c.text);
      else text.assign(data);
      break;
    }
  }
  if (text.empty()) {
    r.error = "the file is empty";
    return r;
  }
  // A name is taken when a file of that name is there and holds other bytes;
  // the same bytes end the search at once.
  struct Search {
    const std::string& dir;
    std::string_view text;
    std::string same;
  } search{books_dir, text, {}};
  auto taken = [](const std::string& name, void* context) {
    auto* s = static_cast<Search*>(context);
    std::string path = s->dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno != ENOENT;
    if (SameBytes(path, s->text)) {
      s->same = name;
      return false;
    }
    return true;
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    search.same.clear();
    std::string name = BookDosName(file_name, taken, &search);
    if (name.empty()) {
      r.error = "too many books of that name are stored";
      return r;
    }
    if (search.same == name) {
      r.ok = true;
      r.existed = true;
      r.dos_name = name;
      return r;
    }
    int error = 0;
    if (WriteNew(books_dir + "/" + name, text, &error)) {
      r.ok = true;
      r.dos_name = name;
      return r;
    }
    if (error != EEXIST) {
      r.error = std::string("the book cannot be stored: ") + std::strerror(error);
      return r;
    }
    // The name was taken between the search and the write: search again.
  }
  r.error = "the book cannot be stored";
  return r;
}

}  // namespace kw::host::web
