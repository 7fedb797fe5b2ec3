#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kavrel::test {

// A program the test starts: its standard input is a pipe the test writes,
// its standard output and error go to files the test reads.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& outputPath);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool running() const { return pid > 0; }
    pid_t id() const { return pid; }
    void write(const std::string& text);
    void signal(int number);
    // The exit status, or -signal when a signal ended it; nothing on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    std::string output() const;
    // Waits until the output, from byte `from` on, holds `text`.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout,
                       std::size_t from = 0) const;

private:
    pid_t pid = -1;
    int input = -1;
    std::string outputFile;
};

// Runs a program to its end and returns its exit status (-1 on time-out).
int runToEnd(const std::vector<std::string>& argv, const std::string& outputPath,
             std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace kavrel::test
