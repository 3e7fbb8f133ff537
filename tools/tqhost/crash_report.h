// What the tool says when a plug-in it runs in its own process crashes. validate runs each
// plug-in in a child process and names the crash itself; info, bench, render, patch, midi and
// format call the plug-in directly, where a crash would end the tool with the shell's bare
// "Segmentation fault" (or Windows' error dialog). With reportCrashes installed, it ends with
// one line on standard error instead,
//   tqhost: crashed while running CULPRIT: signal 11 (SIGSEGV)
//   tqhost: crashed while running CULPRIT: exception 0xC0000005 (access violation)
// removes the output files the run had begun, and exits with the bad-input status (2).
//
// Single-threaded use: call these from the tool's main thread, outside any plug-in call.
#pragma once

#include <string>

namespace tqtool {

// Installs the report for this process (once; later calls only change the culprit).
void reportCrashes(const std::string& culprit);

// What is running, named in the report: a plug-in's file, or a patch. Longer names are cut.
void setCrashCulprit(const std::string& culprit);

// An output file the run has begun: a crash removes it, so that no output looks finished.
void removeOnCrash(const std::string& path);

#if defined(_WIN32)
// The name of a Windows exception or crash exit code ("access violation"), or null.
const char* exceptionName(unsigned long code);
#endif

}  // namespace tqtool
