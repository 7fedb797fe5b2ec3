/*
 * Runs a one-thread loopback TCP server for tests. The constructor binds to a kernel-chosen port
 * and records it. start() launches a worker that serves connections one after another, and the
 * destructor sets stopping, joins the worker and closes the socket. The worker reads greeting,
 * reply and closeAfterGreeting without a lock, so they must be set before start(). Received bytes
 * go to got under the mutex.
 */
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A TCP peer on 127.0.0.1 for link tests: accepts one connection at a time,
// sends `greeting` at once, sends `reply` after each byte it receives (when
// set), and closes right after the greeting when asked to.
class ScriptedPeer {
public:
    std::vector<std::uint8_t> greeting;
    std::vector<std::uint8_t> reply;
    bool closeAfterGreeting = false;

    ScriptedPeer() {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialized, so the port is 0 and the kernel picks a free one, read back below with
        // getsockname.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 4);
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~ScriptedPeer() {
        stopping = true;
        if (worker.joinable()) {
            worker.join();
        }
        ::close(listenFd);
    }
    void start() {
        worker = std::thread([this] { run(); });
    }

    std::vector<std::uint8_t> received() {
        std::lock_guard lock(mutex);
        return got;
    }
    int connections() const { return accepted; }

    std::uint16_t port = 0;

private:
    void run() {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            // The 20 ms timeout lets the loop notice stopping even when no one connects.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            ++accepted;
            ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            if (!closeAfterGreeting) {
                serve(fd);
            }
            ::close(fd);
        }
    }
    void serve(int fd) {
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            std::uint8_t b[64];
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            // Zero or a negative count means the connection closed or failed; run() then closes it
            // and waits for the next one.
            if (n <= 0) {
                return;
            }
            {
                std::lock_guard lock(mutex);
                got.insert(got.end(), b, b + n);
            }
            // One reply goes out per recv call, which may carry several received bytes at once.
            if (!reply.empty()) {
                ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
    }

    int listenFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::thread worker;
    std::mutex mutex;
    std::vector<std::uint8_t> got;
};
