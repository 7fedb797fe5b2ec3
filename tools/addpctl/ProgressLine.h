#pragma once

#include <cstddef>
#include <string>

namespace addpctl {

// One line of progress on standard error that rewrites itself in place,
// shown only when that is a terminal: scripts and log files never see it.
class ProgressLine {
public:
    ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    bool onTerminal() const { return terminal_; }
    void show(const std::string& text);
    // Blanks the line and leaves the cursor at its start.
    void clear();

private:
    void write(const std::string& bytes) const;

    bool terminal_ = false;
    std::size_t width_ = 0;
};

} // namespace addpctl
