#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace addp::test {

// A program started as an interactive shell starts it: its own session on a
// pseudo-terminal of the test's (so a Ctrl-C typed into the terminal reaches
// it as SIGINT, through the terminal's line discipline), with each standard
// output either on that terminal or on a pipe. With neither on the terminal
// it is a program run by a script, reached by signals only.
class ConsoleProcess {
public:
    enum class Stream { Terminal, Pipe };

    ConsoleProcess(const std::vector<std::string>& argv, Stream out, Stream err);
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;
    ~ConsoleProcess();

    // Waits until everything written to the terminal so far contains `text`.
    bool waitForTerminal(const std::string& text, std::chrono::milliseconds timeout);
    // Keys typed on the terminal, e.g. "\x03" for Ctrl-C.
    void type(const std::string& keys);
    void signal(int number);
    // Waits for the end: the exit status, or -1 when the process was killed by
    // a signal or the wait timed out.
    int finish(std::chrono::milliseconds timeout);

    // The terminal's lines as a person sees them once the program is done
    // writing (carriage returns overwrite, trailing blanks dropped).
    std::vector<std::string> screen() const;
    const std::string& terminal() const { return terminal_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void pump(int timeoutMs);
    static void readInto(int& fd, std::string& into);

    pid_t pid_ = -1;
    int master_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string terminal_;
    std::string out_;
    std::string err_;
};

} // namespace addp::test
