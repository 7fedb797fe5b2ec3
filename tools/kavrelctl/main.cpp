// kavrelctl: reads and switches a module from the command line, and lists the
// modules of settings/devices.txt.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "ChannelText.h"
#include "ModuleClient.h"
#include "ModuleRegistry.h"

using namespace kavrel;

namespace {

const char* kUsage = R"(usage:
  kavrelctl inputs ADDRESS PORT       print the five inputs, channel 1 first
  kavrelctl outputs ADDRESS PORT      print the five outputs
  kavrelctl set ADDRESS PORT BITS     set the outputs (BITS: five 0/1, output 1 first)
                                      and print the outputs the module reports
  kavrelctl list                      the modules of settings/devices.txt

Exit status: 0 done, 1 the module did not answer or did not confirm, 2 usage.
)";

int usage() {
    std::cerr << kUsage;
    return 2;
}

// PORT must be a decimal number 1..65535.
bool validPort(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(text);
    return value >= 1 && value <= 65535;
}

ModuleClient& clientFor(const std::string& address, const std::string& port) {
    static ModuleClient client;
    ModuleRecord record;
    record.setIpAddress(address);
    record.setTcpPort(port);
    client.setModule(record);
    return client;
}

std::string where(const std::string& address, const std::string& port) {
    return address + ":" + port;
}

int readCommand(bool inputs, const std::string& address, const std::string& port) {
    ModuleState state;
    ModuleClient& client = clientFor(address, port);
    const int ok = inputs ? client.readInputs(state) : client.readOutputs(state);
    if (!ok) {
        std::cerr << "kavrelctl: no valid answer from the module at " << where(address, port)
                  << " (unreachable, refused or bad answer)\n";
        return 1;
    }
    const auto& values = inputs ? state.inputs : state.outputs;
    std::string text;
    for (int v : values) {
        text += v ? '1' : '0';
    }
    std::cout << text << "\n";
    return 0;
}

int setCommand(const std::string& address, const std::string& port, const std::string& bitsText) {
    const auto bits = tools::parseChannelText(bitsText);
    if (!bits) {
        std::cerr << "kavrelctl: BITS must be five characters 0 or 1, output 1 first\n";
        return usage();
    }
    ModuleState state;
    for (int i = 0; i < 5; ++i) {
        state.outputs[static_cast<std::size_t>(i)] = (*bits >> i) & 1;
    }
    const ModuleState requested = state;
    ModuleClient& client = clientFor(address, port);
    const int ok = client.setOutputs(state);
    const bool reported = ok || state.outputs != requested.outputs;
    if (reported) {
        std::string text;
        for (int v : state.outputs) {
            text += v ? '1' : '0';
        }
        std::cout << text << "\n";
    }
    if (!ok) {
        std::cerr << "kavrelctl: the module at " << where(address, port)
                  << (reported
                          ? " reported other outputs than requested\n"
                          : " did not confirm the outputs (unreachable, refused or bad answer)\n");
        return 1;
    }
    return 0;
}

int listCommand() {
    ModuleRegistry registry;
    if (!registry.load()) {
        std::cerr << "kavrelctl: cannot read " << registry.getFilePath()
                  << " under the working directory\n";
        return 1;
    }
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord r;
        registry.getAt(i, r);
        std::cout << r.getName() << "\t" << r.getIpAddress() << "\t" << r.getTcpPort() << "\t"
                  << r.getPollPeriod() << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    if ((command == "inputs" || command == "outputs") && argc == 4) {
        if (!validPort(argv[3])) {
            std::cerr << "kavrelctl: PORT must be a number from 1 to 65535\n";
            return usage();
        }
        return readCommand(command == "inputs", argv[2], argv[3]);
    }
    if (command == "set" && argc == 5) {
        if (!validPort(argv[3])) {
            std::cerr << "kavrelctl: PORT must be a number from 1 to 65535\n";
            return usage();
        }
        return setCommand(argv[2], argv[3], argv[4]);
    }
    if (command == "list" && argc == 2) {
        return listCommand();
    }
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    return usage();
}
