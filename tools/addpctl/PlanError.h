#pragma once

#include <string>
#include <utility>
#include <vector>

// A plan that cannot be applied as it stands: every problem found, each
// naming its line. Exit status 2, and nothing is sent.
class PlanError {
public:
    explicit PlanError(std::vector<std::string> problems) : problems_(std::move(problems)) {}
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::vector<std::string> problems_;
};
