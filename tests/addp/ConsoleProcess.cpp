/*
 * Runs a program in its own session with a pseudo-terminal as its controlling terminal and
 * standard input, sending standard output and error either to that terminal or to pipes, and
 * collects what each one produces. The constructor opens the terminal and the pipes, forks and
 * execs, and keeps only the master end and the pipes' read ends. pump polls those three
 * descriptors and appends whatever is readable to terminal_, out_ and err_, closing each
 * descriptor at the end of its stream. waitForTerminal and finish both work by calling pump in 20
 * ms steps, and screen renders terminal_ as lines. The destructor kills and reaps a child that is
 * still running and closes whatever is still open.
 */
#include "tests/addp/ConsoleProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace addp::test {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

// Both ends stay -1 when the stream goes to the terminal or pipe2 fails, and the child then falls
// back to the slave terminal for that stream.
Pipe makePipe(ConsoleProcess::Stream stream) {
    Pipe pipe;
    int ends[2];
    if (stream == ConsoleProcess::Stream::Pipe && ::pipe2(ends, O_CLOEXEC) == 0) {
        pipe = {ends[0], ends[1]};
    }
    return pipe;
}

} // namespace

ConsoleProcess::ConsoleProcess(const std::vector<std::string>& argv, Stream out, Stream err) {
    // The copy gives execve writable char pointers into strings that live until the exec, and the
    // trailing nullptr ends the list as execve requires.
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& arg : arguments) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);

    // Any failure before the fork returns with pid_ still -1, so finish returns -1 and signal does
    // nothing.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        return;
    }
    const char* slaveName = ::ptsname(master_);
    // O_NOCTTY keeps the test process from taking this terminal; the child takes it with TIOCSCTTY
    // after setsid.
    const int slave = slaveName ? ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    const Pipe outPipe = makePipe(out);
    const Pipe errPipe = makePipe(err);
    if (slave < 0) {
        return;
    }
    // execve takes args[0] as a path with no PATH search, and the child exits with 127 if the exec
    // fails.
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls: the test process has threads.
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(outPipe.write >= 0 ? outPipe.write : slave, STDOUT_FILENO);
        ::dup2(errPipe.write >= 0 ? errPipe.write : slave, STDERR_FILENO);
        ::execve(args[0], args.data(), environ);
        ::_exit(127);
    }
    ::close(slave);
    // The parent closes its write ends so each pipe reads end of file once every writer in the
    // child has closed its own.
    for (const Pipe& pipe : {outPipe, errPipe}) {
        if (pipe.write >= 0) {
            ::close(pipe.write);
        }
    }
    outFd_ = outPipe.read;
    errFd_ = errPipe.read;
}

ConsoleProcess::~ConsoleProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, outFd_, errFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// fd is taken by reference so the end of a stream sets the member to -1; poll ignores negative
// descriptors, and finish counts on this to know when everything is drained. EINTR leaves the
// descriptor open for the next read.
void ConsoleProcess::readInto(int& fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        // The end of this stream (a terminal whose last user has gone reads EIO).
        ::close(fd);
        fd = -1;
    }
}

void ConsoleProcess::pump(int timeoutMs) {
    pollfd fds[] = {{master_, POLLIN, 0}, {outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    // A timeout or a poll error returns without reading anything.
    if (::poll(fds, 3, timeoutMs) <= 0) {
        return;
    }
    // Any event, including POLLHUP or POLLERR, leads to a read, so the end of a stream is seen and
    // its descriptor closed.
    if (fds[0].revents != 0) {
        readInto(master_, terminal_);
    }
    if (fds[1].revents != 0) {
        readInto(outFd_, out_);
    }
    if (fds[2].revents != 0) {
        readInto(errFd_, err_);
    }
}

// Text that is already in terminal_ returns true without polling, and a master already closed
// returns false.
bool ConsoleProcess::waitForTerminal(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (terminal_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end || master_ < 0) {
            return false;
        }
        pump(20);
    }
    return true;
}

void ConsoleProcess::type(const std::string& keys) {
    if (master_ >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(master_, keys.data(), keys.size());
    }
}

void ConsoleProcess::signal(int number) {
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

// Pumping between the WNOHANG checks keeps reading output while waiting; after the child is
// reaped, the loop at the end reads on until all three descriptors reach end of stream.
int ConsoleProcess::finish(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pump(20);
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1; // the destructor kills it
        }
    }
    while (master_ >= 0 || outFd_ >= 0 || errFd_ >= 0) {
        pump(20);
    }
    // A program that calls exit(3) gives 3, and one ended by SIGINT gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Example: "abc\rX\n" gives the lines "Xbc" and "". Other bytes below 0x20, such as ESC, are
// dropped, while the printable bytes that follow them are kept.
std::vector<std::string> ConsoleProcess::screen() const {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : terminal_) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            std::string& line = lines.back();
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    for (std::string& line : lines) {
        // An all-blank line makes find_last_not_of return npos, and npos + 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return lines;
}

} // namespace addp::test
