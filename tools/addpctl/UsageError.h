#pragma once

#include <string>
#include <utility>

// A mistake in the command line: reported with the usage text, exit status 2.
class UsageError {
public:
    explicit UsageError(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};
