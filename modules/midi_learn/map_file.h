// The map file on disk: read from the start, and replaced whole so that nobody ever sees it
// half written. A reader (another instance loading the same map) sees the old file or the new
// one; a crash or a full disk during a write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mapfile {

// Reads up to `capacity` bytes from the start of the file. Returns the number read, or -1 when
// the file cannot be opened. On Windows the file is opened with delete sharing, so a writer can
// replace it while it is being read.
long readStart(const char* path, uint8_t* bytes, std::size_t capacity);

// Writes `size` bytes to a temporary file beside `path` and renames it over `path`. False, with
// `path` untouched and no temporary file left behind, when any step fails (the folder is gone
// or read-only, the disk is full, the path is too long). On Windows a replace that another
// process's open handle blocks is retried for about a tenth of a second.
bool replaceWhole(const char* path, const uint8_t* bytes, std::size_t size);

}  // namespace mapfile
