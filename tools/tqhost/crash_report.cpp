#include "crash_report.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#include <csignal>
#endif

#include "commands.h"

namespace tqtool {

namespace {

// Written outside the handler only; the handler reads them as they stand.
char gCulprit[1024] = "a plug-in";
std::vector<std::string> gStarted;
bool gInstalled = false;

#if defined(_WIN32)

LONG WINAPI onCrash(EXCEPTION_POINTERS* e) {
    const unsigned long code = e->ExceptionRecord->ExceptionCode;
    for (const std::string& path : gStarted) DeleteFileA(path.c_str());
    const char* name = exceptionName(code);
    char text[sizeof gCulprit + 128];
    std::snprintf(text, sizeof text, "tqhost: crashed while running %s: exception 0x%08lX%s%s%s\n", gCulprit, code,
                  name ? " (" : "", name ? name : "", name ? ")" : "");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), kExitBadInput);
    return EXCEPTION_EXECUTE_HANDLER;
}

#else

// The handler runs on its own stack, so that a stack overflow is reported too.
alignas(16) char gAltStack[64 * 1024];

// Only async-signal-safe calls from here on: write, unlink, _exit, and sigabbrev_np, the C
// library's lookup in its table of signal names (the one the validator's report uses too).
void put(const char* s) {
    const ssize_t written = write(STDERR_FILENO, s, std::strlen(s));
    (void)written;  // nothing better to do if even this fails
}

void putNumber(int n) {
    char digits[12];
    int k = sizeof digits - 1;
    digits[k] = '\0';
    unsigned v = n < 0 ? 0u : static_cast<unsigned>(n);
    do {
        digits[--k] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && k > 0);
    put(digits + k);
}

void onCrash(int sig) {
    for (const std::string& path : gStarted) unlink(path.c_str());
    put("tqhost: crashed while running ");
    put(gCulprit);
    put(": signal ");
    putNumber(sig);
    const char* name = sigabbrev_np(sig);
    put(" (SIG");
    put(name ? name : "?");
    put(")\n");
    _exit(kExitBadInput);
}

#endif

}  // namespace

void setCrashCulprit(const std::string& culprit) { std::snprintf(gCulprit, sizeof gCulprit, "%s", culprit.c_str()); }

void removeOnCrash(const std::string& path) { gStarted.push_back(path); }

void reportCrashes(const std::string& culprit) {
    setCrashCulprit(culprit);
    if (gInstalled) return;
    gInstalled = true;
#if defined(_WIN32)
    SetUnhandledExceptionFilter(&onCrash);
#else
    stack_t stack{};
    stack.ss_sp = gAltStack;
    stack.ss_size = sizeof gAltStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = &onCrash;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &action, nullptr);
#endif
}

#if defined(_WIN32)
const char* exceptionName(unsigned long code) {
    switch (code) {
        case 0xC0000005:
            return "access violation";
        case 0xC000001D:
            return "illegal instruction";
        case 0xC0000094:
            return "integer division by zero";
        case 0xC00000FD:
            return "stack overflow";
        case 0xC0000409:
            return "stack buffer overrun or fast fail";
        case 0xC0000374:
            return "heap corruption";
        case 0xE06D7363:
            return "unhandled C++ exception";
        case 0x40000015:
            return "abort";
        default:
            return nullptr;
    }
}
#endif

}  // namespace tqtool
