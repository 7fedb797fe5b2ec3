#include "tests/addp/TestSupport.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace addp::test {

FileDescriptor groupSocket(std::uint32_t interfaceAddress, bool* joined) {
    FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(2362);
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&bound), sizeof bound);
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = ipv4("224.0.5.128");
    membership.imr_interface.s_addr = interfaceAddress;
    const bool granted = ::setsockopt(socket.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership,
                                      sizeof membership) == 0;
    if (joined != nullptr) {
        *joined = granted;
    }
    return socket;
}

GroupListener::GroupListener() : socket(groupSocket(htonl(INADDR_LOOPBACK))) {}

std::vector<std::uint8_t> GroupListener::next(std::chrono::milliseconds timeout) {
    pollfd fd{socket.get(), POLLIN, 0};
    // A timeout or a poll error returns an empty vector, which looks the same as an empty
    // datagram.
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) {
        return {};
    }
    std::vector<std::uint8_t> buffer(2048);
    const ssize_t received = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
    // A failed recv also yields an empty result. Datagrams over 2048 bytes arrive truncated.
    buffer.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    return buffer;
}

SendingCalls::SendingCalls() : event_(::eventfd(0, EFD_CLOEXEC)) {
    // The callback does nothing. Attaching the window only lets the message-based search start
    // accept this window's address.
    ADDPAttachWindow(&window_, [](void*, std::uint32_t, std::uintptr_t, std::uintptr_t) {});
    const Mac mac = macOf(1);
    // The eventfd and the window address are captured by value, but both belong to this object.
    // The lambdas must not run after it is destroyed.
    const int event = event_.get();
    void* window = &window_;
    calls_ = {
        {"ADDPStartSyncSearch", true, [](ADDPHandle* h) { return ADDPStartSyncSearch(h); }},
        {"ADDPStartSyncSearchEx", true,
         [](ADDPHandle* h) { return ADDPStartSyncSearchEx(h, 300, 2000); }},
        {"ADDPStartAsyncSearchCallback", true,
         [](ADDPHandle* h) {
             return ADDPStartAsyncSearchCallback(
                 h, [](ADDPHandle*, std::uintptr_t) {}, 0);
         }},
        {"ADDPStartAsyncSearchMessage", true,
         [window](ADDPHandle* h) { return ADDPStartAsyncSearchMessage(h, window, 0x8002, 0); }},
        {"ADDPStartAsyncSearchEvent", true,
         [event](ADDPHandle* h) { return ADDPStartAsyncSearchEvent(h, event); }},
        {"ADDPGetDeviceInfo", false,
         [mac](ADDPHandle* h) {
             ADDPDeviceRecord record{};
             return ADDPGetDeviceInfo(h, mac.data(), &record);
         }},
        {"ADDPRebootDevice", false,
         [mac](ADDPHandle* h) { return ADDPRebootDevice(h, mac.data(), "vexo"); }},
        {"ADDPSetNetwork", false,
         [mac](ADDPHandle* h) {
             return ADDPSetNetwork(h, mac.data(), ipv4("192.0.2.50"), ipv4("255.255.255.0"),
                                   ipv4("192.0.2.1"), "vexo");
         }},
        {"ADDPSetDHCP", false,
         [mac](ADDPHandle* h) { return ADDPSetDHCP(h, mac.data(), 1, "vexo"); }},
    };
}

SendingCalls::~SendingCalls() {
    // Detaching tells the library to stop using the address of `window_` before the member goes
    // away.
    ADDPDetachWindow(&window_);
}

TemporaryFolder::TemporaryFolder() {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/addp-test-XXXXXX";
    // mkdtemp fills in the XXXXXX part. On failure `path_` stays empty and no permissions are set.
    if (::mkdtemp(pattern) != nullptr) {
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    }
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::file(const std::string& name, const std::string& content,
                                  std::filesystem::perms mode) const {
    const std::filesystem::path path = path_ / name;
    // The temporary stream is flushed and closed at the end of this statement, before the mode is
    // applied.
    std::ofstream(path, std::ios::binary) << content;
    std::filesystem::permissions(path, mode);
    return path;
}

} // namespace addp::test
