#pragma once

#include "wizard/pages/CWizardPage.h"
#include "wizard/pages/WizardState.h"

namespace ostrim {

// Third page: DHCP, or a fixed address, mask and gateway for the device.
class CNetworkSettingsPage : public CWizardPage {
public:
    explicit CNetworkSettingsPage(WizardState& state);

    void onInitDialog() override;
    void onSetActive() override;
    bool onWizardNext() override;

    // 0 = DHCP, 1 = fixed settings, -1 before the first activation.
    int getMode() const { return mode; }
    void setMode(int m);

private:
    WizardState& state;
    int mode = -1;
};

} // namespace ostrim
