// The in-process host for tests: a headless palmtop over fresh temporary
// directories, keys pushed as key scripts, Exit turned into an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless.h"
#include "support/temp_dir.h"

namespace kw::testing {

// Thrown by TestHost::Exit instead of ending the test binary.
struct HostExit {
  int status;
};

class TestHost : public kw::host::HeadlessHost {
 public:
  // Makes fresh temporary directories mapped as C: (the default drive, current
  // directory C:\) and A:, installs itself with SetCurrentHost, points
  // kw::VideoMemory at its display memory and zeroes it.
  explicit TestHost(host::Model model = host::Model::Hp100);
  // Removes the temporary directories and uninstalls itself.
  ~TestHost() override;
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Maps C: and A: over the test's directories again, the current directory
  // the root of C: (a child that made a mount namespace of its own calls it
  // to see its mounts: the drives hold handles opened before).
  void MapDrives();
  // Host path of `rel` ("TEXTS/BOOK.TXT", host separators) under C: or A:.
  std::string HostPath(const std::string& rel) const;
  std::string HostPathA(const std::string& rel) const;
  const std::string& DriveCDir() const { return c_dir_; }
  const std::string& DriveADir() const { return a_dir_; }
  // Writes `bytes` to `rel` under C:, creating parent directories.
  void WriteFile(const std::string& rel, std::string_view bytes);
  // The bytes of `rel` under C:; "" when missing.
  std::string ReadFile(const std::string& rel) const;
  bool Exists(const std::string& rel) const;
  // Appends a key script (syntax of the launcher's --keys); a malformed
  // script throws std::invalid_argument.
  void PushKeys(const std::string& script);
  uint8_t* vram() { return vram_; }

  [[noreturn]] void Exit(int status) override;

 private:
  TempDir folder_;
  std::string root_ = folder_.path();
  std::string c_dir_;
  std::string a_dir_;
};

// The bytes left in `s`, read with Read to the end.
std::string ReadToEnd(DosStream& s);

// What FindFirst and FindNext give for `pattern` with attribute `mask`, in
// their order, an entry a line: "NAME.EXT AA SIZE" (attributes in hex).
std::vector<std::string> FindAll(kw::Host& h, const char* pattern, uint8_t mask);

}  // namespace kw::testing
