#include "manager/console/ModuleRemovalDialog.h"

#include <vector>

#include "manager/console/ManagerLog.h"
#include "manager/console/ManagerLook.h"
#include "manager/registry/ModuleRegistry.h"
#include "manager/resources/ManagerResources.h"
#include "ui/Cp1252.h"
#include "ui/DropList.h"
#include "ui/MessageBoxes.h"
#include "ui/StaticControl.h"

namespace kavrel {

using namespace res;

namespace {
constexpr std::size_t kNameLimit = kModuleNameLimit;
}

ModuleRemovalDialog::~ModuleRemovalDialog() {
    destroyWindow();
}

void ModuleRemovalDialog::create(QWidget* owner) {
    destroyWindow();
    dialog = new ui::DialogWindow(moduleRemovalTemplate(), ui::DialogWindow::Kind::Popup, owner);
    applyDialogColours(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog->controlAs<ui::StaticControl>(IDC_REMOVE_CONFIRM),
                     &ui::StaticControl::clicked, dialog, [this] { onConfirmClicked(); });
    QObject::connect(dialog->controlAs<ui::StaticControl>(IDC_REMOVE_CANCEL),
                     &ui::StaticControl::clicked, dialog, [this] { onCancelClicked(); });
    describeConfirmCancel(dialog, IDC_REMOVE_CONFIRM, IDC_REMOVE_CANCEL);
    dialog->control(IDC_REMOVE_LIST)->setAccessibleName(tr("Kavrel"));
    dialog->onClose = [] {};
    dialog->show();
}

void ModuleRemovalDialog::fillModuleList(ModuleRegistry* list) {
    registry = list;
    if (!dialog) {
        return;
    }
    auto* names = dialog->controlAs<ui::DropList>(IDC_REMOVE_LIST);
    // The prompt heads the list and is what opening the dialog selects,
    // whatever the names sort like ("(A) Pompa", "_riserva", a leading blank):
    // confirming right away must never remove a module.
    names->addHeadEntry(tr(kPrompt));
    const unsigned count = registry->getCount();
    for (unsigned i = 0; i < count; ++i) {
        ModuleRecord record;
        registry->getAt(i, record);
        names->addEntry(ui::fromCp1252(record.getName()));
    }
    names->setCurrentIndex(0);
}

void ModuleRemovalDialog::onConfirmClicked() {
    if (!dialog || !registry) {
        return;
    }
    auto* names = dialog->controlAs<ui::DropList>(IDC_REMOVE_LIST);
    // The prompt is no module, even when a module bears the same text.
    if (names->currentIndex() < names->headEntryCount()) {
        ui::warningBox(dialog, tr("Scegliere un Kavrel"));
        return;
    }
    const std::string name = ui::toCp1252(names->currentText()).substr(0, kNameLimit);
    const std::vector<ModuleRecord> before = registry->snapshot();
    if (!registry->remove(name)) {
        ui::warningBox(dialog, tr("Scegliere un Kavrel"));
        return;
    }
    if (!registry->save()) {
        logListFailure("cannot save", registry->getFilePath(), registry->getSaveError());
        // The module stays, in the file and so in memory: a later save must
        // not remove it after the operator was told the removal failed.
        registry->restore(before);
        ui::warningBox(dialog, tr("Impossibile salvare il file dei Kavrel"));
        return;
    }
    if (!registry->load()) {
        logListFailure("cannot read back", registry->getFilePath(),
                       registry->getLoadOutcome().error);
        ui::warningBox(dialog, tr("Impossibile caricare i Kavrel da file"));
        return;
    }
    close();
}

void ModuleRemovalDialog::onCancelClicked() {
    close();
}

void ModuleRemovalDialog::close() {
    if (onClosed) {
        onClosed();
    }
    destroyWindow();
}

void ModuleRemovalDialog::destroyWindow() {
    ui::destroyWindow(dialog);
}

} // namespace kavrel
