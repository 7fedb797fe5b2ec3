#include "CSaveSettingsPage.h"

#include <QApplication>
#include <QProgressBar>
#include <algorithm>

#include "AppMessage.h"
#include "CSummaryPage.h"
#include "Cp1252.h"
#include "DevicePassword.h"
#include "DevicePasswordDialog.h"
#include "MessageBoxes.h"
#include "StaticControl.h"
#include "WizardLog.h"
#include "WizardResources.h"
#include "WizardStrings.h"

namespace ostrim {

namespace {

// The busy cursor for the length of one blocking device call.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

CSaveSettingsPage::CSaveSettingsPage(WizardState& wizardState)
    : CWizardPage(res::saveSettingsTemplate(), 42, 43), state(wizardState) {}

CSaveSettingsPage::~CSaveSettingsPage() {
    if (discovery) {
        ADDPClose(discovery);
    }
}

QProgressBar* CSaveSettingsPage::progress() const {
    return window()->controlAs<QProgressBar>(res::IDC_PROGRESS);
}

void CSaveSettingsPage::showTexts() {
    window()->controlAs<ui::StaticControl>(res::IDC_STATUS)->setText(statusText);
    window()->controlAs<ui::StaticControl>(res::IDC_DETAIL)->setText(ui::displayText(detailText));
}

void CSaveSettingsPage::onSetActive() {
    setWizardButtons(0);
    detailText = res::loadString(22);
    showTexts();
    progress()->setRange(0, 100);
    progress()->setValue(0);
    if (discovery) {
        ADDPClose(discovery); // left open by an earlier, successful visit
    }
    discovery = ADDPOpen(kDiscoveryMagic);
    password = devicePassword();
    ui::postAppMessage(window(), WM_APPLY_NETWORK);
}

void CSaveSettingsPage::onAppMessage(unsigned message, std::uintptr_t, std::uintptr_t) {
    if (message == WM_APPLY_NETWORK) {
        applyNetwork();
    } else if (message == WM_RESTART_DEVICE) {
        restartDevice();
    }
}

void CSaveSettingsPage::applyNetwork() {
    statusText = res::loadString(51);
    showTexts();
    sheet()->repaint(); // the text must be up before the call blocks
    const char* name = state.useDhcp ? "set DHCP" : "set network";
    if (authorised(name, [this] { return sendNetworkSettings(); }) == 0) {
        progress()->setValue(25);
        ui::postAppMessage(window(), WM_RESTART_DEVICE);
        return;
    }
    forgetPassword();
    ui::errorBox(window(), res::loadString(44));
    sheet()->pressButton(ui::PSBTN_CANCEL);
}

int CSaveSettingsPage::sendNetworkSettings() {
    if (state.useDhcp) {
        BusyCursor busy;
        return ADDPSetDHCP(discovery, state.selectedDevice.mac, 1, password.c_str());
    }
    return ADDPSetNetwork(discovery, state.selectedDevice.mac, state.newIpAddress,
                          state.newSubnetMask, state.newGateway, password.c_str());
}

int CSaveSettingsPage::logged(const char* name, const std::function<int()>& command) {
    const int result = command();
    if (result != 0) {
        logDeviceFailure(name, state.selectedDevice.mac, result, discovery);
    }
    return result;
}

int CSaveSettingsPage::authorised(const char* name, const std::function<int()>& command) {
    int result = logged(name, command);
    if (result <= 0) {
        return result;
    }
    DevicePasswordDialog dialog(window());
    while (result > 0 && dialog.ask()) {
        password = ui::toCp1252(dialog.password());
        sheet()->repaint(); // where the dialog was, before the call blocks
        result = logged(name, command);
        if (result == 0 && dialog.remember()) {
            rememberDevicePassword(dialog.password());
        }
    }
    dialog.forget();
    return result;
}

void CSaveSettingsPage::forgetPassword() {
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
}

void CSaveSettingsPage::restartDevice() {
    statusText = res::loadString(55);
    showTexts();
    window()->repaint();
    const int restart = authorised("restart", [this] {
        return ADDPRebootDevice(discovery, state.selectedDevice.mac, password.c_str());
    });
    forgetPassword(); // nothing after the restart needs it
    if (restart != 0) {
        restartFailed();
        return;
    }
    bool back = false;
    int query = 0;
    {
        BusyCursor busy;
        ADDPDeviceRecord scratch{};
        for (int poll = 0; poll < kRestartPolls && !back; ++poll) {
            query = ADDPGetDeviceInfo(discovery, state.selectedDevice.mac, &scratch);
            if (query == 0) {
                back = true;
            } else {
                progress()->setValue(progress()->value() + 1);
                progress()->repaint();
            }
        }
    }
    if (!back) {
        // One line for the whole wait: unanswered queries are expected while
        // the device restarts.
        logDeviceFailure("find the restarted device (40 queries)", state.selectedDevice.mac, query,
                         discovery);
        restartFailed();
        return;
    }
    progress()->setValue(100);
    sheet()->pressButton(ui::PSBTN_NEXT);
}

void CSaveSettingsPage::restartFailed() {
    statusText = res::loadString(50);
    showTexts();
    char message[256] = {};
    const int code = ADDPGetLastError(discovery);
    ADDPGetLastErrorMessage(discovery, message, 255);
    errorText = fillPlaces(res::loadString(48), {QString::number(code), ui::fromCp1252(message)});
    setWizardButtons(ui::PSWIZB_BACK);
    detailText = errorText;
    window()->control(res::IDC_DETAIL)->setEnabled(true);
    window()->controlAs<ui::StaticControl>(res::IDC_STATUS)->setText(res::loadString(50));
    showTexts();
    ADDPClose(discovery);
    discovery = nullptr;
    progress()->setValue(0);
    setWizardButtons(ui::PSWIZB_BACK);
}

} // namespace ostrim
