// A host that passes everything to another host but can make the medium
// fail: files that cannot be created, writes that stop after a number of
// bytes (a full disk), a replace that fails, or the process killed in the
// middle of writing a file (a power cut). Files opened or created for
// writing are made by the drives as always, then written straight to the
// host file, unbuffered, so that a kill leaves on disk exactly the bytes
// written so far.
#pragma once

#include <cstdint>
#include <string>

#include "host/palmtop_host.h"
#include "support/forwarding_host.h"

namespace kw::testing {

struct MediumFaults {
  bool refuse_create = false;  // no file can be opened for writing
  long write_budget = -1;      // bytes that can still be written; -1: no limit
  long kill_after = -1;        // the process is killed once this many bytes are written
  bool fail_replace = false;
  bool fail_remove = false;
};

class FaultyHost : public ForwardingHost {
 public:
  explicit FaultyHost(host::PalmtopHost& inner) : ForwardingHost(inner), inner_(inner) {}
  MediumFaults faults;
  long bytes_written() const { return written_; }

  DosFile Open(const char* path, OpenMode mode) override;
  DosFile CreateNew(const char* path, OpenMode mode) override;
  DosFile CreateUnique(char* path, int size, OpenMode mode) override;
  int Remove(const char* path) override;
  int Replace(const char* from, const char* to) override;

 private:
  friend class FaultyStream;
  DosFile Writer(host::UniqueFd fd, OpenMode mode);
  host::PalmtopHost& inner_;
  long written_ = 0;
};

}  // namespace kw::testing
