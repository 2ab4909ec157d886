/*
 * Keeps a non-owning host pointer; SetCurrentHost must precede CurrentHost, which dereferences it.
 */
#include "machine/machine.h"

namespace kw {
namespace {
Host* current_host = nullptr;
}

Host& CurrentHost() { return *current_host; }
void SetCurrentHost(Host* host) { current_host = host; }

}  // namespace kw
