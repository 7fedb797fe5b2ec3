/*
 * Shows the network settings of the device chosen on the discovery page and lets the operator keep
 * DHCP or give fixed values. onSetActive fills the three address fields from state.selectedDevice
 * and picks the mode. The radio buttons call setMode. onWizardNext reads the fields back and
 * writes the choice to the shared WizardState.
 */
#include "wizard/pages/CNetworkSettingsPage.h"

#include <QRadioButton>
#include <cstring>

#include "ui/Accessibility.h"
#include "ui/IpAddressEdit.h"
#include "wizard/resources/WizardResources.h"
#include "wizard/resources/WizardStrings.h"

namespace ostrim {

namespace {

std::array<std::uint8_t, 4> bytesOf(std::uint32_t networkOrder) {
    std::array<std::uint8_t, 4> b{};
    std::memcpy(b.data(), &networkOrder, 4);
    return b;
}

std::uint32_t valueOf(const std::array<std::uint8_t, 4>& b) {
    std::uint32_t networkOrder = 0;
    std::memcpy(&networkOrder, b.data(), 4);
    return networkOrder;
}

} // namespace

CNetworkSettingsPage::CNetworkSettingsPage(WizardState& wizardState)
    : CWizardPage(res::networkSettingsTemplate(), res::IDS_NETWORK_TITLE,
                  res::IDS_NETWORK_SUBTITLE),
      state(wizardState) {}

void CNetworkSettingsPage::onInitDialog() {
    // Each address field is read as one text named after its label.
    ui::nameAfterLabel(window()->control(res::IDC_IP_ADDRESS), window()->control(1014));
    ui::nameAfterLabel(window()->control(res::IDC_SUBNET_MASK), window()->control(1015));
    ui::nameAfterLabel(window()->control(res::IDC_GATEWAY), window()->control(1016));
    QObject::connect(window()->controlAs<QRadioButton>(res::IDC_DHCP), &QRadioButton::clicked,
                     window(), [this] { setMode(0); });
    QObject::connect(window()->controlAs<QRadioButton>(res::IDC_FIXED), &QRadioButton::clicked,
                     window(), [this] { setMode(1); });
}

// Mode 0 is DHCP and disables the three fields; 1 is fixed and enables them.
void CNetworkSettingsPage::setMode(int m) {
    mode = m;
    for (int id : {res::IDC_IP_ADDRESS, res::IDC_SUBNET_MASK, res::IDC_GATEWAY}) {
        window()->control(id)->setEnabled(m == 1);
    }
    auto* dhcp = window()->controlAs<QRadioButton>(res::IDC_DHCP);
    auto* fixed = window()->controlAs<QRadioButton>(res::IDC_FIXED);
    (m == 0 ? dhcp : fixed)->setChecked(true);
    // The pair is one tab stop, the chosen one; the arrow keys move between them.
    dhcp->setFocusPolicy(m == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    fixed->setFocusPolicy(m == 0 ? Qt::ClickFocus : Qt::StrongFocus);
}

void CNetworkSettingsPage::onSetActive() {
    const ADDPDeviceRecord& device = state.selectedDevice;
    window()
        ->controlAs<ui::IpAddressEdit>(res::IDC_IP_ADDRESS)
        ->setAddress(bytesOf(device.ip_address));
    window()
        ->controlAs<ui::IpAddressEdit>(res::IDC_SUBNET_MASK)
        ->setAddress(bytesOf(device.subnet_mask));
    window()->controlAs<ui::IpAddressEdit>(res::IDC_GATEWAY)->setAddress(bytesOf(device.gateway));
    setWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    // Only a flag of exactly 1 means DHCP; any other value opens the page in fixed mode.
    setMode(device.dhcp_enabled == 1 ? 0 : 1);
}

bool CNetworkSettingsPage::onWizardNext() {
    // The radio button is read again rather than trusting mode.
    mode = window()->controlAs<QRadioButton>(res::IDC_DHCP)->isChecked() ? 0 : 1;
    const std::uint32_t address =
        valueOf(window()->controlAs<ui::IpAddressEdit>(res::IDC_IP_ADDRESS)->address());
    const std::uint32_t gateway =
        valueOf(window()->controlAs<ui::IpAddressEdit>(res::IDC_GATEWAY)->address());
    const std::uint32_t mask =
        valueOf(window()->controlAs<ui::IpAddressEdit>(res::IDC_SUBNET_MASK)->address());
    // In DHCP mode the new address, mask and gateway in the state are left as they were.
    if (mode == 0) {
        state.useDhcp = 1;
        return true;
    }
    state.useDhcp = 0;
    state.newIpAddress = address;
    state.newSubnetMask = mask;
    state.newGateway = gateway;
    // Next leaves the page in both modes, and the fixed values are taken as typed.
    return true;
}

} // namespace ostrim
