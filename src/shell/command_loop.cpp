// The main command loop: the reading view's page loop and the commands that
// end it.
#include "shell/command_loop.h"

#include "dialogs/message_box.h"
#include "dialogs/select_list.h"
#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font_table.h"
#include "fonts/text_font_list.h"
#include "machine/machine.h"
#include "reader/open_delete.h"
#include "reader/page_scan.h"
#include "reader/status_line.h"
#include "reader/text_view.h"

namespace kw {

namespace {

// The view the loop holds right now, for the quit handler: the host may end
// the run from inside any key read (a closed window, a hang-up).
TextView* open_view = nullptr;

// Ends the run the way 'q' does: the open text closed with its page index
// saved, the display back in text mode, exit status 0.
void QuitFromHost() {
  TextView* view = open_view;
  open_view = nullptr;
  if (view) CloseTextView(view, true);
  RestoreTextMode();
  CurrentHost().Exit(0);
}

// "Quit KW ?" after the selector gave no text. When memory is too short even
// for the question's window, the question could not be shown and would count
// as No without a key read, and the loop would go round the selector and the
// question for ever without waiting for the user; it quits instead.
bool AskQuitWithoutText() {
  Window* probe = CreateListWindow(3, 1, "Quit KW ?", YesNoItems);
  if (!probe) return true;
  FreeWindow(probe);
  return AskYesNo("Quit KW ?", 1) != 0;
}

}  // namespace

void ShowAbout() {
  MessageBox(" | KW Version 1.05| Text reader for| HP 95LX & 100LX| |     (Hit [F10]) | ",
             " [ About KW ] ", nullptr);
}

void CommandLoop() {
  CurrentHost().SetQuitHandler(&QuitFromHost);
  ShowStatus(nullptr);
  TextView* view = nullptr;
  open_view = nullptr;
  bool quit = false;
  while (!quit) {
    // With no text open the loop goes straight to the file selector.
    KeyCode key = view ? ReadPages(view) : KeyCode{'/'};
    switch (key) {
      case '"':
        ChooseTextFont();
        ClearWindow(view->TextWindow);
        break;
      case '*':
        NextTextFont();
        ClearWindow(view->TextWindow);
        break;
      case '/':
        view = OpenTextCommand(view);
        open_view = view;
        if (!view) quit = AskQuitWithoutText();
        break;
      case 'q':
        quit = true;
        break;
      case kKeyF9:
        quit = AskYesNo("Quit KW ?", 1) != 0;
        break;
      case '<':
        RescanAll(view);
        break;
      case '>':
        ScanPages(view);
        break;
      case '?':
        ShowAbout();
        break;
      case kKeyDel:
        view = DeleteTextCommand(view);
        open_view = view;
        break;
      default:
        break;
    }
  }
  open_view = nullptr;
  if (view) CloseTextView(view, true);
}

}  // namespace kw
