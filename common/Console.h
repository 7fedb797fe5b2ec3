#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

// The program's arguments as UTF-8, whatever code page the system runs in:
// on Windows they are taken from the wide command line (so "città" arrives
// whole), and the console is switched to UTF-8 for what the program prints.
// Elsewhere they are argv as given.
class CommandLine {
public:
    CommandLine(int argc, char** argv);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int count() const { return static_cast<int>(texts.size()); }
    // argv's shape: count() texts and a null pointer; lives as long as this.
    char** values() { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// Whether standard error is a terminal (on Windows a console) on which a
// line may be rewritten in place.
bool errorIsTerminal();

// Writes `bytes` to standard error at once, past any buffer; false when
// they could not all be written.
bool writeError(std::string_view bytes);

} // namespace common
