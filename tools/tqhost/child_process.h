// Runs a program as a child process and reads its standard output line by line as it comes,
// with a time limit: the validator runs each plug-in in a copy of the tool, so that a plug-in
// that crashes or hangs takes only its own copy down.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tqtool {

struct ChildOutcome {
    enum Kind { exited, crashed, timedOut, notStarted } kind = notStarted;
    int code = 0;      // exit status (exited), signal or exception code (crashed)
    std::string what;  // crashed: the signal's or exception's name; notStarted: why
};

// The running program's own file, so that it can run itself.
std::string selfPath();

// Runs `args` (args[0] is the program), calling `onLine` with each line of its standard output
// (without the newline) as soon as it arrives. Standard error goes where ours goes. After
// `timeoutSeconds` the child is killed and the outcome is timedOut.
ChildOutcome runChild(const std::vector<std::string>& args, double timeoutSeconds,
                      const std::function<void(const std::string&)>& onLine);

}  // namespace tqtool
