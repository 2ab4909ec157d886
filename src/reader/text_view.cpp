// The reading view: an open text with its window, the page loop and the main
// menu.
#include "reader/text_view.h"

#include <new>

#include "config/config.h"
#include "dialogs/select_list.h"
#include "display/window.h"
#include "fonts/window_title.h"
#include "reader/bookmarks.h"
#include "reader/page_index.h"
#include "reader/page_layout.h"
#include "reader/status_line.h"
#include "reader/text_doc.h"

namespace kw {

int16_t LastMenuPos = 0;

// Every command of the reader, with the key that also works directly while
// reading. The position chosen selects the command in MenuCommands.
const ListItem MainMenu[] = {
    {" New Text ... [/]", 0x2F, 0},
    {" Del Text ... [Del]", 0x5300, 1},
    {" Sel Font ... [\"]", 0x22, 2},
    {" Nxt Font     [*]", 0x2A, 3},
    {" First Page   [-]", 0x2D, 4},
    {" Last  Page   [+]", 0x2B, 5},
    {" Drop Bmk ... [.]", 0x2E, 6},
    {" Goto Bmk ... [=]", 0x3D, 7},
    {" Full rescan  [<]", 0x3C, 8},
    {" Scan to end  [>]", 0x3E, 9},
    {" About KW ... [?]", 0x3F, 10},
    {" Quit         [Q]", 0x71, 11},
    {nullptr, 0, 0},
};

const KeyCode MenuCommands[] = {0x2F, 0x5300, 0x22, 0x2A, 0x2D, 0x2B, 0x2E,
                                0x3D, 0x3C, 0x3E, 0x3F, 0x71, 0};

TextView* OpenTextView(const char* path, int16_t x, int16_t y, int16_t w, int16_t h,
                       bool save, const char* title) {
  if (GetConfigInt("Options", "TextFrame", 1) == 0) title = nullptr;
  TextView* view = new (std::nothrow) TextView{nullptr, nullptr};
  if (!view) return nullptr;
  view->Doc = OpenTextDoc(path);
  if (!view->Doc) {
    delete view;
    return nullptr;
  }
  LoadPageIndex(view->Doc);
  view->TextWindow = CreateTitledWindow(VideoMemory, x, y, w, h, save, title);
  if (!view->TextWindow) {
    CloseTextDoc(view->Doc);
    delete view;
    return nullptr;
  }
  return view;
}

void CloseTextView(TextView* view, bool save) {
  if (!view) return;
  if (save) SavePageIndex(view->Doc);
  CloseTextDoc(view->Doc);
  FreeWindow(view->TextWindow);
  delete view;
}

KeyCode GetCommandKey() {
  KeyCode key = ReadKey();
  if (key == kKeyEsc) return kKeyF9;
  if (key == kKeyF10 || key == kKeyMenu) {
    int16_t position = RunList(3, 1, " Select ", MainMenu, LastMenuPos);
    LastMenuPos = position;
    if (position < 0) {
      LastMenuPos = 0;
      return 0;
    }
    return MenuCommands[position];
  }
  return key;
}

KeyCode ReadPages(TextView* view) {
  TextDoc* doc = view->Doc;
  for (;;) {
    SeekPage(doc, doc->CurrentPage);
    if (RenderPage(doc, view->TextWindow, true) == 1) {
      // The page filled the window: where it ended is where the next begins.
      // Page 999 is the last the table can hold, so its successor is dropped.
      int32_t next = ParsePosition(doc);
      int next_page = doc->CurrentPage + 1;
      if (next_page < kMaxPages) {
        doc->PageStarts[next_page] = next;
        if (next_page >= doc->PageCount) ++doc->PageCount;
      }
    }
    ShowStatus(doc);

    KeyCode key = GetCommandKey();
    if (key >= '0' && key <= '9') {
      doc->Bookmarks[key - '0'] = doc->PageStarts[doc->CurrentPage];
    }
    switch (key) {
      case kKeySpace:
      case kKeyRight:
        if (doc->CurrentPage + 1 < doc->PageCount) ++doc->CurrentPage;
        break;
      case kKeyLeft:
        if (doc->CurrentPage > 0) --doc->CurrentPage;
        break;
      case '+':
        doc->CurrentPage = static_cast<int16_t>(doc->PageCount - 1);
        break;
      case '-':
        doc->CurrentPage = 0;
        break;
      case '.':
        DropBookmark(doc);
        break;
      case '=':
        GotoBookmark(doc);
        break;
      default:
        return key;
    }
  }
}

}  // namespace kw
