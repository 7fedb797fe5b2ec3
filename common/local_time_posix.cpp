/*
 * Fills the fields with localtime_r and takes the offset from tm_gmtoff.
 */
#include "common/LocalTime.h"

namespace common {

LocalTime localTime(std::time_t when) {
    LocalTime local;
    ::localtime_r(&when, &local.fields);
    local.offsetSeconds = local.fields.tm_gmtoff;
    return local;
}

} // namespace common
