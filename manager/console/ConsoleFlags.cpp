/*
 * Defines the two program-wide console flags, both starting at zero.
 */
#include "manager/console/ConsoleFlags.h"

namespace kavrel {

int moduleDialogOpen = 0;
int aboutBoxOpen = 0;

} // namespace kavrel
