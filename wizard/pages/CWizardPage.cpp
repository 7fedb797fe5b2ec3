/*
 * Each page's header title and subtitle are loaded from the string table by id once, when the page
 * is constructed.
 */
#include "wizard/pages/CWizardPage.h"

#include "wizard/resources/WizardStrings.h"

namespace ostrim {

CWizardPage::CWizardPage(const ui::DialogTemplate& dialogTemplate, int headerTitleId,
                         int headerSubTitleId)
    : ui::WizardPage(dialogTemplate, res::loadString(headerTitleId),
                     res::loadString(headerSubTitleId)) {}

} // namespace ostrim
