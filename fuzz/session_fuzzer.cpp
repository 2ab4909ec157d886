// Fuzz target: the whole program, driven by keys over a small drive.
//
// The input is a key script and a text: every byte up to the first 0xFF is a
// key (its low seven bits pick one of the keys below, bit 7 marks it as
// typed while the program was busy, so that a page scan sees it), and the
// bytes after the 0xFF are the text C:\TEXTS\FUZZ.TXT. Each run starts the
// program afresh on a freshly laid out drive and ends when it quits, exits or
// waits for a key the input does not have; then it quits as a closed window
// makes it quit, and whatever it still holds is released.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font_table.h"
#include "fuzz_support.h"
#include "program_memory.h"
#include "reader/bookmarks.h"
#include "reader/page_index.h"
#include "reader/text_doc.h"
#include "reader/text_view.h"
#include "shell/startup.h"

namespace {

using kw::fuzz::FuzzKey;
using kw::fuzz::Host;
using kw::fuzz::PutFile;

const uint16_t kKeys[] = {
    kw::kKeyEnter, kw::kKeyEsc, kw::kKeyF9, kw::kKeyF10, kw::kKeyMenu, kw::kKeyUp,
    kw::kKeyDown, kw::kKeyLeft, kw::kKeyRight, kw::kKeyDel, kw::kKeySpace,
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    '.', '=', '+', '-', '*', '"', '/', '<', '>', '?', 'q', 'Q', 'y', 'n', 'Y', 'N',
    'a', 'A', 'c', 'C', '\t', 'x', 0x1234, 0x3B00, kw::kKeyDown, kw::kKeyDown,
    kw::kKeyEnter, kw::kKeySpace, kw::kKeySpace, kw::kKeyRight};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

std::string Story() {
  std::string t;
  for (int i = 0; i < 300; ++i) {
    t += "Chapter " + std::to_string(i / 30) + " line " + std::to_string(i) +
         ": words enough to fill a page of the reader.\r\n";
    if (i % 11 == 0) t += "\r\n";
  }
  return t;
}

void LayOutDrive(std::string_view text) {
  namespace fs = std::filesystem;
  const std::string& root = kw::fuzz::DriveRoot();
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
  PutFile("FONT8.FNT", kw::testing::BuildFont(kw::testing::CodeFontDesign8()));
  PutFile("FONT16.FNT", kw::testing::BuildFont(kw::testing::CodeFontDesign16()));
  PutFile("KW.CFG",
          "[Fonts]\r\nFont0=FONT8.FNT\r\nFont1=FONT16.FNT\r\nMenuFont=0\r\nTitleFont=0\r\n"
          "StatusFont=0\r\nTextFont0=0\r\nTextFont1=1\r\nTextFont2=0\r\n"
          "[Texts]\r\nTextExt=*.TXT;*.DOC\r\n[Options]\r\nSaveStatus=1\r\n");
  PutFile("TEXTS/STORY.TXT", Story());
  PutFile("TEXTS/FUZZ.TXT", text);
  PutFile("TEXTS/EMPTY.TXT", "");
  PutFile("TEXTS/STORY.KWP", "3\r\n0\r\n900\r\n1800\r\n2\r\n0\r\n900\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
                             "0\r\n0\r\n0\r\n1\r\n");
  PutFile("TEXTS/OLD/NOTES.DOC", "old notes\r\n");
  PutFile("KW.SAV", "C:\\TEXTS\\STORY.TXT\r\n");
}

void ResetProgram() {
  kw::ResetConfigForTesting();
  kw::ResetFontTablesForTesting();
  if (kw::StatusWindow != nullptr) kw::FreeWindow(kw::StatusWindow);
  kw::StatusWindow = nullptr;
  kw::LastMenuPos = 0;
  kw::LastBookmarkPos = 0;
  std::memset(kw::ProgramDir, 0, sizeof kw::ProgramDir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::fuzz::FuzzHost& host = Host();
  std::vector<FuzzKey> keys;
  size_t i = 0;
  for (; i < size && data[i] != 0xFF; ++i) {
    keys.push_back({kKeys[(data[i] & 0x7F) % kKeyCount], (data[i] & 0x80) != 0});
  }
  std::string_view text;
  if (i < size) text = std::string_view(reinterpret_cast<const char*>(data + i + 1), size - i - 1);

  LayOutDrive(text);
  std::string error;
  KW_FUZZ_CHECK(host.drives().Configure({{'C', kw::fuzz::DriveRoot()}}, "C:\\", &error));
  std::memset(host.DisplayMemory(), 0, kw::kVideoBytes);
  host.SetQuitHandler(nullptr);
  host.SetKeys(std::move(keys), true);
  ResetProgram();

  char exe[] = "C:\\KW.EXE";
  char* argv[] = {exe, nullptr};
  int status = -1;
  kw::fuzz::BeginProgramRun();
  try {
    status = kw::KwMain(1, argv);
  } catch (const kw::fuzz::HostExit& e) {
    status = e.status;
  } catch (const kw::fuzz::KeysExhausted&) {
    status = 0;
  }
  KW_FUZZ_CHECK(status == 0);  // the drive is sound: start-up never fails here

  // Whatever the keys did, every page index left behind loads within limits.
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(kw::fuzz::DriveRoot())) {
    std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".KWP") continue;
    std::string dos = "C:" + entry.path().string().substr(kw::fuzz::DriveRoot().size());
    for (char& c : dos) {
      if (c == '/') c = '\\';
    }
    std::string text_path = dos.substr(0, dos.size() - 4) + ".TXT";
    kw::TextDoc* doc = kw::OpenTextDoc(text_path.c_str());
    if (doc == nullptr) continue;  // the text was deleted
    kw::LoadPageIndex(doc);
    KW_FUZZ_CHECK(doc->PageCount >= 1 && doc->PageCount <= kw::kMaxPages);
    KW_FUZZ_CHECK(doc->CurrentPage >= 0 && doc->CurrentPage < doc->PageCount);
    kw::CloseTextDoc(doc);
  }
  // Nothing of the run stays for the next: the program's state and every
  // block it still holds are released.
  ResetProgram();
  kw::fuzz::ReleaseProgramLeftovers();
  return 0;
}
