#include "tests/support/ChildProcess.h"

#include "tests/support/Waiting.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavrel::test {

namespace {

// The program's path: argv[0] itself when it names a folder, otherwise the
// first match in PATH (looked up here, as the child may do no more than exec).
std::string programPath(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string candidate =
            (end > start ? folders.substr(start, end - start) : ".") + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return name;
}

// The test's environment with `extra` added; an extra entry replaces the
// variable of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& added : extra) {
            replaced = replaced || added.substr(0, added.find('=')) == name;
        }
        if (!replaced) {
            variables.push_back(variable);
        }
    }
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Everything in the file, read from its start whatever the writer's offset.
std::string contentOf(const FileDescriptor& file) {
    std::string text;
    if (!file.valid()) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n =
            ::pread(file.get(), buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logPath,
                           const std::vector<std::string>& environment) {
    if (argv.empty()) {
        return;
    }
    // A write to a program that has ended fails instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    // Everything the child needs is made before the fork: the test process
    // has threads, so the child may only call async-signal-safe functions.
    std::vector<std::string> arguments = argv;
    arguments.front() = programPath(argv.front());
    std::vector<std::string> variables = environmentWith(environment);
    const std::vector<char*> args = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(variables);
    const std::string notStarted = "cannot run " + arguments.front() + "\n";

    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    FileDescriptor readEnd(in[0]);
    input_ = FileDescriptor(in[1]);
    FileDescriptor outWriter;
    FileDescriptor errWriter;
    if (!logPath.empty()) {
        outWriter =
            FileDescriptor(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        output_ = FileDescriptor(::open(logPath.c_str(), O_RDONLY | O_CLOEXEC));
    } else {
        // One open file for writer and reader: reads use their own offsets.
        outWriter = FileDescriptor(::memfd_create("stdout", MFD_CLOEXEC));
        errWriter = FileDescriptor(::memfd_create("stderr", MFD_CLOEXEC));
        output_ = FileDescriptor(::fcntl(outWriter.get(), F_DUPFD_CLOEXEC, 0));
        err_ = FileDescriptor(::fcntl(errWriter.get(), F_DUPFD_CLOEXEC, 0));
    }
    if (!outWriter.valid()) {
        return;
    }
    const int errTarget = errWriter.valid() ? errWriter.get() : outWriter.get();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(readEnd.get(), STDIN_FILENO);
        ::dup2(outWriter.get(), STDOUT_FILENO);
        ::dup2(errTarget, STDERR_FILENO);
        ::execve(args[0], args.data(), envp.data());
        [[maybe_unused]] const ssize_t n =
            ::write(STDERR_FILENO, notStarted.data(), notStarted.size());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::write(const std::string& text) {
    std::size_t written = 0;
    while (input_.valid() && written < text.size()) {
        const ssize_t n = ::write(input_.get(), text.data() + written, text.size() - written);
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

void ChildProcess::closeInput() {
    input_.reset();
}

void ChildProcess::signal(int number) {
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    int status = 0;
    const bool ended =
        waitUntil([&] { return pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
    if (!ended || pid_ <= 0) {
        return std::nullopt;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

bool ChildProcess::hasEnded() const {
    if (pid_ <= 0) {
        return true;
    }
    siginfo_t info{};
    // Looks without reaping, so that wait() still gets the status.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
}

std::string ChildProcess::output() const {
    return contentOf(output_);
}

std::string ChildProcess::err() const {
    return contentOf(err_);
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout,
                                 std::size_t from) {
    bool ended = false;
    waitUntil(
        [&] {
            // Once the program has ended its output is complete: the wait is over.
            ended = ended || hasEnded();
            return ended || output().find(text, from) != std::string::npos;
        },
        timeout);
    return output().find(text, from) != std::string::npos;
}

RunResult runProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment,
                     std::chrono::milliseconds timeout) {
    ChildProcess child(argv, {}, environment);
    child.closeInput();
    const int status = child.wait(timeout).value_or(-1);
    return RunResult{status, child.output(), child.err()};
}

} // namespace kavrel::test
