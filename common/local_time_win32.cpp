#include "common/LocalTime.h"

namespace common {

// The C runtime keeps no offset with the fields: it is the local fields read
// as UTC, less the moment itself.
LocalTime localTime(std::time_t when) {
    LocalTime local;
    ::localtime_s(&local.fields, &when);
    std::tm asUtc = local.fields;
    local.offsetSeconds = static_cast<long>(::_mkgmtime(&asUtc) - when);
    return local;
}

} // namespace common
