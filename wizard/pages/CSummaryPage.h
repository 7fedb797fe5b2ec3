#pragma once

#include "wizard/pages/CWizardPage.h"
#include "wizard/pages/WizardState.h"

namespace ostrim {

// Fourth page: the report of what will be sent to which device.
class CSummaryPage : public CWizardPage {
public:
    explicit CSummaryPage(WizardState& state);
    void onInitDialog() override;
    void onSetActive() override;

    // The report for the current shared state.
    static QString buildReport(const WizardState& state);

private:
    WizardState& state;
};

// Fills the %s and %d places of a string-table text in order.
QString fillPlaces(const QString& format, const QStringList& values);

} // namespace ostrim
