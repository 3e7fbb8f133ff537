/*
 * Reports that the map file could not be written: a warning box on Windows, or one line on stderr
 * elsewhere.
 */
#include "map_warning.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdio>
#endif

namespace {
const char kText[] = "Unable to create file";
const char kCaption[] = "MidiLearn";
}  // namespace

void warnUnableToCreateFile() {
#if defined(_WIN32)
    MessageBoxA(nullptr, kText, kCaption, MB_OK | MB_ICONWARNING);
#else
    std::fprintf(stderr, "%s: %s\n", kCaption, kText);
#endif
}
