#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace addpctl {

// A plan that cannot be applied as it stands: every problem found, each
// naming its line. Thrown only to reach main: exit status 2, and nothing is
// sent.
class PlanError : public std::runtime_error {
public:
    explicit PlanError(std::vector<std::string> problems)
        : std::runtime_error("the plan was not applied"), found(std::move(problems)) {}
    const std::vector<std::string>& problems() const { return found; }

private:
    std::vector<std::string> found;
};

} // namespace addpctl
