#pragma once

#include <functional>
#include <string>

#include "wizard/pages/CWizardPage.h"
#include "wizard/pages/DiscoveryHandle.h"
#include "wizard/pages/WizardState.h"

class QProgressBar;

namespace ostrim {

// Fifth page: applies the settings, restarts the device and waits for it;
// moves on by itself when the device is back. A device that refuses a
// command is asked again with the password the operator types.
class CSaveSettingsPage : public CWizardPage {
public:
    static constexpr unsigned WM_APPLY_NETWORK = 0x8003;
    static constexpr unsigned WM_RESTART_DEVICE = 0x8004;

    explicit CSaveSettingsPage(WizardState& state);

    void onSetActive() override;
    void onAppMessage(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override;

    ADDPHandle* handle() const { return discovery.get(); }

private:
    void applyNetwork();
    int sendNetworkSettings();
    void restartDevice();
    void restartFailed();
    // The error report of string 48: the handle's last error code and text.
    QString lastErrorReport() const;
    // Runs `command` with the page's password; while the device refuses it
    // (a refusal, not a time-out or a local failure), asks for the device's
    // password and runs it again with that. The result of the last run.
    // Every failed run is logged under `name`.
    int authorised(const char* name, const std::function<int()>& command);
    // Runs `command` once and logs its failure under `name`.
    int logged(const char* name, const std::function<int()>& command);
    void forgetPassword();
    void showTexts();
    QProgressBar* progress() const;

    WizardState& state;
    DiscoveryHandle discovery;
    std::string password;
    QString statusText;
    QString detailText;
    QString errorText;
};

} // namespace ostrim
