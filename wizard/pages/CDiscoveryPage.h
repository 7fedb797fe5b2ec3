#pragma once

#include <QCoreApplication>
#include <QUrl>
#include <functional>

#include "wizard/pages/CWizardPage.h"
#include "wizard/pages/DiscoveryHandle.h"
#include "wizard/pages/WizardState.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ostrim {

// Second page: lists the devices a background search finds; Next takes the
// chosen one. The page's window receives the library's notifications.
class CDiscoveryPage : public CWizardPage {
    Q_DECLARE_TR_FUNCTIONS(CDiscoveryPage)

public:
    static constexpr unsigned WM_START_SEARCH = 0x8001;
    static constexpr unsigned WM_SEARCH_RESULTS = 0x8002;
    static constexpr int kSearchTimer = 0x8003;
    static constexpr int kSearchTimeoutMs = 15000;

    explicit CDiscoveryPage(WizardState& state);
    ~CDiscoveryPage() override;

    void onInitDialog() override;
    void onSetActive() override;
    bool onWizardNext() override;
    void onWizardBack() override;
    void onAppMessage(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override;
    void onTimer(int id) override;

    void refresh();
    void onWebClicked();

    // How the web page is opened (the desktop's browser); tests replace it.
    std::function<void(const QUrl&)> openUrl;
    ADDPHandle* handle() const { return discovery.get(); }

private:
    QTreeWidget* list() const;
    void startSearch();
    void takeResults();
    void offerNext();
    void clearList();
    void addPlaceholder(int stringId);
    bool rowZeroIsSearching() const;
    // The record of the selected device row, or null (no row, or a placeholder).
    const ADDPDeviceRecord* selectedRecord() const;

    WizardState& state;
    DiscoveryHandle discovery;
    bool attached = false;
};

} // namespace ostrim
