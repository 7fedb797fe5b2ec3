/*
 * Scans the arguments for an exact help or version option and, when one is there, prints its text
 * to standard output and returns exit status 0.
 */
#include "ui/InformationOptions.h"

#include <iostream>
#include <string_view>
#include <utility>

namespace ui {

namespace {

bool asked(int argc, char** argv, std::string_view option, std::string_view shortOption = {}) {
    // Starts at 1 to skip the program name; only whole-argument matches count.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == option || (!shortOption.empty() && argument == shortOption)) {
            return true;
        }
    }
    return false;
}

} // namespace

InformationOptions::InformationOptions(std::string program, std::string help, std::string version)
    : programName(std::move(program)), helpText(std::move(help)), versionText(std::move(version)) {}

std::optional<int> InformationOptions::answer(int argc, char** argv) const {
    // Help is checked first, so it wins when both are asked.
    if (asked(argc, argv, "--help", "-h")) {
        std::cout << helpText;
        return 0;
    }
    if (asked(argc, argv, "--version")) {
        std::cout << programName << " " << versionText << "\n";
        return 0;
    }
    return std::nullopt;
}

} // namespace ui
