#pragma once

#include "wizard/pages/CWizardPage.h"

namespace ostrim {

// First page: what the wizard does and what must be in place.
class CWelcomePage : public CWizardPage {
public:
    CWelcomePage();
    void onSetActive() override;
};

// Last page: the device is configured.
class CFinishPage : public CWizardPage {
public:
    CFinishPage();
    void onSetActive() override;
};

} // namespace ostrim
