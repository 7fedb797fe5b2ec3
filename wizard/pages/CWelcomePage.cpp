/*
 * Sets up the first and last pages: each activation offers only the button that page needs and
 * puts a standard warning or information icon into its icon control.
 */
#include "wizard/pages/CWelcomePage.h"

#include <QApplication>
#include <QStyle>

#include "ui/StaticControl.h"
#include "wizard/resources/WizardResources.h"
#include "wizard/resources/WizardStrings.h"

namespace ostrim {

namespace {
void putSystemIcon(ui::DialogWindow* page, int controlId, QStyle::StandardPixmap which) {
    auto* picture = page->controlAs<ui::StaticControl>(controlId);
    // The icon is drawn at 32 by 32 pixels, and the property records which standard icon the
    // control holds.
    picture->setPixmap(QApplication::style()->standardIcon(which).pixmap(32, 32));
    picture->setProperty("systemIcon", static_cast<int>(which));
}
} // namespace

CWelcomePage::CWelcomePage()
    : CWizardPage(res::welcomeTemplate(), res::IDS_WELCOME_TITLE, res::IDS_WELCOME_SUBTITLE) {}

void CWelcomePage::onSetActive() {
    setWizardButtons(ui::PSWIZB_NEXT);
    putSystemIcon(window(), res::IDC_WELCOME_ICON, QStyle::SP_MessageBoxWarning);
}

CFinishPage::CFinishPage()
    : CWizardPage(res::finishTemplate(), res::IDS_FINISH_TITLE, res::IDS_FINISH_SUBTITLE) {}

void CFinishPage::onSetActive() {
    setWizardButtons(ui::PSWIZB_FINISH);
    putSystemIcon(window(), res::IDC_FINISH_ICON, QStyle::SP_MessageBoxInformation);
}

} // namespace ostrim
