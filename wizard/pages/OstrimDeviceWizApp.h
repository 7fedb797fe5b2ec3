#pragma once

#include "wizard/pages/WizardState.h"

namespace ostrim {

// The application: holds the shared wizard state and runs the wizard; the
// program ends when the wizard closes, whichever button closed it.
class OstrimDeviceWizApp {
public:
    int run();
    WizardState state;
};

} // namespace ostrim
