/*
 * Gives tests a DOS-like machine inside their own process: two folders in a temporary directory
 * serve as drives C: and A:, and the host registers itself and its display memory in globals that
 * the program reads. Tests plant files and queue keys first, run program code, then inspect files
 * or memory.
 */
#include "support/test_host.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "display/palmtop.h"

namespace kw::testing {

namespace fs = std::filesystem;

TestHost::TestHost(host::Model model) : HeadlessHost(model, {}) {
  c_dir_ = root_ + "/C";
  a_dir_ = root_ + "/A";
  fs::create_directory(c_dir_);
  fs::create_directory(a_dir_);
  // Both folders must exist and both paths be set by now, since a failed mapping throws out of the
  // constructor.
  MapDrives();
  std::memset(vram_, 0, sizeof vram_);
  kw::VideoMemory = vram_;
  kw::SetCurrentHost(this);
}

TestHost::~TestHost() {
  kw::SetCurrentHost(nullptr);
  // Cleared only while it still points here, so a buffer installed by someone else survives.
  if (kw::VideoMemory == vram_) kw::VideoMemory = nullptr;
}

void TestHost::MapDrives() {
  std::string error;
  if (!drives().Configure({{'C', c_dir_}, {'A', a_dir_}}, "C:\\", &error))
    throw std::runtime_error("cannot map the test drives: " + error);
}

std::string TestHost::HostPath(const std::string& rel) const { return c_dir_ + "/" + rel; }
std::string TestHost::HostPathA(const std::string& rel) const { return a_dir_ + "/" + rel; }

void TestHost::WriteFile(const std::string& rel, std::string_view bytes) {
  fs::path p = HostPath(rel);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string TestHost::ReadFile(const std::string& rel) const {
  std::ifstream f(HostPath(rel), std::ios::binary);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TestHost::Exists(const std::string& rel) const {
  std::error_code ec;
  // The link itself is examined, so a dangling symbolic link counts as existing; a failed lookup
  // gives false instead of throwing.
  return fs::exists(fs::symlink_status(HostPath(rel), ec));
}

void TestHost::PushKeys(const std::string& script) {
  std::vector<host::ScriptItem> items;
  std::string error;
  // The whole script is parsed before anything is queued, so a malformed one adds no keys.
  if (!host::ParseKeyScript(script, &items, &error)) throw std::invalid_argument(error);
  AppendScript(std::move(items));
}

void TestHost::Exit(int status) { throw HostExit{status}; }

std::string ReadToEnd(DosStream& s) {
  std::string out;
  char buf[256];
  size_t n;
  while ((n = s.Read(buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

std::vector<std::string> FindAll(kw::Host& h, const char* pattern, uint8_t mask) {
  std::vector<std::string> names;
  DosFindData f;
  // A non-zero result ends the loop, so no match gives an empty list.
  for (int r = h.FindFirst(pattern, mask, f); r == 0; r = h.FindNext(f)) {
    char line[40];
    std::snprintf(line, sizeof line, "%s %02X %u", f.name, f.attrib, f.size);
    names.push_back(line);
  }
  return names;
}

}  // namespace kw::testing
