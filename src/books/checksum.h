// The CRC-32 of zip archives and gzip files (the polynomial 0xEDB88320), as
// zlib's crc32 computes it, for the core that builds without zlib.
#pragma once

#include <cstdint>
#include <string_view>

namespace kwimport {

// The CRC-32 of `bytes` continuing from `crc` (0 to begin): Crc32(Crc32(0, a), b)
// is Crc32(0, a + b).
uint32_t Crc32(uint32_t crc, std::string_view bytes);

}  // namespace kwimport
