// kavrel-sim: a simulated module on a loopback TCP port, for demos and tests.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "manager/model/Channels.h"
#include "tools/kavrel-sim/KavrelSimulator.h"

using namespace kavrel;

namespace {

// Printed by --help and after every usage error; keep it in step with the options parsed in main
// and the verbs handled in runCommand.
const char* kUsage = R"(usage: kavrel-sim [options]

A simulated module: five inputs, five outputs, the module's framed byte
protocol on a TCP port of a loopback address.

  --address A        listen address, 127.x only (default 127.0.0.1)
  --port N           TCP port, 0 for any free one (default 2101)
  --inputs BITS      inputs at start, channel 1 first (default 00000)
  --outputs BITS     outputs at start (default 00000)
  --wander MS        flip one input at random every MS milliseconds
  --mode M           how every request is answered (default normal)
  --read-mode M      how read requests are answered
  --set-mode M       how set-outputs requests are answered
  --echo             send each request back before answering it
  --byte-delay MS    pause before each answer byte (slow module)
  -h, --help         show this text and exit
  --version          show the program's version and exit

Modes: normal, nak, stuck (set confirmed, outputs kept), silent, close,
bad-checksum, flood, close-mid-frame (half an answer, then the connection
is closed).

Commands on standard input, one per line: inputs BITS, outputs BITS,
mode M, read-mode M, set-mode M, echo on|off, byte-delay MS, status, quit.
Each is answered with the state; its inputs-read-at is when the inputs as
last set were first sent in answer to a read (nanoseconds on the monotonic
clock, 0 until then).
)";

// Written by the signal handler and read by the main loop at least every 50 ms; the atomic makes
// the handler's write visible to the loop.
std::atomic<bool> quitRequested{false};

void onSignal(int) {
    quitRequested = true;
}

// Prints the message, then the usage text, and exits with status 2, so every parse helper below
// can use its result unchecked after calling it.
[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "kavrel-sim: " << message << "\n\n" << kUsage;
    std::exit(2);
}

sim::Mode parseMode(const std::string& text) {
    const auto mode = sim::modeFromName(text);
    if (!mode) {
        usageError("unknown mode '" + text + "'");
    }
    return *mode;
}

std::uint8_t parseBits(const std::string& text) {
    const auto values = parseChannelText(text);
    if (!values) {
        usageError("'" + text + "' is not " + std::to_string(kChannelCount) + " characters 0 or 1");
    }
    // channelBits packs the parsed values with bit 0 for channel 1, the layout setInputs and
    // setOutputs take.
    return channelBits(*values);
}

int parseNumber(const std::string& text, int low, int high) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Refused: empty text, any trailing character (end not at the NUL), and values outside
    // low..high. For example "2101x" stops at 'x' and is refused, and "-1" with low 0 fails the
    // range check.
    if (text.empty() || *end != '\0' || value < low || value > high) {
        usageError("'" + text + "' is not a number from " + std::to_string(low) + " to " +
                   std::to_string(high));
    }
    return static_cast<int>(value);
}

void printStatus(const sim::KavrelSimulator& module) {
    const auto b = module.behaviour();
    const auto s = module.stats();
    std::cout << "inputs " << channelText(channelValues(module.inputs())) << " outputs "
              << channelText(channelValues(module.outputs())) << " read-mode "
              << sim::modeName(b.onRead) << " set-mode " << sim::modeName(b.onSet) << " echo "
              << (b.echo ? "on" : "off") << " byte-delay " << b.byteDelay.count() << " connections "
              << s.accepted << " inputs-read-at ";
    // inputs-read-at is the first-read time as nanoseconds since the steady clock's epoch, or 0
    // when no read has answered the inputs as last set.
    const auto read = module.inputsFirstRead();
    std::cout << (read ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                             read->time_since_epoch())
                             .count()
                       : 0)
              << std::endl;
}

// One command line from standard input; false to quit.
bool runCommand(sim::KavrelSimulator& module, const std::string& line) {
    std::istringstream in(line);
    // Only the first two whitespace-separated words are read; anything after the argument is
    // ignored.
    std::string verb, arg;
    in >> verb >> arg;
    if (verb.empty()) {
        return true;
    }
    // Both parses of the argument are tried whatever the verb, and each branch uses the one it
    // needs; a verb whose argument fails its parse falls through to the "?" reply and changes
    // nothing.
    sim::Behaviour b = module.behaviour();
    const auto mode = sim::modeFromName(arg);
    const auto values = parseChannelText(arg);
    if (verb == "quit" || verb == "exit") {
        return false;
    } else if (verb == "status") {
    } else if (verb == "inputs" && values) {
        module.setInputs(channelBits(*values));
    } else if (verb == "outputs" && values) {
        module.setOutputs(channelBits(*values));
    } else if (verb == "mode" && mode) {
        b.onRead = b.onSet = *mode;
    } else if (verb == "read-mode" && mode) {
        b.onRead = *mode;
    } else if (verb == "set-mode" && mode) {
        b.onSet = *mode;
    } else if (verb == "echo" && (arg == "on" || arg == "off")) {
        b.echo = arg == "on";
    } else if (verb == "byte-delay" && !arg.empty() &&
               arg.find_first_not_of("0123456789") == std::string::npos) {
        b.byteDelay = std::chrono::milliseconds(std::stoi(arg));
    } else {
        // An unknown or malformed command is echoed after "?" and the state is not printed.
        std::cout << "? " << line << std::endl;
        return true;
    }
    // Every accepted verb passes through here, inputs, outputs and status included, so an
    // unchanged behaviour is simply applied again.
    module.setBehaviour(b);
    printStatus(module);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    int port = 2101;
    int wanderMs = 0;
    std::uint8_t inputs = 0, outputs = 0;
    sim::Behaviour behaviour;

    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Consumes the next argument by advancing i, so the loop does not see the value as an
        // option; a missing value is a usage error.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usageError(opt + " needs a value");
            }
            return argv[++i];
        };
        if (opt == "-h" || opt == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (opt == "--version") {
            std::cout << "kavrel-sim " << KAVREL_VERSION << "\n";
            return 0;
        } else if (opt == "--address") {
            address = value();
        } else if (opt == "--port") {
            port = parseNumber(value(), 0, 65535);
        } else if (opt == "--inputs") {
            inputs = parseBits(value());
        } else if (opt == "--outputs") {
            outputs = parseBits(value());
        } else if (opt == "--wander") {
            wanderMs = parseNumber(value(), 1, 3600000);
        } else if (opt == "--mode") {
            behaviour.onRead = behaviour.onSet = parseMode(value());
        } else if (opt == "--read-mode") {
            behaviour.onRead = parseMode(value());
        } else if (opt == "--set-mode") {
            behaviour.onSet = parseMode(value());
        } else if (opt == "--echo") {
            behaviour.echo = true;
        } else if (opt == "--byte-delay") {
            behaviour.byteDelay = std::chrono::milliseconds(parseNumber(value(), 0, 10000));
        } else {
            usageError("unknown option '" + opt + "'");
        }
    }

    // State and behaviour are set before start, so the very first connection already sees them.
    sim::KavrelSimulator module;
    module.setInputs(inputs);
    module.setOutputs(outputs);
    module.setBehaviour(behaviour);
    std::string error;
    if (!module.start(address, static_cast<std::uint16_t>(port), &error)) {
        std::cerr << "kavrel-sim: " << error << "\n";
        return 1;
    }
    // The handlers are installed only once listening has begun; a signal before that gets its
    // default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "kavrel-sim listening on " << address << ":" << module.port() << std::endl;

    std::mt19937 random(std::random_device{}());
    // The first flip is due wanderMs after start; with wandering off, wanderMs is 0 and this time
    // is never checked.
    auto nextWander = std::chrono::steady_clock::now() + std::chrono::milliseconds(wanderMs);
    bool stdinOpen = true;
    std::string pending;
    bool running = true;
    while (running && !quitRequested) {
        if (stdinOpen) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            // The 50 ms poll time-out lets the loop check quitRequested and the wander time even
            // while no command arrives.
            if (::poll(&p, 1, 50) > 0) {
                char chunk[512];
                const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
                // End of file (0) or a read error ends command input; the loop then sleeps in 50
                // ms steps until a signal.
                if (n <= 0) {
                    stdinOpen = false; // no more commands; serve until a signal
                } else {
                    pending.append(chunk, static_cast<std::size_t>(n));
                }
            }
            // Only complete lines are run; a partial line stays in pending until its newline
            // arrives, and once a command returns false no further lines are run.
            for (auto nl = pending.find('\n'); running && nl != std::string::npos;
                 nl = pending.find('\n')) {
                running = runCommand(module, pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (wanderMs > 0 && std::chrono::steady_clock::now() >= nextWander) {
            // The next time moves on by a fixed step rather than from now, so flips keep their
            // pace; after a stall several may be due at once, one per pass.
            nextWander += std::chrono::milliseconds(wanderMs);
            module.setInputs(
                static_cast<std::uint8_t>(module.inputs() ^ (1u << (random() % kChannelCount))));
        }
    }
    // Reached on quit, exit or a signal; stop is called before the simulator is destroyed.
    module.stop();
    return 0;
}
