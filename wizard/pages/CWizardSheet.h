#pragma once

#include <memory>

#include "CDiscoveryPage.h"
#include "CNetworkSettingsPage.h"
#include "CSaveSettingsPage.h"
#include "CSummaryPage.h"
#include "CWelcomePage.h"
#include "WizardSheet.h"
#include "WizardState.h"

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
