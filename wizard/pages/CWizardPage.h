#pragma once

#include "ui/WizardSheet.h"

namespace ostrim {

// Base of the six pages: a page from its dialog template with the header
// title and subtitle taken from the string table.
class CWizardPage : public ui::WizardPage {
public:
    CWizardPage(const ui::DialogTemplate& dialogTemplate, int headerTitleId, int headerSubTitleId);
};

} // namespace ostrim
