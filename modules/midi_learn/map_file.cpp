#include "map_file.h"

#include <atomic>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace mapfile {

namespace {

// Room for the longest map path the host can resolve (256) and the temporary suffix.
constexpr std::size_t kTempPathCapacity = 320;

unsigned long processId() {
#if defined(_WIN32)
    return static_cast<unsigned long>(GetCurrentProcessId());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Unique within the machine: process id and a per-process count, so two instances writing one
// map at once never share a temporary file.
bool tempPathFor(const char* path, char (&out)[kTempPathCapacity]) {
    static std::atomic<unsigned long> counter{0};
    const unsigned long n = counter.fetch_add(1, std::memory_order_relaxed);
    const int written = std::snprintf(out, sizeof out, "%s.%lu-%lu.tmp", path, processId(), n);
    return written > 0 && static_cast<std::size_t>(written) < sizeof out;
}

bool writeAll(const char* path, const uint8_t* bytes, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
#if !defined(_WIN32)
    ok = fsync(fileno(f)) == 0 && ok;  // on disk before it takes the map's name
#endif
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool moveOver(const char* from, const char* to) {
#if defined(_WIN32)
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        Sleep(5);  // a reader without delete sharing holds the map open
    }
    return false;
#else
    return std::rename(from, to) == 0;
#endif
}

}  // namespace

long readStart(const char* path, uint8_t* bytes, std::size_t capacity) {
#if defined(_WIN32)
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    std::size_t got = 0;
    while (got < capacity) {
        DWORD n = 0;
        if (!ReadFile(h, bytes + got, static_cast<DWORD>(capacity - got), &n, nullptr) || n == 0) break;
        got += n;
    }
    CloseHandle(h);
    return static_cast<long>(got);
#else
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    const std::size_t got = std::fread(bytes, 1, capacity, f);
    std::fclose(f);
    return static_cast<long>(got);
#endif
}

bool replaceWhole(const char* path, const uint8_t* bytes, std::size_t size) {
    char temp[kTempPathCapacity];
    if (!tempPathFor(path, temp)) return false;
    if (writeAll(temp, bytes, size) && moveOver(temp, path)) return true;
    std::remove(temp);
    return false;
}

}  // namespace mapfile
