// The library's entry point accepts every notification. Its one task: a thread that ends gives
// back its process-function descriptor.
#include <windows.h>

#include "thread_descriptor.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_DETACH) releaseThreadDescriptor();
    return TRUE;
}
