/*
 * Starts a program as a child process with its standard input fed from a pipe and its standard
 * output and error both written to one file. A test can then write input, send signals, poll for
 * the exit and poll the file for expected text. wait reaps the child and sets pid to -1, so the
 * destructor only kills a child that is still unreaped.
 */
#include "tests/bridge/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kavrel::test {

namespace {

// Poll interval shared by wait and waitForOutput.
constexpr std::chrono::milliseconds kLook{10};

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outputPath)
    : outputFile(outputPath) {
    int fds[2];
    // On failure pid and input stay -1, so the other methods do nothing and wait returns nothing.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    // execvp needs a null-terminated argument array.
    args.push_back(nullptr);
    pid = ::fork();
    // The child reads the pipe's read end as stdin, and its stdout and stderr share the file. A
    // failed exec exits with 127, which wait reports as 127.
    if (pid == 0) {
        ::dup2(fds[0], 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    ::close(out);
    input = fds[1];
}

ChildProcess::~ChildProcess() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (input >= 0) {
        ::close(input);
    }
}

void ChildProcess::write(const std::string& text) {
    if (input >= 0) {
        const ssize_t n = ::write(input, text.data(), text.size());
        (void)n;
    }
}

void ChildProcess::signal(int number) {
    if (pid > 0) {
        ::kill(pid, number);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            // For example, exit(3) gives 3 and a SIGKILL gives -9.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kLook);
    }
    return std::nullopt;
}

std::string ChildProcess::output() const {
    std::ifstream in(outputFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout,
                                 std::size_t from) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Rereads the whole file on each poll.
    while (output().find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLook);
    }
    return true;
}

int runToEnd(const std::vector<std::string>& argv, const std::string& outputPath,
             std::chrono::milliseconds timeout) {
    ChildProcess child(argv, outputPath);
    // A time-out yields -1, and the destructor then kills the child.
    return child.wait(timeout).value_or(-1);
}

} // namespace kavrel::test
