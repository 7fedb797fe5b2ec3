/*
 * Copies the arguments into owned strings and keeps a null-ended array of pointers into them, like
 * argv. Standard error is written with write(2) until every byte is out.
 */
#include "common/Console.h"

#include <unistd.h>

#include <cerrno>

namespace common {

CommandLine::CommandLine(int argc, char** argv) : texts(argv, argv + argc) {
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
}

bool errorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool writeError(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // A short write leaves the rest for the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace common
