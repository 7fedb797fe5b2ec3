// Linked into every test program that opens sockets. Such a program searches
// for devices on the real discovery group and port, so started by hand outside
// tests/netns-run it would send to the network the machine is on. It refuses
// to start unless it runs in the namespace that tests/netns-run made for it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ownNamespace() {
    char link[128] = {};
    const ssize_t length = ::readlink("/proc/self/ns/net", link, sizeof link - 1);
    return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : std::string();
}

const bool insidePrivateNamespace = [] {
    const char* expected = std::getenv("KAVREL_PRIVATE_NETNS");
    const std::string actual = ownNamespace();
    if (expected == nullptr || actual.empty() || actual != expected) {
        std::fputs("refusing to run: this test opens sockets and sends to the discovery group, "
                   "so it runs only inside the private network namespace of tests/netns-run "
                   "(ctest starts it there)\n",
                   stderr);
        std::_Exit(2);
    }
    return true;
}();

} // namespace
