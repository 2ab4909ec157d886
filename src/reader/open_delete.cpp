// The open and delete commands, through the file selector.
#include "reader/open_delete.h"

#include <cstring>

#include "dialogs/file_selector.h"
#include "dialogs/select_list.h"
#include "display/window.h"
#include "machine/machine.h"
#include "reader/page_index.h"
#include "reader/text_doc.h"
#include "reader/text_view.h"

namespace kw {

namespace {

// Copies a path into a buffer of kDosPathSize; the selector's result lives in a
// static buffer that the next selection would overwrite.
void CopyPath(char (&to)[kDosPathSize], const char* from) {
  std::strncpy(to, from, kDosPathSize - 1);
  to[kDosPathSize - 1] = '\0';
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// DOS paths name the same file whatever the case of their letters.
bool SamePath(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (UpperAscii(*a) != UpperAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

// The file name: the part of the path after its last backslash.
const char* FileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

}  // namespace

TextView* OpenTextCommand(TextView* view) {
  const char* start = view ? view->Doc->Path : ReadLastText();
  const char* chosen = SelectTextFile(3, 1, " Select text ", start);
  if (!chosen) return view;
  char path[kDosPathSize];
  CopyPath(path, chosen);
  if (view) CloseTextView(view, true);
  const WindowPlace place = TextWindowPlace(StatusWindow->FrameTop);
  return OpenTextView(path, place.X, place.Y, place.W, place.H, false, FileNameOf(path));
}

TextView* DeleteTextCommand(TextView* view) {
  const char* chosen = SelectTextFile(3, 1, " Text to delete ? ", view->Doc->Path);
  if (!chosen) return view;
  char path[kDosPathSize];
  CopyPath(path, chosen);
  InvertWindow(view->TextWindow);
  if (AskYesNo("Sure delete file ?", 0)) {
    if (SamePath(view->Doc->Path, path)) {
      // The open text goes first, so that its file is closed (and its page
      // index written) before it is deleted.
      InvertWindow(view->TextWindow);
      CloseTextView(view, true);
      view = nullptr;
    }
    CurrentHost().Remove(path);
    const char* index = PageIndexPath(path);
    if (index) CurrentHost().Remove(index);
  }
  if (view) InvertWindow(view->TextWindow);
  return view;
}

}  // namespace kw
