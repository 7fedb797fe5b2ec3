/*
 * Runs the add-or-edit window for one module record. create builds a fresh window, wires the
 * confirm and cancel pictures, names the fields, fills them from defaults or from the record given
 * to setRecordForEdit, and shows it. editMode picks add (0) or replace (1), so setAddMode or
 * setRecordForEdit must come before create. Confirming checks every field into a new record, puts
 * it into the registry, saves and reloads the file, and closes the window only when every step
 * succeeds. Any failure leaves the window open behind a warning box.
 */
#include "manager/console/ModuleEditorDialog.h"

#include <QLineEdit>
#include <vector>

#include "manager/console/ManagerLog.h"
#include "manager/console/ManagerLook.h"
#include "manager/registry/ModuleRegistry.h"
#include "manager/resources/ManagerResources.h"
#include "ui/Accessibility.h"
#include "ui/Cp1252.h"
#include "ui/DropList.h"
#include "ui/IpAddressEdit.h"
#include "ui/MessageBoxes.h"
#include "ui/StaticControl.h"

namespace kavrel {

using namespace res;

namespace {

constexpr std::size_t kNameLimit = kModuleNameLimit;
constexpr std::size_t kLabelLimit = kModuleLabelLimit;
constexpr std::size_t kPortLimit = kModulePortLimit;
constexpr std::size_t kAddressLimit = kModuleAddressLimit;
constexpr std::size_t kPeriodLimit = kModulePeriodLimit;

// What the dialog reads from a field: at most `limit` bytes of its one line.
// The fields take no line break already; a text shown from a hand-edited file
// is cleaned here too, so no record can split the list file.
std::string limited(const QString& text, std::size_t limit) {
    // The text is made one line, turned into CP1252 bytes and then cut by bytes, so a limit of 20
    // keeps the first 20 bytes of the converted text.
    return ui::toCp1252(ui::singleLine(text)).substr(0, limit);
}

} // namespace

ModuleEditorDialog::~ModuleEditorDialog() {
    destroyWindow();
}

void ModuleEditorDialog::setRecordForEdit(const ModuleRecord& record) {
    editedRecord = record;
    editMode = 1;
}

void ModuleEditorDialog::nameFields() {
    const QString inputs = ui::templateText(moduleEditorTemplate(), "Nome Ingressi");
    const QString outputs = ui::templateText(moduleEditorTemplate(), "Nome Uscite");
    // Each channel field is named from its group's template label plus its number; the third input
    // gets the inputs label followed by 3.
    for (int i = 0; i < kChannelCount; ++i) {
        dialog->control(IDC_EDIT_INPUT[i])
            ->setAccessibleName(QStringLiteral("%1 %2").arg(inputs).arg(i + 1));
        dialog->control(IDC_EDIT_OUTPUT[i])
            ->setAccessibleName(QStringLiteral("%1 %2").arg(outputs).arg(i + 1));
    }
    dialog->control(IDC_EDIT_NAME)
        ->setAccessibleName(ui::templateText(moduleEditorTemplate(), "Nome Kavrel"));
    ui::nameAfterLabel(dialog->control(IDC_EDIT_ADDRESS), dialog->control(1045));
    ui::nameAfterLabel(dialog->control(IDC_EDIT_PORT), dialog->control(1046));
    ui::nameAfterLabel(dialog->control(IDC_EDIT_PERIOD), dialog->control(1048));
}

void ModuleEditorDialog::create(QWidget* owner) {
    // Any earlier window is destroyed first, so each object has at most one editor window.
    destroyWindow();
    dialog = new ui::DialogWindow(moduleEditorTemplate(), ui::DialogWindow::Kind::Popup, owner);
    applyDialogColours(dialog);
    // The window deletes itself once closed, and the QPointer then reads null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // With the window as the connection context, these connections end when the window is
    // destroyed, so no later click reaches the handlers.
    QObject::connect(dialog->controlAs<ui::StaticControl>(IDC_EDIT_CONFIRM),
                     &ui::StaticControl::clicked, dialog, [this] { onConfirmClicked(); });
    QObject::connect(dialog->controlAs<ui::StaticControl>(IDC_EDIT_CANCEL),
                     &ui::StaticControl::clicked, dialog, [this] { onCancelClicked(); });
    describeConfirmCancel(dialog, IDC_EDIT_CONFIRM, IDC_EDIT_CANCEL);
    nameFields();
    // The caption bar has no close box; the cancel picture is the way out.
    dialog->onClose = [] {};
    initialise();
    dialog->show();
}

void ModuleEditorDialog::initialise() {
    auto* period = dialog->controlAs<ui::DropList>(IDC_EDIT_PERIOD);
    // Ten entries give the periods 500, 1000 ... 5000; index i holds (i+1)*500.
    for (int i = 1; i <= kPeriodEntries; ++i) {
        period->addEntry(QString::number(i * 500));
    }
    auto edit = [this](int id) { return dialog->controlAs<QLineEdit>(id); };
    auto* address = dialog->controlAs<ui::IpAddressEdit>(IDC_EDIT_ADDRESS);

    if (editMode == 0) {
        period->setCurrentIndex(0);
        edit(IDC_EDIT_NAME)->setText(QStringLiteral("New Device"));
        edit(IDC_EDIT_PORT)->setText(QStringLiteral("2101"));
        for (int i = 0; i < kChannelCount; ++i) {
            edit(IDC_EDIT_INPUT[i])->setText(QStringLiteral("INPUT %1").arg(i + 1));
            edit(IDC_EDIT_OUTPUT[i])->setText(QStringLiteral("OUTPUT %1").arg(i + 1));
        }
        address->setText(QStringLiteral("192.168.100.100"));
    } else {
        // The stored period picks its entry: 500 -> 0 ... 5000 -> 9; others pick none.
        const int index = decimalValue(editedRecord.getPollPeriod()) / 500 - 1;
        period->setCurrentIndex(index >= 0 && index < kPeriodEntries ? index : -1);
        // Texts from a hand-edited file may exceed the typing limits; show them whole.
        auto put = [&](int id, const std::string& text) {
            QLineEdit* field = edit(id);
            const int limit = field->maxLength();
            const QString shown = ui::fromCp1252(text);
            // The limit only grows, up to the text's length in characters, so a stored text longer
            // than the typing limit is shown uncut.
            field->setMaxLength(std::max<int>(limit, static_cast<int>(shown.size())));
            field->setText(shown);
        };
        put(IDC_EDIT_NAME, editedRecord.getName());
        put(IDC_EDIT_PORT, editedRecord.getTcpPort());
        for (int i = 0; i < kChannelCount; ++i) {
            put(IDC_EDIT_INPUT[i], editedRecord.getInputName(i + 1));
            put(IDC_EDIT_OUTPUT[i], editedRecord.getOutputName(i + 1));
        }
        address->setText(ui::fromCp1252(editedRecord.getIpAddress()));
    }
    edit(IDC_EDIT_INPUT[0])->setFocus();
}

QString ModuleEditorDialog::fieldText(int controlId) const {
    // A control that is not a line edit yields an empty text, which readFields then reports as a
    // missing value.
    if (auto* field = dialog->controlAs<QLineEdit>(controlId)) {
        return field->text();
    }
    return {};
}

void ModuleEditorDialog::warn(const QString& text) const {
    ui::warningBox(dialog, text);
}

void ModuleEditorDialog::onConfirmClicked() {
    if (!dialog) {
        return;
    }
    ModuleRecord record;
    // Only the first problem found is shown, and nothing reaches the registry.
    if (const QString problem = readFields(record); !problem.isEmpty()) {
        return warn(problem);
    }
    // The snapshot is taken before the list changes, so a failed save can put the list back
    // exactly as it was.
    const std::vector<ModuleRecord> before = registry->snapshot();
    if (const QString problem = putIntoList(record); !problem.isEmpty()) {
        return warn(problem);
    }
    if (!registry->save()) {
        logListFailure("cannot save", registry->getFilePath(), registry->getSaveError());
        // The file still holds the list as it was, and so does memory again:
        // a change the operator was told failed must not reach the file with
        // a later save, and confirming again tries this change again.
        registry->restore(before);
        return warn(tr("Impossibile salvare il file dei Kavrel"));
    }
    // Reading the file back makes memory match what was written. If this fails, the change is
    // already saved but the window stays open.
    if (!registry->load()) {
        logListFailure("cannot read back", registry->getFilePath(),
                       registry->getLoadOutcome().error);
        return warn(tr("Impossibile caricare i Kavrel da file"));
    }
    close();
}

QString ModuleEditorDialog::readFields(ModuleRecord& record) const {
    // Fields are checked in a fixed order and the first failure returns at once, leaving record
    // partly filled; the caller drops it.
    const std::string port = limited(fieldText(IDC_EDIT_PORT), kPortLimit);
    if (port.empty()) {
        return tr("Digitare il valore della porta TCP");
    }
    const int portValue = decimalValue(port);
    // The check runs on the cut text: "0" and "70000" are refused, while "2101" passes and is
    // stored as typed.
    if (portValue < 1 || portValue > 65535) {
        return tr("Numero di porta TCP non valido");
    }
    record.setTcpPort(port);

    const std::string name = limited(fieldText(IDC_EDIT_NAME), kNameLimit);
    if (name.empty()) {
        return tr("Digitare un nome per il dispositivo");
    }
    record.setName(name);

    for (int n = 1; n <= kChannelCount; ++n) {
        const std::string label = limited(fieldText(IDC_EDIT_INPUT[n - 1]), kLabelLimit);
        if (label.empty()) {
            return tr("Digitare un nome per l'ingresso %1").arg(n);
        }
        record.setField(inputField(n), label);
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        const std::string label = limited(fieldText(IDC_EDIT_OUTPUT[n - 1]), kLabelLimit);
        if (label.empty()) {
            return tr("Digitare un nome per l'uscita %1").arg(n);
        }
        record.setField(outputField(n), label);
    }

    const std::string address =
        limited(dialog->controlAs<ui::IpAddressEdit>(IDC_EDIT_ADDRESS)->text(), kAddressLimit);
    if (address.empty()) {
        return tr("Inserire l'indirizzo IP del Kavrel");
    }
    record.setIpAddress(address);

    auto* period = dialog->controlAs<ui::DropList>(IDC_EDIT_PERIOD);
    // A negative index means no entry is selected, as when an edited record's period matched no
    // entry.
    if (period->currentIndex() < 0) {
        return tr("Scegliere un valore per la frequenza delle richieste");
    }
    // The entry's own text is stored, so the saved period is always one of the ten multiples of
    // 500.
    record.setPollPeriod(limited(period->currentText(), kPeriodLimit));
    return {};
}

QString ModuleEditorDialog::putIntoList(const ModuleRecord& record) const {
    // The record replaces the entry found under its earlier name, so a rename is a single replace.
    if (editMode != 0) {
        if (!registry->replace(record, editedRecord.getName())) {
            return tr("Errore nella modifica dei dati del Kavrel");
        }
        return {};
    }
    if (registry->add(record)) {
        return {};
    }
    // A taken name is the first reason add gives; only a new name meets a full list.
    if (registry->find(record.getName()) == ModuleRegistry::kNotFound &&
        registry->getCount() >= ModuleRegistry::kCapacity) {
        return tr("Impossibile aggiungere il Kavrel; al massimo %1 dispositivi")
            .arg(ModuleRegistry::kCapacity);
    }
    // Any add failure other than a full list with a new name is reported as a taken name.
    return tr("Cambiare nome al dispositvo; Kavrel già presente");
}

void ModuleEditorDialog::onCancelClicked() {
    close();
}

void ModuleEditorDialog::close() {
    // The handler runs while the window still exists, before it is destroyed.
    if (onClosed) {
        onClosed();
    }
    destroyWindow();
}

void ModuleEditorDialog::destroyWindow() {
    ui::destroyWindow(dialog);
}

} // namespace kavrel
