// The ten bookmarks of a text: the lists that drop and visit them.
#include "reader/bookmarks.h"

#include <cstdio>

#include "dialogs/message_box.h"
#include "dialogs/select_list.h"
#include "reader/text_doc.h"

namespace kw {

int16_t LastBookmarkPos = 0;

// Only lower-case answers count; Esc and F9 count as no.
const KeyCode MismatchKeys[] = {'n', 'y', 0};

int16_t ChooseBookmark(TextDoc* doc, const char* title) {
  char labels[kBookmarks][80];
  ListItem items[kBookmarks + 1];
  for (int n = 0; n < kBookmarks; ++n) {
    int page = PageOfPosition(doc, doc->Bookmarks[n]) + 1;
    std::snprintf(labels[n], sizeof labels[n], "#%d (Page %d)", n, page);
    items[n] = ListItem{labels[n], static_cast<KeyCode>('0' + n),
                        static_cast<uint16_t>(n)};
  }
  items[kBookmarks] = ListItem{nullptr, 0, 0};
  int16_t r = RunList(3, 1, title, items, LastBookmarkPos);
  if (r >= 0) LastBookmarkPos = r;
  return r;
}

void DropBookmark(TextDoc* doc) {
  int16_t n = ChooseBookmark(doc, " Drop bookmark ");
  if (n < 0) return;
  doc->Bookmarks[n] = doc->PageStarts[doc->CurrentPage];
}

int16_t GotoBookmark(TextDoc* doc) {
  int16_t n = ChooseBookmark(doc, " Goto bookmark ");
  if (n < 0) return n;
  int32_t mark = doc->Bookmarks[n];
  int16_t page = PageOfPosition(doc, mark);
  // A negative position (from a damaged page-index file) lies before every
  // page; it is shown as the first page rather than as page -1.
  if (page < 0) page = 0;
  if (page > 0 && doc->PageStarts[page] != mark) {
    int16_t a = MessageBox(
        " | Bookmark and page | positions differ. |  correct page pos ? | ([Y]es/[N]o) | ",
        "Position mismatch", MismatchKeys);
    if (a > 0) doc->PageStarts[page] = mark;
    MessageBox(" | Eventually do a | rescan, and set | bookmark anew | ", "Done", nullptr);
  }
  doc->CurrentPage = page;
  return page;
}

}  // namespace kw
