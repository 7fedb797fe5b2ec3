#include "wizard/pages/OstrimDeviceWizApp.h"

#include "wizard/pages/CWizardSheet.h"

namespace ostrim {

// The result of exec is not used; the program always exits with 0.
int OstrimDeviceWizApp::run() {
    CWizardSheet sheet(state);
    sheet.exec();
    return 0;
}

} // namespace ostrim
