#pragma once

#include <string>

#include "CWizardPage.h"
#include "WizardState.h"

class QProgressBar;

namespace ostrim {

// Fifth page: applies the settings, restarts the device and waits for it;
// moves on by itself when the device is back.
class CSaveSettingsPage : public CWizardPage {
public:
    static constexpr unsigned WM_APPLY_NETWORK = 0x8003;
    static constexpr unsigned WM_RESTART_DEVICE = 0x8004;
    static constexpr int kRestartPolls = 40;

    explicit CSaveSettingsPage(WizardState& state);
    ~CSaveSettingsPage() override;

    void onSetActive() override;
    void onAppMessage(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override;

    ADDPHandle* handle() const { return discovery; }

private:
    void applyNetwork();
    void restartDevice();
    void restartFailed();
    void showTexts();
    QProgressBar* progress() const;

    WizardState& state;
    ADDPHandle* discovery = nullptr;
    std::string password;
    QString statusText;
    QString detailText;
    QString errorText;
};

} // namespace ostrim
