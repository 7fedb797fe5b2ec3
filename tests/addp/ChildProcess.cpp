/*
 * Starts a program through fork and execve with a merged environment, captures its stdout and
 * stderr through two close-on-exec pipes, and reaps it. The constructor builds every string and
 * pointer array before forking, and pump moves whatever is readable into out_ and err_, closing a
 * pipe at end of stream. waitForLine and finish both loop over pump with 20 ms polls. finish sets
 * pid_ to -1 once the child is reaped, so the destructor kills and reaps only a child that is
 * still running.
 */
#include "tests/addp/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace addp::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
    // Everything the child needs is built before fork: the test process has
    // threads, so the child may only call async-signal-safe functions.
    std::vector<std::string> variables;
    // An inherited variable is kept only when no entry of `environment` has the same name: with
    // {"LANG=C"}, an inherited "LANG=en" is dropped and "LANG=C" is appended below.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& extra : environment) {
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        }
        if (!replaced) {
            variables.push_back(variable);
        }
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    // These pointers point into `variables` and `arguments`, which stay unchanged and alive until
    // execve has run.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& arg : arguments) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);

    int out[2];
    int err[2];
    // With O_CLOEXEC the pipe ends close in the child on exec; only the dup2 copies on stdout and
    // stderr stay open there.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = ::fork();
    // Child side: if execve fails, _exit(127) makes finish report exit status 127.
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

ChildProcess::~ChildProcess() {
    // SIGKILL then waitpid, so no child or zombie outlives the object.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) {
        ::close(outFd_);
    }
    if (errFd_ >= 0) {
        ::close(errFd_);
    }
}

void ChildProcess::pump(int timeoutMs) {
    pollfd fds[] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    // On a time-out or a poll error nothing is read; poll skips descriptors already set to -1.
    if (::poll(fds, 2, timeoutMs) <= 0) {
        return;
    }
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        // POLLHUP is included so the final read returns 0 and the pipe gets closed.
        if (fds[i].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
            } else {
                // End of this stream: stop watching it.
                ::close(fds[i].fd);
                (i == 0 ? outFd_ : errFd_) = -1;
            }
        }
    }
}

bool ChildProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (out_.find(text) == std::string::npos) {
        // Once both pipes are closed no more output can come, so waiting on is pointless.
        if (std::chrono::steady_clock::now() >= end || (outFd_ < 0 && errFd_ < 0)) {
            return false;
        }
        pump(20);
    }
    return true;
}

int ChildProcess::finish(std::chrono::milliseconds timeout, bool terminate) {
    if (pid_ <= 0) {
        return -1;
    }
    if (terminate) {
        ::kill(pid_, SIGTERM);
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pump(20);
        // WNOHANG keeps the loop draining the pipes while it waits, so a child blocked on a full
        // pipe can still run to its end.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1; // the destructor kills it
        }
    }
    // After the reap, output still in the pipes is read until both report end of stream.
    while (outFd_ >= 0 || errFd_ >= 0) {
        pump(20);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult runProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment,
                     std::chrono::milliseconds timeout) {
    ChildProcess child(argv, environment);
    const int status = child.finish(timeout);
    return RunResult{status, child.out(), child.err()};
}

} // namespace addp::test
