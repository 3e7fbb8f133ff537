/*
 * Starts a child process with its standard output on a pipe and reads that pipe until the child
 * closes it or a deadline passes. LineSplitter turns the bytes into lines and calls the caller's
 * onLine for each one. After reading, runChild waits for the child, killing it first if time ran
 * out, and sorts the result into exited, crashed or timedOut; the outcome stays notStarted when
 * the pipe or the process cannot be made. The Windows half peeks the pipe between short waits on
 * the process, and the POSIX half uses poll and keeps its final wait to the same deadline.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "crash_report.h"

namespace tqtool {

namespace {

// Splits what arrives into lines; a last line without a newline is passed on at the end.
class LineSplitter {
public:
    // Holds only a reference to onLine, so the function object must outlive the splitter; runChild
    // passes its own parameter, which does.
    explicit LineSplitter(const std::function<void(const std::string&)>& onLine) : onLine_(onLine) {}
    void feed(const char* data, std::size_t n) {
        // Bytes are appended before searching, so a line split across two reads is joined. For
        // example, feeding "ab" and then "c\nd" emits "abc" and keeps "d" pending.
        pending_.append(data, n);
        std::size_t nl;
        while ((nl = pending_.find('\n')) != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            // A carriage return before the newline is dropped, so a child writing CRLF, as Windows
            // text-mode output does, gives the same lines.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending_.erase(0, nl + 1);
            onLine_(line);
        }
    }
    void finish() {
        // Called once the pipe is drained, for output that ended without a newline; the buffer is
        // cleared, so a second call emits nothing.
        if (!pending_.empty()) onLine_(pending_);
        pending_.clear();
    }

private:
    const std::function<void(const std::string&)>& onLine_;
    std::string pending_;
};

}  // namespace

#if defined(_WIN32)

std::string selfPath() {
    char path[MAX_PATH * 4];
    // GetModuleFileNameA returns the number of characters copied, and 0 on failure, which gives an
    // empty string.
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
}

namespace {

// Quotes one argument the way the C runtime's command-line parser reads it back.
std::string quoteArgument(const std::string& a) {
    // An argument with no space, tab or quote passes as it is. An empty one is quoted, or it would
    // vanish from the command line.
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            // Backslashes are only counted here, because how many to write depends on what follows
            // them.
            ++backslashes;
            continue;
        }
        // Before a quote, each pending backslash is doubled and one more escapes the quote, so
        // backslash-quote becomes three backslashes and a quote.
        if (c == '"')
            q.append(backslashes * 2 + 1, '\\');
        else
            q.append(backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

}  // namespace

ChildOutcome runChild(const std::vector<std::string>& args, double timeoutSeconds,
                      const std::function<void(const std::string&)>& onLine) {
    ChildOutcome out;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // The inheritable attributes let the child receive the write end as its standard output.
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
        out.what = "cannot make a pipe";
        return out;
    }
    // The read end is made non-inheritable, so only the parent holds it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::string line;
    // CreateProcessA takes one string, so args are joined with each one quoted for the C runtime's
    // parser.
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + quoteArgument(a);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // Standard input and standard error pass straight through; only standard output goes through
    // the pipe.
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcessA is given a writable, NUL-terminated copy of the command line rather than the
    // string's own buffer.
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back('\0');
    // No error dialog for a crash: the parent reports it.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child inherits the error mode in force at its creation, so the parent's own mode can be
    // restored at once.
    SetErrorMode(oldMode);
    // The parent drops its copy of the write end, so the pipe reports closed once the child's
    // copies are gone.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        out.what = "cannot start " + args[0] + " (error " + std::to_string(GetLastError()) + ")";
        return out;
    }
    LineSplitter split(onLine);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool timedOut = false;
    char buf[4096];
    for (;;) {
        DWORD avail = 0;
        // PeekNamedPipe fails once the other end is closed and the pipe is empty, which ends the
        // reading.
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &avail, nullptr)) break;  // child closed its end
        if (avail > 0) {
            DWORD got = 0;
            // Asks for no more than is waiting, so ReadFile does not block and the deadline is
            // checked between reads.
            if (!ReadFile(readEnd, buf, avail < sizeof buf ? avail : sizeof buf, &got, nullptr) || got == 0) break;
            split.feed(buf, got);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        // Waiting on the process for at most 10 ms returns early if the child ends, so the pipe is
        // checked again soon.
        WaitForSingleObject(pi.hProcess, 10);  // a short nap, or the child's end
    }
    if (timedOut) TerminateProcess(pi.hProcess, 1);
    // Waited for even after TerminateProcess, so the exit code read below is final.
    WaitForSingleObject(pi.hProcess, INFINITE);
    // Whatever the child wrote just before it ended.
    DWORD avail = 0, got = 0;
    // Skipped after a timeout; otherwise it drains what is still in the pipe.
    while (!timedOut && PeekNamedPipe(readEnd, nullptr, 0, nullptr, &avail, nullptr) && avail > 0 &&
           ReadFile(readEnd, buf, avail < sizeof buf ? avail : sizeof buf, &got, nullptr) && got > 0)
        split.feed(buf, got);
    split.finish();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(readEnd);
    if (timedOut) {
        out.kind = ChildOutcome::timedOut;
    } else if (code >= 0xC0000000u || exceptionName(code) != nullptr || code == 3) {
        // Codes from 0xC0000000 up are error statuses, and so is any code exceptionName knows.
        // Exit code 3 is what the C runtime's abort() leaves, so it counts as a crash too.
        out.kind = ChildOutcome::crashed;
        out.code = static_cast<int>(code);
        char text[64];
        // For example, code 3 gives "exception 0x00000003 (abort)"; a code with no name gets no
        // parentheses.
        const char* name = code == 3 ? "abort" : exceptionName(code);
        std::snprintf(text, sizeof text, "exception 0x%08lX%s%s%s", static_cast<unsigned long>(code), name ? " (" : "",
                      name ? name : "", name ? ")" : "");
        out.what = text;
    } else {
        out.kind = ChildOutcome::exited;
        out.code = static_cast<int>(code);
    }
    return out;
}

#else

std::string selfPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink does not terminate its result, so the returned length builds the string, and a
    // failure gives an empty path.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

ChildOutcome runChild(const std::vector<std::string>& args, double timeoutSeconds,
                      const std::function<void(const std::string&)>& onLine) {
    ChildOutcome out;
    int fds[2];
    // O_CLOEXEC keeps both ends out of the exec'd program; the child brings back only the write
    // end, as its standard output, through dup2.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        out.what = std::string("cannot make a pipe: ") + std::strerror(errno);
        return out;
    }
    std::vector<char*> argv;
    // argv is built before fork, so the child needs no allocation; it points into the strings of
    // args, which outlive the call.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        out.what = std::string("cannot start a child process: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return out;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);  // dup2 clears close-on-exec on the copy
        execv(argv[0], argv.data());
        // Reached only if execv fails. 127 is the usual status for a program that could not be
        // run, and _exit skips the parent's atexit handlers and stdio buffers.
        _exit(127);
    }
    // Without closing this copy, read() would never see the end of the pipe, even after the child
    // exits.
    close(fds[1]);
    LineSplitter split(onLine);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool timedOut = false;
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Time left is recomputed each pass, and less than 1 ms left counts as timed out.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // duration_cast truncates, so 1 ms is added to avoid waking just before the deadline; each
        // wait is capped at one second. A signal interruption or an empty poll just loops to check
        // the time again.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child closed its end: it ended
        split.feed(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    split.finish();
    // A child that closed its output may still run: it keeps to the same deadline.
    int status = 0;
    for (;;) {
        // After a timeout the child is killed and then waited for with blocking; otherwise WNOHANG
        // polls every 5 ms until the child is reaped or the deadline passes.
        if (timedOut) kill(pid, SIGKILL);
        const pid_t got = waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) break;
        if (got == 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                timedOut = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (timedOut) {
        out.kind = ChildOutcome::timedOut;
    } else if (WIFSIGNALED(status)) {
        out.kind = ChildOutcome::crashed;
        out.code = WTERMSIG(status);
        // sigabbrev_np gives the name without "SIG". For example, signal 11 reads "signal 11
        // (SIGSEGV, Segmentation fault)" in the C locale.
        const char* name = sigabbrev_np(out.code);
        const char* text = strsignal(out.code);
        out.what = std::string("signal ") + std::to_string(out.code) +
                   (name ? std::string(" (SIG") + name + ", " + (text ? text : "") + ")" : "");
    } else {
        out.kind = ChildOutcome::exited;
        out.code = WEXITSTATUS(status);
    }
    return out;
}

#endif

}  // namespace tqtool
