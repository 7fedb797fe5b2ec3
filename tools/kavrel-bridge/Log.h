#pragma once

#include <string>
#include <string_view>

namespace kavrel::bridge {

// One line on standard error ("kavrel-bridge: TEXT"); lines from different
// threads never mix. The journal adds the time when run as a service.
void logLine(const std::string& text);

// Text from outside (an option's value, a file name, a host) as it may go into
// a message: every control character, C1 controls written in UTF-8 included,
// becomes '?', so nothing echoed can move the cursor, ring or end a line.
// Other bytes stay as given.
std::string printableText(std::string_view text);

} // namespace kavrel::bridge
