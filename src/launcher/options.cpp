/*
 * Turns the command line into LauncherOptions plus a ParseOutcome. ParseOptions rewrites the
 * arguments with EmptyValuesKept, lets CLI11 fill and check single values, then converts the model
 * and drives and applies the checks that span several options. CLI11's parse exceptions are caught
 * there and become a status with text. LoadKeyScript is a later step that works on the options
 * already filled in.
 */
#include "launcher/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>

namespace kw::launcher {

namespace {

// "L:\..." with a drive letter; the program takes its own directory and its
// configuration path from it.
bool LooksLikeDosPath(const std::string& p) {
  // The size test comes first because it guards the three index reads. "C:\KW" passes, while
  // "C:KW" and "C:/KW" fail on the third character.
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
         p[2] == '\\' && p.find('/') == std::string::npos;
}

// The command line as CLI11 reads it. CLI11 takes "--opt=" (an empty value)
// as "--opt" alone and would then take the next argument as the value; each
// such argument becomes "--opt" followed by an empty argument, which CLI11
// takes as the value itself. Nothing after a bare "--" is touched.
std::vector<std::string> EmptyValuesKept(int argc, char** argv) {
  std::vector<std::string> args;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") options_end = true;
    // The first '=' must also be the last character: "--keys=" becomes "--keys" and "", while
    // "--exe=a=" is passed on whole. The size test leaves a bare "--=" alone.
    if (!options_end && a.size() > 3 && a.rfind("--", 0) == 0 && a.find('=') == a.size() - 1) {
      args.push_back(a.substr(0, a.size() - 1));
      args.emplace_back();
    } else {
      args.push_back(std::move(a));
    }
  }
  return args;
}

// Fills options->drives from the --drive values; false with a message for a
// value that is not L:DIR with L one of A and C.
bool ReadDrives(const std::vector<std::string>& values, LauncherOptions* options,
                std::string* error) {
  for (const std::string& d : values) {
    // An empty value gets letter 0, and the size test below then refuses it before d[1] is read.
    // "c:/books" gives letter 'C' and directory "/books"; "C:" alone is too short.
    char letter = d.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
    if (d.size() < 3 || d[1] != ':' || (letter != 'A' && letter != 'C')) {
      *error = "--drive wants L:DIR with L either A or C, not '" + d + "'";
      return false;
    }
    std::string dir = d.substr(2);
    bool replaced = false;
    // A repeated letter overwrites its earlier mapping, so "C:/a" followed by "C:/b" leaves a
    // single entry for C with "/b".
    for (host::DriveMapping& m : options->drives) {
      if (m.letter == letter) {
        m.host_dir = dir;
        replaced = true;
      }
    }
    if (!replaced) options->drives.push_back({letter, dir});
  }
  return true;
}

// The checks of values that CLI11 cannot express; empty when all are good.
std::string CheckValues(const LauncherOptions& o, bool exe_given, bool cwd_given,
                        bool file_given) {
  // kDosPathSize is 80 and counts the terminating zero, so 79 characters pass and 80 are refused.
  if (exe_given && (!LooksLikeDosPath(o.exe) || o.exe.size() >= static_cast<size_t>(kDosPathSize)))
    return "--exe wants a DOS path such as C:\\KW\\KW.EXE of at most 79 characters";
  if (cwd_given && o.cwd.empty()) return "--cwd wants a DOS path such as C:\\TEXTS, not nothing";
  if (o.cwd.size() >= static_cast<size_t>(kDosPathSize)) return "--cwd is longer than 79 characters";
  // An empty keys_file looks the same as an option not given, and LoadKeyScript would then quietly
  // use `keys`; the count passed in as file_given tells them apart.
  if (file_given && o.keys_file.empty()) return "--keys-file wants the name of a file, not nothing";
  // An empty `ui` is accepted because ChooseFrontend keeps a scripted run headless.
  if (o.scripted && !o.ui.empty() && o.ui != "headless") return "a key script needs --ui=headless";
  if (o.import_only && o.books.empty()) return "--import wants at least one BOOK to import";
  return {};
}

}  // namespace

bool LauncherOptions::MapsDriveC() const {
  for (const host::DriveMapping& m : drives) {
    // Comparing with the capital is enough for parsed options, since ReadDrives stores letters in
    // upper case.
    if (m.letter == 'C') return true;
  }
  return false;
}

ParseOutcome ParseOptions(int argc, char** argv, LauncherOptions* options) {
  CLI::App app{"KW, the text reader, on a PC playing the palmtop", "kw"};
  std::vector<std::string> drive_values;
  std::string model = "100";
  app.add_option("--ui", options->ui, "frontend: sdl (a window), term (the terminal) or headless")
      ->check(CLI::IsMember({"sdl", "term", "headless"}));
  // One value per occurrence keeps --drive from swallowing the BOOK arguments after it, and
  // TakeAll gathers the repeats in order, which ReadDrives relies on for the later one to win.
  app.add_option("--drive", drive_values, "L:DIR maps DOS drive L (A or C) to host directory DIR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* exe_o = app.add_option("--exe", options->exe, "DOS path of the program file, argument 0 of the program");
  auto* cwd_o = app.add_option("--cwd", options->cwd, "DOS path of the default drive and directory at start");
  app.add_option("--model", model, "machine identification: 95, 100 or pc")
      ->check(CLI::IsMember({"95", "100", "pc"}));
  auto* keys_o = app.add_option("--keys", options->keys, "headless key script (--keys= is the empty script)");
  auto* file_o = app.add_option("--keys-file", options->keys_file, "file holding the headless key script");
  keys_o->excludes(file_o);
  app.add_option("--scale", options->scale, "window: integer zoom factor 1..16 (default: fit the screen)")
      ->check(CLI::Range(1, 16));
  app.add_option("--term-graphics", options->term_graphics,
                 "terminal: auto (ask the terminal), sixel, kitty, iterm or braille "
                 "(default: KW_TERM_GRAPHICS, else auto)")
      ->check(CLI::IsMember({"auto", "sixel", "kitty", "iterm", "braille"}));
  app.add_flag("--import", options->import_only, "import the BOOKs into the library and end");
  app.add_flag("--strip-licence", options->strip_licence,
               "leave out the licence header and footer of public-domain e-texts");
  app.add_option("BOOK", options->books,
                 "books to import into the library (DOS, UTF-8, Latin-1, Windows-1252 texts, EPUB, HTML); "
                 "the reader starts with the first one chosen");

  app.set_version_flag("--version", "kw " KW_VERSION, "print the version and end");

  ParseOutcome outcome;
  std::vector<std::string> args = EmptyValuesKept(argc, argv);
  std::reverse(args.begin(), args.end());  // CLI11 takes them last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    outcome.status = ParseStatus::Help;
    outcome.text = app.help();
    return outcome;
  } catch (const CLI::CallForVersion& e) {
    outcome.status = ParseStatus::Help;
    outcome.text = std::string(e.what()) + "\n";
    return outcome;
  } catch (const CLI::ParseError& e) {
    outcome.status = ParseStatus::Bad;
    outcome.text = e.what();
    return outcome;
  }
  // The IsMember check has already limited `model` to three values, so the last branch stands for
  // "100" alone.
  options->model = model == "95" ? host::Model::Hp95 : model == "pc" ? host::Model::Pc : host::Model::Hp100;
  // Taken from the counts and not the texts, so that `--keys=` still makes a scripted run, with an
  // empty script.
  options->scripted = keys_o->count() > 0 || file_o->count() > 0;
  std::string error;
  // The first problem found is the one reported: CheckValues runs only when the drives were good,
  // and its empty result means success.
  if (ReadDrives(drive_values, options, &error)) {
    error = CheckValues(*options, exe_o->count() > 0, cwd_o->count() > 0, file_o->count() > 0);
  }
  if (!error.empty()) {
    outcome.status = ParseStatus::Bad;
    outcome.text = error;
  }
  return outcome;
}

std::string UsageText() {
  // Writable arrays, because ParseOptions takes char** and string literals are const.
  char name[] = "kw";
  char help[] = "--help";
  char* argv[] = {name, help, nullptr};
  LauncherOptions unused;
  // Parsing "--help" ends in the CallForHelp branch, whose text is the usage; `unused` only
  // satisfies the signature.
  return ParseOptions(2, argv, &unused).text;
}

bool LoadKeyScript(const LauncherOptions& options, std::vector<host::ScriptItem>* items,
                   std::string* error) {
  // Starts from --keys and is replaced by the file's content when a file is named; the excludes
  // rule in ParseOptions keeps both from being given together.
  std::string text = options.keys;
  if (!options.keys_file.empty()) {
    std::string why;
    if (!ReadRegularFile(options.keys_file, kMaxKeyScriptBytes, &text, &why)) {
      *error = "cannot read the key script file " + why;
      return false;
    }
  }
  return host::ParseKeyScript(text, items, error);
}

}  // namespace kw::launcher
