#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "common/FileDescriptor.h"

namespace kavrel::test {

// A program the test starts and owns; it never outlives the object (the
// destructor kills it). Its standard input is a pipe the test writes. Its
// standard output and error go to files, so that a chatty program never
// blocks on a full pipe while the test looks elsewhere: both to `logPath`
// when one is given (kept for a look after a failure), otherwise each to an
// unnamed file of its own.
class ChildProcess {
public:
    // Starts `argv[0]` (a path, or a name looked up in PATH) with the
    // arguments; `environment` entries "NAME=value" are added to, or replace,
    // the test's own environment.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& logPath = {},
                          const std::vector<std::string>& environment = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The process id while the program runs (for a look at /proc).
    pid_t id() const { return pid_; }
    void write(const std::string& text);
    // The program reads the end of its input.
    void closeInput();
    void signal(int number);
    // Waits for the end: the exit status, or -N when signal N ended it;
    // nothing when it is still running after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // What the program wrote to its standard output so far (with a log file,
    // both outputs as they were written).
    std::string output() const;
    // What it wrote to its standard error so far (empty with a log file).
    std::string err() const;
    // Waits until output(), from byte `from` on, holds `text`; false when it
    // does not within `timeout` or the program ended without writing it.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout,
                       std::size_t from = 0);

private:
    bool hasEnded() const;

    pid_t pid_ = -1;
    FileDescriptor input_;
    FileDescriptor output_;
    FileDescriptor err_;
};

// A program run to its end, its input closed from the start.
struct RunResult {
    int status; // as ChildProcess::wait gives it; -1 when it did not end in time
    std::string out;
    std::string err;
};
RunResult runProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace kavrel::test
