/*
 * Opens a plug-in shared library, looks up its two exported entry functions and wraps them in a
 * PluginLibrary that closes the library when it is destroyed. Per-platform helpers hide loading,
 * symbol lookup and closing behind void* handles, and turn load errors into one-line messages.
 * load checks in order that the file exists, that it is not a library of the other platform, that
 * it loads, and that both exports are present; any failure puts the reason in error and returns
 * null. describeCodeAddress names a code address as a module file plus an offset, for reports.
 */
#include "plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace refhost {

namespace {
#if defined(_WIN32)
// The system's one-line text for a load error, with its number.
std::string loadErrorText(DWORD code) {
    // The number is appended to every message, so even an empty system text still says which error
    // occurred.
    const std::string number = " (error " + std::to_string(code) + ")";
    // Its system text starts with an insert ("%1 is not a valid Win32 application").
    if (code == ERROR_BAD_EXE_FORMAT) return "not a 32-bit Windows DLL" + number;
    char* text = nullptr;
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // n counts the characters written. A failed lookup leaves text null and the message empty.
    std::string message = n > 0 && text ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    // System texts end with a period and a line break. Stripping them lets the "(error N)" suffix
    // follow the sentence directly.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return (message.empty() ? "load failed" : message) + number;
}

void* openLibrary(const std::string& path, std::string& error) {
    HMODULE h = LoadLibraryA(path.c_str());
    // GetLastError is read straight after the failed call, before any other call can overwrite it.
    if (!h) error = "cannot load " + path + ": " + loadErrorText(GetLastError());
    return reinterpret_cast<void*>(h);
}
void* findSymbol(void* h, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(h), name));
}
void closeLibrary(void* h) { FreeLibrary(static_cast<HMODULE>(h)); }
#else
void* openLibrary(const std::string& path, std::string& error) {
    // A bare name would make the loader search the system paths; keep it to this file.
    const std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at
    // the first call. RTLD_LOCAL keeps the plug-in's symbols out of later lookups by other
    // libraries.
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror returns the most recent error text and may return null when there is none.
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
    }
    return h;
}
void* findSymbol(void* h, const char* name) { return dlsym(h, name); }
void closeLibrary(void* h) { dlclose(h); }
#endif
}  // namespace

std::string describeCodeAddress(const void* address) {
    char text[64];
#if defined(_WIN32)
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT makes the lookup leave the module's reference count alone, so no
    // FreeLibrary is needed afterwards.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module)) {
        std::snprintf(text, sizeof text, "%p", address);
        return text;
    }
    char file[MAX_PATH] = "";
    GetModuleFileNameA(module, file, MAX_PATH);
    // The HMODULE is the module's load address, so the difference is the offset inside the file's
    // image: base+0x1a40 prints "+0x1a40".
    std::snprintf(
        text, sizeof text, "+0x%lx",
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module)));
    std::string name = file;
#else
    Dl_info info{};
    // An address inside no loaded object falls back to the raw pointer.
    if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
        std::snprintf(text, sizeof text, "%p", address);
        return text;
    }
    std::snprintf(
        text, sizeof text, "+0x%lx",
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    std::string name = info.dli_fname ? info.dli_fname : "";
#endif
    // Keeps only the file name, splitting on either kind of separator: "/opt/x/plug.so" with
    // "+0x1a40" gives "plug.so+0x1a40".
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return name + text;
}

std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string& error) {
    // Tests for the file first, so a missing file gets its own message rather than a loader error.
    if (!std::ifstream(path).good()) {
        error = "no such file: " + path;
        return nullptr;
    }
    // A library of the other platform cannot load here; say which tool can load it.
    char magic[4] = {};
    // A file shorter than four bytes leaves the rest of magic zero, which matches neither
    // signature.
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
#if defined(_WIN32)
    if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
        error = path + " is a Linux shared library, not a Windows DLL: use the native Linux tqhost";
        return nullptr;
    }
#else
    if (magic[0] == 'M' && magic[1] == 'Z') {
        error = path + " is a Windows DLL: use tqhost.exe (under Wine: wine tqhost.exe validate " + path + ")";
        return nullptr;
    }
#endif
    void* h = openLibrary(path, error);
    if (!h) return nullptr;
    auto getProps = reinterpret_cast<GetModulePropertiesFn>(findSymbol(h, "getModuleProperties"));
    auto make = reinterpret_cast<MakeModuleFn>(findSymbol(h, "makeModule"));
    // Both exports are required. The library is closed before returning, so a rejected file keeps
    // no handle.
    if (!getProps || !make) {
        closeLibrary(h);
        error = "not a plug-in (getModuleProperties or makeModule missing): " + path;
        return nullptr;
    }
    // Uses new because the default constructor is private and make_unique could not reach it.
    std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
    lib->handle_ = h;
    lib->getProperties_ = getProps;
    lib->makeModule_ = make;
    lib->path_ = path;
    return lib;
}

// Holds no library handle, so the destructor closes nothing; the path is a fixed label for
// reports.
PluginLibrary::PluginLibrary(GetModulePropertiesFn getProperties, MakeModuleFn makeModule)
    : getProperties_(getProperties), makeModule_(makeModule), path_("(in-process)") {}

PluginLibrary::~PluginLibrary() {
    // Only libraries loaded from a file hold a handle.
    if (handle_) closeLibrary(handle_);
}

}  // namespace refhost
