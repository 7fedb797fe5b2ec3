// addp-sim: simulated ADDP device servers for tests, benchmarks and demos.
// Runs only inside a private network namespace (tests/netns-run).
#include "tools/addp-sim/DeviceDescription.h"
#include "tools/addp-sim/Simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <string_view>

namespace {

// Printed to stdout for --help and to stderr, after the problem, by usage(); the option names here
// must match the branches of main's argument loop.
constexpr const char* kUsage = R"(usage: addp-sim [OPTION]...
Simulated ADDP device servers on the multicast group 224.0.5.128, port 2362.
Runs until SIGINT or SIGTERM; refuses to start outside a private network
namespace (run it under tests/netns-run).

  --device DESC         add one device; DESC is key=value pairs joined by commas:
                          mac=02:00:00:00:00:01 ip=A.B.C.D mask=A.B.C.D gw=A.B.C.D
                          dhcp=on|off name=TEXT hw=N product=TEXT ports=N
                          password=TEXT delay=MS misbehave=NAME
                          refuse=FLAG:CODE:TEXT (refuse every command)
                          refuse-reboot=FLAG:CODE:TEXT (refuse restarts only)
                          silence=MS|LEAST-MOST|never (its own restart silence)
  --devices N           add N generated devices (MAC 02:00:00:00:HH:LL, addresses
                        in 192.0.2.0/24, 198.51.100.0/24 and 203.0.113.0/24)
  --spread MS           send discovery answers at random within MS milliseconds
  --restart-silence MS  after a reboot answer nothing for MS milliseconds (2000);
                        LEAST-MOST: each restart draws its own time in the
                        range; never: a restarted device never answers again
  --flood N             datagrams of a "flood" device before its answer (200)
  --magic HEX           magic of every header (0x44494749)
  --seed N              seed of the random spread and garbage
  --spoof RATE          after each discovery request for all devices, also send
                        RATE valid answers a second to it, each from a device
                        that does not exist (MAC 02:5F:xx:xx:xx:xx)
  --spoof-for MS        spoof for MS milliseconds after the request (60000)
  --spoof-list N        each spoofed answer carries N values of field 231 (0-600)
  --report              after each quiet second with answers, print
                        "answers N last_ns T first_ns F spoofed S" (T, F:
                        CLOCK_MONOTONIC nanoseconds of the last answer and of
                        the first after a quiet second; S: spoofed answers)
  -h, --help            show this text and exit
  --version             show the program's version and exit

A setting (set-network, set-DHCP) is kept at once but takes effect at the
device's next restart: until then the device answers with its old settings.

Misbehaviours: none silent wrong-magic wrong-type bad-length no-mac other-mac
twice garbage flood oversize no-result cut-result (the last two: command
answers without field 10, or ending inside it)
)";

// Exit status 2 means a bad command line, which keeps it apart from status 3, when the simulator
// refuses to start.
int usage(const std::string& problem) {
    std::cerr << "addp-sim: " << problem << "\n" << kUsage;
    return 2;
}

// The copy gives strtoul a terminated string, since a string_view need not end in a null. The text
// is accepted only when the whole of it was consumed and errno shows no range error: "12" gives
// 12, while "12x" stops at 'x' and "" has nothing to parse, so both fail. With base 16, strtoul
// also takes an optional 0x prefix.
bool parseUnsigned(std::string_view text, unsigned long& value, int base = 10) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(copy.c_str(), &end, base);
    return !copy.empty() && end != nullptr && *end == '\0' && errno == 0;
}

} // namespace

int main(int argc, char** argv) {
    addp::sim::Options options;
    std::vector<addp::sim::DeviceConfig> devices;
    bool report = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the option's value by advancing i, so the loop does not read the value again as an
        // option; it returns false when the option is the last argument.
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view text;
        unsigned long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "addp-sim " << KAVREL_VERSION << "\n";
            return 0;
        } else if (arg == "--report") {
            report = true;
        } else if (arg == "--device") {
            std::string error;
            if (!value(text)) {
                return usage("--device needs a description");
            }
            auto device = addp::sim::parseDeviceDescription(text, &error);
            if (!device) {
                return usage(error);
            }
            devices.push_back(*device);
        } else if (arg == "--devices") {
            // The cap of 65535 matches the uint16 that generatedDevice takes, so the cast below
            // never truncates. The devices are numbered from 0 to number-1.
            if (!value(text) || !parseUnsigned(text, number) || number > 65535) {
                return usage("--devices needs a count up to 65535");
            }
            for (unsigned long n = 0; n < number; ++n) {
                devices.push_back(addp::sim::generatedDevice(static_cast<std::uint16_t>(n)));
            }
        } else if (arg == "--spread") {
            if (!value(text) || !parseUnsigned(text, number)) {
                return usage("--spread needs milliseconds");
            }
            options.answerSpread = std::chrono::milliseconds(number);
        } else if (arg == "--restart-silence") {
            std::optional<addp::sim::Silence> silence;
            // The parse result is kept in silence, so that the check and the later assignment use
            // the same value.
            if (!value(text) || !(silence = addp::sim::parseSilence(text))) {
                return usage("--restart-silence needs MS, LEAST-MOST or never");
            }
            options.restartSilence = *silence;
        } else if (arg == "--flood") {
            if (!value(text) || !parseUnsigned(text, number) || number > 100000) {
                return usage("--flood needs a count");
            }
            options.floodCount = static_cast<int>(number);
        } else if (arg == "--magic") {
            // Zero is refused, and so is anything above 32 bits, which can fit in a 64-bit
            // unsigned long. Both "0x44494749" and "44494749" parse to the same magic.
            if (!value(text) || !parseUnsigned(text, number, 16) || number == 0 ||
                number > 0xFFFFFFFFUL) {
                return usage("--magic needs a nonzero hexadecimal 32-bit value");
            }
            options.magic = static_cast<std::uint32_t>(number);
        } else if (arg == "--spoof") {
            if (!value(text) || !parseUnsigned(text, number) || number > 10000000) {
                return usage("--spoof needs answers per second");
            }
            options.spoofRate = static_cast<int>(number);
        } else if (arg == "--spoof-for") {
            if (!value(text) || !parseUnsigned(text, number)) {
                return usage("--spoof-for needs milliseconds");
            }
            options.spoofFor = std::chrono::milliseconds(number);
        } else if (arg == "--spoof-list") {
            // Bounded by kMaxSpoofListValues, the most values that fit in a spoofed answer; the
            // message's 600 repeats that constant.
            if (!value(text) || !parseUnsigned(text, number) ||
                number > static_cast<unsigned long>(addp::sim::kMaxSpoofListValues)) {
                return usage("--spoof-list needs a count up to 600");
            }
            options.spoofListValues = static_cast<int>(number);
        } else if (arg == "--seed") {
            if (!value(text) || !parseUnsigned(text, number)) {
                return usage("--seed needs a number");
            }
            // A seed above 32 bits keeps only its low 32 bits.
            options.seed = static_cast<std::uint32_t>(number);
        } else {
            return usage("unknown argument '" + std::string(arg) + "'");
        }
    }
    // The device check comes after every option is read, so --device and --devices may appear
    // anywhere on the line.
    if (devices.empty()) {
        return usage("no device: give --device or --devices");
    }

    // Signals are taken by sigwait below, not by whichever thread they hit.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The signals must be blocked before the Simulator starts its thread, which inherits this
    // mask. Otherwise a SIGINT could land on that thread and end the process through the default
    // action, not through sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    addp::sim::Simulator simulator(options);
    for (auto& device : devices) {
        simulator.addDevice(std::move(device));
    }
    std::string error;
    // start refuses, for example, outside a private network namespace; exit status 3 marks this
    // case.
    if (!simulator.start(&error)) {
        std::cerr << "addp-sim: refusing to start: " << error << "\n";
        return 3;
    }
    // std::endl flushes, so a parent process reading stdout sees the ready line at once.
    std::cout << "addp-sim: ready, " << simulator.deviceCount() << " devices" << std::endl;

    std::uint64_t reported = 0;
    for (;;) {
        // With --report the loop wakes every second to check for a quiet second. Without it, the
        // hourly timeout only makes the loop go round again.
        timespec wait{1, 0};
        if (!report) {
            wait.tv_sec = 3600;
        }
        // On a timeout or an interruption this returns -1, which falls through to the report
        // check.
        const int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM) {
            break;
        }
        const std::uint64_t sent = simulator.answersSent();
        // A line is printed only when the count has changed since the last line and the last
        // answer is at least a second old. For example, answers ending at 0.3 s are 0.7 s old at
        // the 1 s wake, so nothing is printed; they are printed at the 2 s wake. A burst is thus
        // printed once, after it has gone quiet.
        if (report && sent != reported &&
            addp::sim::Clock::now() - simulator.lastAnswerTime() >= std::chrono::seconds(1)) {
            reported = sent;
            const auto last = simulator.lastAnswerTime().time_since_epoch();
            const auto first = simulator.firstAnswerTime().time_since_epoch();
            std::cout << "answers " << sent << " last_ns "
                      << std::chrono::duration_cast<std::chrono::nanoseconds>(last).count()
                      << " first_ns "
                      << std::chrono::duration_cast<std::chrono::nanoseconds>(first).count()
                      << " spoofed " << simulator.spoofedSent() << std::endl;
        }
    }
    // Reached only on SIGINT or SIGTERM; stop is called before the simulator is destroyed.
    simulator.stop();
    return 0;
}
