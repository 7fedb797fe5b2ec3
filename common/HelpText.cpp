/*
 * Lays out one help entry, padding each help line to the column with blanks.
 */
#include "common/HelpText.h"

#include <algorithm>

namespace common {

std::string helpEntry(std::string_view left, std::string_view help, std::size_t column) {
    std::string text;
    std::string line(left);
    // When left leaves no blank before the column (column 20, left 20 characters: 21 > 20), left
    // takes its own line.
    if (line.size() + 1 > column) {
        text += line + "\n";
        line.clear();
    }
    std::size_t start = 0;
    // `<=` makes an empty help text still print one line, and a trailing '\n' print a blank one.
    while (start <= help.size()) {
        const std::size_t end = std::min(help.find('\n', start), help.size());
        line.resize(column, ' ');
        text += line;
        text += help.substr(start, end - start);
        text += "\n";
        line.clear();
        start = end + 1;
    }
    return text;
}

} // namespace common
