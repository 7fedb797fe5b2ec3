#pragma once

#include <string>

namespace kavrel::bridge {

// One line on standard error ("kavrel-bridge: TEXT"); lines from different
// threads never mix. The journal adds the time when run as a service.
void logLine(const std::string& text);

} // namespace kavrel::bridge
