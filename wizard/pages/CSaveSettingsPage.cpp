/*
 * Drives the save page. Activation opens a fresh discovery handle, loads the stored password and
 * posts WM_APPLY_NETWORK. That handler sends DHCP or the fixed settings and, on success, posts
 * WM_RESTART_DEVICE, whose handler restarts the device and waits for it. Both device steps go
 * through authorised, which retries refused commands with a typed password, and logged, which logs
 * each failure. The bar reads 25 after the settings, grows by one per wait tick and is set to 100
 * before the page presses Next itself. A failure ends on Cancel or on a page offering only Back.
 */
#include "wizard/pages/CSaveSettingsPage.h"

#include <QApplication>
#include <QProgressBar>
#include <algorithm>
#include <optional>
#include <string>

#include "addp/src/restart_wait.h"

#include "ui/AppMessage.h"
#include "ui/Cp1252.h"
#include "ui/MessageBoxes.h"
#include "ui/StaticControl.h"
#include "wizard/pages/CSummaryPage.h"
#include "wizard/pages/DevicePassword.h"
#include "wizard/pages/DevicePasswordDialog.h"
#include "wizard/pages/WizardLog.h"
#include "wizard/resources/WizardResources.h"
#include "wizard/resources/WizardStrings.h"

namespace ostrim {

namespace {

// The busy cursor for the length of one blocking device call.
class BusyCursor {
public:
    // Tying the restore to scope exit means an early return from a device call still restores the
    // cursor.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted because every copy's destructor would restore the cursor once more.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

CSaveSettingsPage::CSaveSettingsPage(WizardState& wizardState)
    : CWizardPage(res::saveSettingsTemplate(), res::IDS_SAVE_TITLE, res::IDS_SAVE_SUBTITLE),
      state(wizardState) {}

QProgressBar* CSaveSettingsPage::progress() const {
    return window()->controlAs<QProgressBar>(res::IDC_PROGRESS);
}

void CSaveSettingsPage::showTexts() {
    window()->controlAs<ui::StaticControl>(res::IDC_STATUS)->setText(statusText);
    window()->controlAs<ui::StaticControl>(res::IDC_DETAIL)->setText(ui::displayText(detailText));
}

// All wizard buttons are off while the page works; restartFailed turns Back on again.
void CSaveSettingsPage::onSetActive() {
    setWizardButtons(0);
    detailText = res::loadString(res::IDS_BLANK);
    showTexts();
    progress()->setRange(0, 100);
    progress()->setValue(0);
    // The old handle is closed before ADDPOpen runs; reset with the new pointer alone would open
    // the second handle while the first is still open.
    discovery.reset(); // left open by an earlier, successful visit
    discovery.reset(ADDPOpen(kDiscoveryMagic));
    password = devicePassword();
    // The first blocking device call is made from onAppMessage, not inside onSetActive.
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
    statusText = res::loadString(res::IDS_SAVING_NETWORK);
    showTexts();
    sheet()->repaint(); // the text must be up before the call blocks
    const char* name = state.useDhcp ? "set DHCP" : "set network";
    const int result = authorised(name, [this] { return sendNetworkSettings(); });
    // Only ADDP_SUCCESS moves on: the restart step is posted and the bar shows a quarter done.
    if (result == ADDP_SUCCESS) {
        progress()->setValue(25);
        ui::postAppMessage(window(), WM_RESTART_DEVICE);
        return;
    }
    // Every other result ends the wizard, so the password bytes are wiped first.
    forgetPassword();
    QString text = res::loadString(res::IDS_RECONFIGURE);
    if (result == ADDP_FAILURE) {
        // Not the device's refusal but the library's own failure (no network
        // card, say): the report says why, as the restart step's does.
        text += "\r\n\r\n" + lastErrorReport();
    }
    ui::errorBox(window(), ui::displayText(text));
    sheet()->pressButton(ui::PSBTN_CANCEL);
}

// DHCP sends the constant 1 with the selected MAC under a busy cursor; fixed settings pass the
// three addresses exactly as WizardState holds them, in network byte order.
int CSaveSettingsPage::sendNetworkSettings() {
    if (state.useDhcp) {
        BusyCursor busy;
        return ADDPSetDHCP(discovery.get(), state.selectedDevice.mac, 1, password.c_str());
    }
    return ADDPSetNetwork(discovery.get(), state.selectedDevice.mac, state.newIpAddress,
                          state.newSubnetMask, state.newGateway, password.c_str());
}

int CSaveSettingsPage::logged(const char* name, const std::function<int()>& command) {
    const int result = command();
    if (result != ADDP_SUCCESS) {
        logDeviceFailure(name, state.selectedDevice.mac, result, discovery.get());
    }
    return result;
}

// Results above ADDP_SUCCESS count as the device refusing; any result at or below it returns after
// one try. The loop ends on success, on a non-refusal, or on Annulla, and returns the last result.
// A typed password is stored only if it succeeded with the box checked. Example: refusal, wrong
// password, refusal, right password gives three runs, two dialogs and ADDP_SUCCESS.
int CSaveSettingsPage::authorised(const char* name, const std::function<int()>& command) {
    int result = logged(name, command);
    if (result <= ADDP_SUCCESS) { // done, or failed without the device refusing
        return result;
    }
    DevicePasswordDialog dialog(window());
    while (result > ADDP_SUCCESS && dialog.ask()) {
        password = ui::toCp1252(dialog.password());
        sheet()->repaint(); // where the dialog was, before the call blocks
        result = logged(name, command);
        if (result == ADDP_SUCCESS && dialog.remember()) {
            rememberDevicePassword(dialog.password());
        }
    }
    dialog.forget();
    return result;
}

// The bytes are zeroed before clear, because clear only sets the length to zero and leaves the
// characters in the buffer.
void CSaveSettingsPage::forgetPassword() {
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
}

void CSaveSettingsPage::restartDevice() {
    statusText = res::loadString(res::IDS_RESTARTING);
    showTexts();
    window()->repaint();
    const addp::internal::RestartCadence cadence = addp::internal::kPatientCadence;
    addp::internal::RestartOutcome outcome;
    {
        const auto restart = [this] {
            return authorised("restart", [this] {
                return ADDPRebootDevice(discovery.get(), state.selectedDevice.mac,
                                        password.c_str());
            });
        };
        // The busy cursor covers the wait alone: a refused restart shows the
        // password dialog first.
        std::optional<BusyCursor> busy;
        // restartAndWait calls the first lambda to send the restart, then the second once per wait
        // tick; the block ends the busy cursor before the outcome is handled.
        outcome = addp::internal::restartAndWait(
            discovery.get(), state.selectedDevice.mac, cadence,
            [&] {
                const int result = restart();
                // The password is wiped whether the restart succeeded or not.
                forgetPassword(); // nothing after the restart needs it
                if (result == ADDP_SUCCESS) {
                    busy.emplace();
                }
                return result;
            },
            [this](int, std::int32_t) {
                // Each tick adds one; QProgressBar ignores values past its maximum of 100, so a
                // long wait stops at the top.
                progress()->setValue(progress()->value() + 1);
                progress()->repaint();
                return true;
            });
    }
    // NotRestarted logs no further line; every other outcome except Back gets the single wait line
    // below.
    if (outcome.end == addp::internal::RestartOutcome::End::NotRestarted) {
        restartFailed();
        return;
    }
    if (outcome.end != addp::internal::RestartOutcome::End::Back) {
        // One line for the whole wait: unanswered queries are expected while
        // the device restarts.
        const std::string what =
            "find the restarted device (" + std::to_string(cadence.queries) + " queries)";
        logDeviceFailure(what.c_str(), state.selectedDevice.mac, outcome.result, discovery.get());
        restartFailed();
        return;
    }
    progress()->setValue(100);
    sheet()->pressButton(ui::PSBTN_NEXT);
}

// The report is read before discovery.reset closes the handle, since lastErrorReport asks the
// handle for its last error; the next activation opens a new one.
void CSaveSettingsPage::restartFailed() {
    statusText = res::loadString(res::IDS_SAVE_PROBLEM);
    showTexts();
    errorText = lastErrorReport();
    setWizardButtons(ui::PSWIZB_BACK);
    detailText = errorText;
    window()->control(res::IDC_DETAIL)->setEnabled(true);
    window()
        ->controlAs<ui::StaticControl>(res::IDC_STATUS)
        ->setText(res::loadString(res::IDS_SAVE_PROBLEM));
    showTexts();
    discovery.reset();
    progress()->setValue(0);
    setWizardButtons(ui::PSWIZB_BACK);
}

// One byte less than the buffer is passed, so the last byte stays the terminating zero;
// IDS_SEND_FAILED takes the code first and the text second.
QString CSaveSettingsPage::lastErrorReport() const {
    char message[256] = {};
    const int code = ADDPGetLastError(discovery.get());
    ADDPGetLastErrorMessage(discovery.get(), message, sizeof message - 1);
    return fillPlaces(res::loadString(res::IDS_SEND_FAILED),
                      {QString::number(code), ui::fromCp1252(message)});
}

} // namespace ostrim
