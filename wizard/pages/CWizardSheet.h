#pragma once

#include <memory>

#include "ui/WizardSheet.h"
#include "wizard/pages/CDiscoveryPage.h"
#include "wizard/pages/CNetworkSettingsPage.h"
#include "wizard/pages/CSaveSettingsPage.h"
#include "wizard/pages/CSummaryPage.h"
#include "wizard/pages/CWelcomePage.h"
#include "wizard/pages/WizardState.h"

namespace ostrim {

// The wizard: six pages in a fixed order under the header band, with the
// header image and the watermark.
class CWizardSheet : public ui::WizardSheet {
    Q_OBJECT

public:
    explicit CWizardSheet(WizardState& state, QWidget* parent = nullptr);

    CWelcomePage welcome;
    CDiscoveryPage discovery;
    CNetworkSettingsPage networkSettings;
    CSummaryPage summary;
    CSaveSettingsPage saveSettings;
    CFinishPage finish;
};

} // namespace ostrim
