// Scanning ahead: laying out the rest of a text, without drawing it, to learn
// its page starts and page count.
#include "reader/page_scan.h"

#include "dialogs/message_box.h"
#include "display/palmtop.h"
#include "display/window.h"
#include "reader/page_layout.h"
#include "reader/status_line.h"
#include "reader/text_doc.h"
#include "reader/text_view.h"

namespace kw {

void ScanPages(TextView* view) {
  TextDoc* doc = view->Doc;
  int16_t back = doc->CurrentPage;
  Window* box = OpenMessageBox(" | Hit any key | to abort | ", " Scanning ");
  if (box) InvertWindow(box);
  // Nothing but the status line is drawn while the scan runs (pages are only
  // laid out), so each page's status line draws only what changed on it.
  StatusShown shown;
  for (;;) {
    SeekPage(doc, doc->CurrentPage);
    if (RenderPage(doc, view->TextWindow, false) == 0) {
      // The text ends on this page: now the page count is exact.
      doc->PageCount = static_cast<int16_t>(doc->CurrentPage + 1);
      break;
    }
    int next_page = doc->CurrentPage + 1;
    if (next_page >= kMaxPages) {
      // The table is full: page 999 is the last one that can be known, and
      // nothing beyond it can be recorded, so the scan ends here with the
      // page count at 1000.
      ShowStatusAgain(doc, shown);
      break;
    }
    doc->PageStarts[next_page] = ParsePosition(doc);
    if (next_page >= doc->PageCount) ++doc->PageCount;
    ShowStatusAgain(doc, shown);
    ++doc->CurrentPage;
    if (KeyWaiting()) break;
  }
  // Back to the page the scan began on before the key is taken: a host that
  // ends the run inside that key read (a closed window) then saves the page
  // the reader was on, not the one the scan had reached.
  SeekPage(doc, back);
  // The key that ended the scan, or one typed as the text ended, is dropped.
  if (KeyWaiting()) ReadKey();
  FreeWindow(box);
}

void RescanAll(TextView* view) {
  SeekPage(view->Doc, 0);
  ScanPages(view);
  SeekPage(view->Doc, 0);
}

}  // namespace kw
