#include "tools/addpctl/ProgressLine.h"

#include <algorithm>

#include "common/Console.h"

namespace addpctl {

namespace {

// Room for what the terminal itself echoes on the line, such as "^C".
constexpr std::size_t kEchoRoom = 2;

} // namespace

ProgressLine::ProgressLine() : terminal_(common::errorIsTerminal()) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::show(const std::string& text) {
    if (!terminal_) {
        return;
    }
    // Spaces, not terminal control sequences, cover the longer text before.
    const std::size_t padding = width_ > text.size() ? width_ - text.size() : 0;
    write("\r" + text + std::string(padding, ' '));
    width_ = std::max(width_, text.size());
}

void ProgressLine::clear() {
    if (!terminal_ || width_ == 0) {
        return;
    }
    write("\r" + std::string(width_ + kEchoRoom, ' ') + "\r");
    width_ = 0;
}

void ProgressLine::write(const std::string& bytes) const {
    // Progress is a courtesy: a terminal that went away costs nothing.
    (void)common::writeError(bytes);
}

} // namespace addpctl
