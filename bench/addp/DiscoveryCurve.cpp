// Devices found against devices answering: for each number of devices and
// each spread of their answers, addp-sim answers one blocking search and one
// background search (event notification) of the library, and one discovery
// request of the barest receiver there is (one socket with the same receive
// buffer, one thread that only polls and receives with recvmmsg): what that
// one misses, the host lost before any program could see it. The table says
// how many each found, how fast the simulator really sent, and what the
// kernel dropped. The socket receive buffer the library asks for can be made small
// (--receive-buffer 212992: what a host with the kernel's default
// net.core.rmem_max grants a process without privileges), so a host with a
// generous limit shows what a default one would do.
//
// Run inside a private network namespace, best as an unprivileged user:
//   tests/netns-run -- setpriv --reuid=nobody --regid=nogroup --clear-groups
//       build/bench/addp/addp_discovery_curve --receive-buffer 212992
// (one command line).
#include "addp.h"
#include "addp/src/internal.h"
#include "tests/support/ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Settings {
    std::string sim = ADDP_SIM_PATH;
    std::vector<int> devices{500, 1000, 2000, 5000};
    std::vector<int> spreads{0, 10, 20, 200};
    int rounds = 1;
    int receiveBuffer = 0; // 0: the library's own request
    std::uint32_t quietMs = 1000;
};

std::vector<int> numbers(const char* text) {
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        values.push_back(std::atoi(item.c_str()));
    }
    return values;
}

bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--sim") {
            s.sim = value;
        } else if (option == "--devices") {
            s.devices = numbers(value);
        } else if (option == "--spreads") {
            s.spreads = numbers(value);
        } else if (option == "--rounds") {
            s.rounds = std::atoi(value);
        } else if (option == "--receive-buffer") {
            s.receiveBuffer = std::atoi(value);
        } else if (option == "--quiet-ms") {
            s.quietMs = static_cast<std::uint32_t>(std::atoi(value));
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

// Datagrams the kernel dropped for a full receive buffer, in this namespace.
long receiveBufferErrors() {
    std::ifstream snmp("/proc/net/snmp");
    std::string header, values;
    while (std::getline(snmp, header) && std::getline(snmp, values)) {
        if (header.rfind("Udp:", 0) != 0) {
            continue;
        }
        std::istringstream names(header), counts(values);
        std::string name, count;
        while (names >> name && counts >> count) {
            if (name == "RcvbufErrors") {
                return std::stol(count);
            }
        }
    }
    return -1;
}

// How long the simulator took from its first to its last answer of the
// round, from its report line "answers N last_ns T first_ns F ...".
double sendingMs(kavrel::test::ChildProcess& sim, std::uint64_t expected) {
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
        std::istringstream lines(sim.output());
        std::string line;
        double found = -1;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string answers, lastLabel, firstLabel;
            std::uint64_t count = 0;
            long long last = 0, first = 0;
            if (fields >> answers >> count >> lastLabel >> last >> firstLabel >> first &&
                answers == "answers" && count >= expected) {
                found = static_cast<double>(last - first) / 1e6;
            }
        }
        if (found >= 0) {
            return found;
        }
        sim.waitForOutput("answers " + std::to_string(expected), 200ms);
    }
    return -1;
}

std::size_t distinctDevices(const std::vector<ADDPDeviceRecord>& records) {
    std::set<int> devices;
    for (const ADDPDeviceRecord& r : records) {
        devices.insert(r.mac[4] << 8 | r.mac[5]);
    }
    return devices.size();
}

void takeAll(ADDPHandle* h, std::vector<ADDPDeviceRecord>& into) {
    std::vector<ADDPDeviceRecord> batch(1024);
    int taken;
    while ((taken = ADDPGetSearchResults(h, batch.data(), 1024)) > 0) {
        into.insert(into.end(), batch.begin(), batch.begin() + taken);
    }
}

std::size_t blockingRound(ADDPHandle* h, const Settings& s) {
    const int found = ADDPStartSyncSearchEx(h, s.quietMs, 30000);
    std::vector<ADDPDeviceRecord> records;
    takeAll(h, records);
    return found < 0 ? 0 : distinctDevices(records);
}

// Takes records on every notification until `quietMs` pass without one.
std::size_t backgroundRound(ADDPHandle* h, const Settings& s) {
    const int event = eventfd(0, EFD_CLOEXEC);
    if (ADDPStartAsyncSearchEvent(h, event) != 0) {
        ::close(event);
        return 0;
    }
    std::vector<ADDPDeviceRecord> records;
    auto lastNews = Clock::now();
    while (Clock::now() - lastNews < std::chrono::milliseconds(s.quietMs)) {
        pollfd fd{event, POLLIN, 0};
        if (::poll(&fd, 1, 50) == 1) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = ::read(event, &value, sizeof value);
            lastNews = Clock::now();
        }
        takeAll(h, records);
    }
    ADDPStopSearch(h);
    ::close(event);
    return distinctDevices(records);
}

// One discovery request from a socket of its own, and every datagram that
// comes back counted by a thread that does nothing else, until `quietMs` pass
// without one.
std::size_t bareRound(const Settings& s, int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local.sin_addr, sizeof local.sin_addr);
    const std::uint8_t request[14] = {0x44, 0x49, 0x47, 0x49, 0,    1,    0,
                                      6,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_addr.s_addr = inet_addr("224.0.5.128");
    group.sin_port = htons(2362);
    ::sendto(fd, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&group),
             sizeof group);
    constexpr std::size_t kBatch = 64;
    std::vector<std::array<std::uint8_t, 1500>> buffers(kBatch);
    std::array<iovec, kBatch> vectors{};
    std::array<mmsghdr, kBatch> messages{};
    for (std::size_t i = 0; i < kBatch; ++i) {
        vectors[i] = iovec{buffers[i].data(), buffers[i].size()};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    std::size_t count = 0;
    auto lastNews = Clock::now();
    while (Clock::now() - lastNews < std::chrono::milliseconds(s.quietMs)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) {
            continue;
        }
        int n;
        while ((n = ::recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr)) > 0) {
            count += static_cast<std::size_t>(n);
        }
        lastNews = Clock::now();
    }
    ::close(fd);
    return count;
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr,
                     "usage: addp_discovery_curve [--devices N,N..] [--spreads MS,MS..] "
                     "[--rounds N] [--receive-buffer BYTES] [--quiet-ms MS] [--sim PATH]\n");
        return 2;
    }
    if (s.receiveBuffer > 0) {
        addp::internal::Buffers buffers = addp::internal::buffers();
        buffers.receive_buffer_bytes = s.receiveBuffer;
        addp::internal::setBuffers(buffers);
    }
    ADDPHandle* h = ADDPOpen(0x44494749);
    // The buffer granted shows after the first search; ask with a short one.
    ADDPStartSyncSearchEx(h, 10, 10);
    addp::internal::SearchFigures figures;
    addp::internal::searchFigures(h, figures);
    std::printf("receive buffer asked %d bytes, granted %d; quiet %u ms; %d round(s) each\n",
                s.receiveBuffer > 0 ? s.receiveBuffer
                                    : addp::internal::Buffers{}.receive_buffer_bytes,
                figures.receive_buffer_bytes, s.quietMs, s.rounds);
    std::printf("| devices | spread (ms) | sent in (ms) | blocking found | background found | "
                "bare receiver | kernel drops |\n|---|---|---|---|---|---|---|\n");
    bool all = true;
    for (const int devices : s.devices) {
        for (const int spread : s.spreads) {
            kavrel::test::ChildProcess sim({s.sim, "--devices", std::to_string(devices), "--spread",
                                            std::to_string(spread), "--report"});
            if (!sim.waitForOutput("ready", 10s)) {
                std::fprintf(stderr, "addp-sim did not start: %s\n", sim.err().c_str());
                return 1;
            }
            std::uint64_t answers = 0;
            for (int round = 0; round < s.rounds; ++round) {
                const long dropsBefore = receiveBufferErrors();
                const std::size_t blocking = blockingRound(h, s);
                answers += static_cast<std::uint64_t>(devices);
                const double blockingSend = sendingMs(sim, answers);
                const std::size_t background = backgroundRound(h, s);
                answers += static_cast<std::uint64_t>(devices);
                const double backgroundSend = sendingMs(sim, answers);
                const std::size_t bare = bareRound(
                    s, s.receiveBuffer > 0 ? s.receiveBuffer
                                           : addp::internal::Buffers{}.receive_buffer_bytes);
                answers += static_cast<std::uint64_t>(devices);
                const double bareSend = sendingMs(sim, answers);
                const long drops = receiveBufferErrors() - dropsBefore;
                all = all && blocking == static_cast<std::size_t>(devices) &&
                      background == static_cast<std::size_t>(devices);
                std::printf("| %d | %d | %.1f / %.1f / %.1f | %zu | %zu | %zu | %ld |\n", devices,
                            spread, blockingSend, backgroundSend, bareSend, blocking, background,
                            bare, drops);
                std::fflush(stdout);
            }
            sim.signal(SIGTERM);
            sim.wait(5s);
        }
    }
    ADDPClose(h);
    std::printf("%s\n", all ? "every device found" : "DEVICES LOST");
    return all ? 0 : 1;
}
