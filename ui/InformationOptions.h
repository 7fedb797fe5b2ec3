#pragma once

#include <optional>
#include <string>

namespace ui {

// --help (-h) and --version of a desktop program. They are answered before
// the application object exists, so that they need no display.
class InformationOptions {
public:
    InformationOptions(std::string program, std::string help, std::string version);

    // When the arguments ask for the help or the version: prints it and
    // gives the exit status; otherwise nothing.
    std::optional<int> answer(int argc, char** argv) const;

private:
    std::string programName;
    std::string helpText;
    std::string versionText;
};

} // namespace ui
