/*
 * Builds the wizard window with its caption, watermark and header images and adds the six pages;
 * the order of addPage is the order in which they are shown.
 */
#include "wizard/pages/CWizardSheet.h"

#include "ui/Bitmaps.h"
#include "wizard/resources/WizardResources.h"

namespace ostrim {

CWizardSheet::CWizardSheet(WizardState& state, QWidget* parent)
    : ui::WizardSheet(ui::templateText(res::welcomeTemplate(), res::welcomeTemplate().caption),
                      ui::bitmap(res::IDB_WATERMARK), ui::bitmap(res::IDB_HEADER), parent),
      discovery(state), networkSettings(state), summary(state), saveSettings(state) {
    for (ui::WizardPage* page : std::initializer_list<ui::WizardPage*>{
             &welcome, &discovery, &networkSettings, &summary, &saveSettings, &finish}) {
        addPage(page);
    }
}

} // namespace ostrim
