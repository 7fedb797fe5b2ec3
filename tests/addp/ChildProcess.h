#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace addp::test {

// A program the test starts and owns: its output is collected, and it is
// ended by the test (never left behind).
class ChildProcess {
public:
    // Starts `argv[0]` with the arguments; `environment` entries "NAME=value"
    // are added to (or replace in) the test's own environment.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Reads stdout until a line containing `text` arrives; false on time-out or end.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout);
    // Sends SIGTERM (when `terminate`), then waits for the end; the exit status,
    // or -1 when the process was killed by a signal or the wait timed out.
    int finish(std::chrono::milliseconds timeout, bool terminate = false);

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void pump(int timeoutMs);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

// Runs a program to its end and returns its exit status.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};
RunResult runProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace addp::test
