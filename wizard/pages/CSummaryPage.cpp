/*
 * Builds the summary report by filling a string-table text with the selected device and the
 * settings to send; the page rebuilds it on each activation, so it follows the shared state.
 */
#include "wizard/pages/CSummaryPage.h"

#include <QPlainTextEdit>

#include "ui/Accessibility.h"
#include "ui/Cp1252.h"
#include "wizard/pages/ProductLabel.h"
#include "wizard/resources/WizardResources.h"
#include "wizard/resources/WizardStrings.h"

namespace ostrim {

// Each %s or %d takes the next value in order; a place with no value left becomes empty, spare
// values are dropped and any other % is copied. Example: "%s on %d" with {"A"} gives "A on ".
QString fillPlaces(const QString& format, const QStringList& values) {
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() &&
            (format[i + 1] == u's' || format[i + 1] == u'd')) {
            out += next < values.size() ? values[next] : QString();
            ++next;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

CSummaryPage::CSummaryPage(WizardState& wizardState)
    : CWizardPage(res::summaryTemplate(), res::IDS_SUMMARY_TITLE, res::IDS_SUMMARY_SUBTITLE),
      state(wizardState) {}

QString CSummaryPage::buildReport(const WizardState& state) {
    const QString dhcp = res::loadString(res::IDS_ADDRESS_BY_DHCP);
    const bool useDhcp = state.useDhcp != 0;
    return fillPlaces(res::loadString(res::IDS_SUMMARY_TEXT),
                      {ProductLabel(state.selectedDevice), macText(state.selectedDevice),
                       useDhcp ? dhcp : dottedAddress(state.newIpAddress),
                       useDhcp ? dhcp : dottedAddress(state.newSubnetMask),
                       useDhcp ? dhcp : dottedAddress(state.newGateway)});
}

void CSummaryPage::onInitDialog() {
    // Control 1035 is the report's label in summaryTemplate; this number must stay in step with
    // it.
    ui::nameAfterLabel(window()->control(res::IDC_REPORT), window()->control(1035));
}

void CSummaryPage::onSetActive() {
    setWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    window()
        ->controlAs<QPlainTextEdit>(res::IDC_REPORT)
        ->setPlainText(ui::displayText(buildReport(state)));
}

} // namespace ostrim
