#include "wizard/pages/CDiscoveryPage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <cstring>

#include "ui/Accessibility.h"
#include "ui/AppMessage.h"
#include "ui/Cp1252.h"
#include "ui/MessageBoxes.h"
#include "wizard/pages/ProductLabel.h"
#include "wizard/resources/WizardResources.h"
#include "wizard/resources/WizardStrings.h"

namespace ostrim {

namespace {

// A device row owns a copy of its record; placeholder rows are plain items.
class DeviceRow : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    explicit DeviceRow(const ADDPDeviceRecord& device) : QTreeWidgetItem(kType), record(device) {}
    const ADDPDeviceRecord record;
};

// The library's search thread delivers through this; posting a Qt event is
// safe from any thread, and the library stops posting before the window goes.
// The page attaches and names its ui::DialogWindow, so that is what comes back.
void postToWindow(void* window, std::uint32_t message, std::uintptr_t wParam,
                  std::uintptr_t lParam) {
    ui::postAppMessage(static_cast<ui::DialogWindow*>(window), message, wParam, lParam);
}

// The string id of a placeholder row's text.
constexpr int kPlaceholderRole = Qt::UserRole + 1;

const ADDPDeviceRecord* recordOf(const QTreeWidgetItem* item) {
    return item && item->type() == DeviceRow::kType ? &static_cast<const DeviceRow*>(item)->record
                                                    : nullptr;
}

} // namespace

CDiscoveryPage::CDiscoveryPage(WizardState& wizardState)
    : CWizardPage(res::discoveryTemplate(), res::IDS_DISCOVERY_TITLE, res::IDS_DISCOVERY_SUBTITLE),
      openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }), state(wizardState) {}

CDiscoveryPage::~CDiscoveryPage() {
    if (attached) {
        ADDPDetachWindow(window());
    }
}

QTreeWidget* CDiscoveryPage::list() const {
    return window()->controlAs<QTreeWidget>(res::IDC_DEVICE_LIST);
}

void CDiscoveryPage::onInitDialog() {
    attached = ADDPAttachWindow(window(), &postToWindow) == ADDP_SUCCESS;
    window()->controlAs<QPushButton>(res::IDC_WEB)->setEnabled(false);
    QObject::connect(window()->controlAs<QPushButton>(res::IDC_REFRESH), &QPushButton::clicked,
                     window(), [this] { refresh(); });
    QObject::connect(window()->controlAs<QPushButton>(res::IDC_WEB), &QPushButton::clicked,
                     window(), [this] { onWebClicked(); });
    QTreeWidget* rows = list();
    ui::nameAfterLabel(rows, window()->control(1007));
    QObject::connect(rows, &QTreeWidget::itemSelectionChanged, window(), [this] {
        if (sheet()->currentPage() == this) {
            offerNext();
        }
    });
    rows->setColumnCount(4);
    rows->setHeaderLabels(
        {res::loadString(res::IDS_COLUMN_ADDRESS), res::loadString(res::IDS_COLUMN_MAC),
         res::loadString(res::IDS_COLUMN_NAME), res::loadString(res::IDS_COLUMN_PRODUCT)});
    const int widths[4] = {95, 110, 100, 120};
    for (int c = 0; c < 4; ++c) {
        rows->setColumnWidth(c, ui::DialogWindow::scaledPixels(widths[c]));
    }
}

void CDiscoveryPage::onSetActive() {
    setWizardButtons(ui::PSWIZB_BACK);
    list()->setSelectionBehavior(QAbstractItemView::SelectRows);
    discovery.reset(); // never more than one handle of this page open
    discovery.reset(ADDPOpen(kDiscoveryMagic));
    refresh();
}

void CDiscoveryPage::refresh() {
    ADDPStopSearch(discovery.get());
    setWizardButtons(ui::PSWIZB_BACK);
    QTreeWidget* rows = list();
    rows->setUpdatesEnabled(false);
    clearList();
    addPlaceholder(res::IDS_SEARCHING);
    rows->setUpdatesEnabled(true);
    rows->repaint();
    window()->controlAs<QPushButton>(res::IDC_WEB)->setEnabled(false);
    ui::postAppMessage(window(), WM_START_SEARCH);
}

void CDiscoveryPage::onAppMessage(unsigned message, std::uintptr_t, std::uintptr_t) {
    if (message == WM_START_SEARCH) {
        startSearch();
    } else if (message == WM_SEARCH_RESULTS) {
        takeResults();
    }
}

void CDiscoveryPage::startSearch() {
    if (ADDPStartAsyncSearchMessage(discovery.get(), window(), WM_SEARCH_RESULTS, 0) !=
            ADDP_SUCCESS &&
        ADDPGetLastError(discovery.get()) == ADDP_ERROR_NO_INTERFACE) {
        // Nothing to search from: no device can answer, and waiting out the
        // time-out to say "no device found" would send the operator to look
        // at the devices rather than at this computer. "Aggiorna" tries again.
        window()->stopTimer(kSearchTimer);
        clearList();
        addPlaceholder(res::IDS_NO_NETWORK_CARD);
        return;
    }
    window()->armTimer(kSearchTimer, kSearchTimeoutMs);
}

void CDiscoveryPage::takeResults() {
    QTreeWidget* rows = list();
    if (rowZeroIsSearching()) {
        delete rows->takeTopLevelItem(0);
    }
    while (ADDPGetSearchResultCount(discovery.get()) > 0) {
        ADDPDeviceRecord record{};
        ADDPGetSearchResults(discovery.get(), &record, 1);
        auto* row = new DeviceRow(record);
        row->setText(0, dottedAddress(record.ip_address));
        row->setText(1, macText(record));
        row->setText(2, deviceText(record.device_name));
        row->setText(3, ProductLabel(record));
        rows->addTopLevelItem(row);
    }
    if (rows->topLevelItemCount() == 0) {
        addPlaceholder(res::IDS_NO_DEVICE_FOUND);
    } else {
        rows->setCurrentItem(rows->topLevelItem(0));
        rows->setFocus();
    }
    window()->controlAs<QPushButton>(res::IDC_WEB)->setEnabled(true);
    offerNext();
}

void CDiscoveryPage::offerNext() {
    // Next only while a device is chosen: without one there is nothing to
    // configure, and the later pages would address a device of all zeros.
    setWizardButtons(selectedRecord() ? ui::PSWIZB_BACK | ui::PSWIZB_NEXT : ui::PSWIZB_BACK);
}

void CDiscoveryPage::onTimer(int id) {
    if (id != kSearchTimer) {
        return;
    }
    window()->stopTimer(kSearchTimer);
    if (rowZeroIsSearching()) {
        clearList();
        addPlaceholder(res::IDS_NO_DEVICE_FOUND);
    }
}

void CDiscoveryPage::onWebClicked() {
    const ADDPDeviceRecord* record = selectedRecord();
    if (!record) {
        return; // no device row chosen (placeholder rows carry no device)
    }
    const QString question =
        tr("Attenzione! Per aprire la pagina WEB è necessario che\n\ril dispositivo "
           "sia nella stessa sottorete del "
           "computer in uso.\n\r\n\rAprire la pagina WEB di configurazione?");
    if (!ui::questionBox(window(), QCoreApplication::applicationName(),
                         ui::displayText(question))) {
        return;
    }
    // The row may have gone while the question was open.
    record = selectedRecord();
    if (!record) {
        return;
    }
    state.selectedDevice = *record;
    unsigned char b[4];
    std::memcpy(b, &state.selectedDevice.ip_address, 4);
    openUrl(QUrl(QString::asprintf("http://%d.%d.%d.%d/", b[0], b[1], b[2], b[3])));
}

bool CDiscoveryPage::onWizardNext() {
    const ADDPDeviceRecord* record = selectedRecord();
    if (!record) {
        return false; // no device chosen: stay
    }
    ADDPStopSearch(discovery.get());
    discovery.reset();
    state.selectedDevice = *record;
    clearList();
    window()->stopTimer(kSearchTimer);
    return true;
}

void CDiscoveryPage::onWizardBack() {
    ADDPStopSearch(discovery.get());
    discovery.reset();
    clearList();
    window()->stopTimer(kSearchTimer);
}

void CDiscoveryPage::clearList() {
    QTreeWidget* rows = list();
    rows->setUpdatesEnabled(false);
    while (rows->topLevelItemCount() > 0) {
        delete rows->takeTopLevelItem(0); // the row's record goes with it
    }
    rows->setUpdatesEnabled(true);
}

void CDiscoveryPage::addPlaceholder(int stringId) {
    auto* row = new QTreeWidgetItem;
    row->setText(0, res::loadString(stringId));
    // Which placeholder it is, read back without comparing the shown text
    // (which is in the operator's language).
    row->setData(0, kPlaceholderRole, stringId);
    // A placeholder can be neither chosen nor taken for a device.
    row->setFlags(Qt::ItemIsEnabled);
    list()->insertTopLevelItem(0, row);
    // Its text stands in the first column, readable over the empty others.
    row->setFirstColumnSpanned(true);
}

bool CDiscoveryPage::rowZeroIsSearching() const {
    const QTreeWidgetItem* first = list()->topLevelItem(0);
    return first && first->type() != DeviceRow::kType &&
           first->data(0, kPlaceholderRole).toInt() == res::IDS_SEARCHING;
}

const ADDPDeviceRecord* CDiscoveryPage::selectedRecord() const {
    const QList<QTreeWidgetItem*> chosen = list()->selectedItems();
    return chosen.isEmpty() ? nullptr : recordOf(chosen.first());
}

} // namespace ostrim
