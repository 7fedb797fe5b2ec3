#include "manager/console/ConsoleDialog.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "manager/console/ConsoleFlags.h"
#include "manager/console/ManagerLog.h"
#include "manager/console/ManagerLook.h"
#include "manager/registry/LoadOutcome.h"
#include "manager/resources/ManagerResources.h"
#include "ui/Cp1252.h"
#include "ui/DropList.h"
#include "ui/MessageBoxes.h"
#include "ui/StaticControl.h"

namespace kavrel {

using namespace res;
using namespace std::chrono_literals;

namespace {

// "1 riga vuota" or "3 righe vuote".
QString counted(unsigned n, const QString& one, const QString& many) {
    // With n other than 1, %1 in many becomes n, and any higher placeholder is left for the caller
    // to fill.
    return n == 1 ? one : QString(many).arg(n);
}

// None, Other and any value not listed all fall through to the generic wording.
QString fileKind(LoadOutcome::FileKind kind) {
    switch (kind) {
    case LoadOutcome::FileKind::Fifo:
        return ConsoleDialog::tr("una FIFO");
    case LoadOutcome::FileKind::Device:
        return ConsoleDialog::tr("un dispositivo");
    case LoadOutcome::FileKind::Folder:
        return ConsoleDialog::tr("una cartella");
    case LoadOutcome::FileKind::Socket:
        return ConsoleDialog::tr("un socket");
    case LoadOutcome::FileKind::None:
    case LoadOutcome::FileKind::Other:
        break;
    }
    return ConsoleDialog::tr("un file speciale");
}

QString unreadableReason(const LoadOutcome& outcome) {
    switch (outcome.reason) {
    case LoadOutcome::Reason::NotRegularFile:
        return ConsoleDialog::tr("non è un file normale ma %1").arg(fileKind(outcome.fileKind));
    case LoadOutcome::Reason::Permission:
        return ConsoleDialog::tr("lettura non permessa");
    // Every other reason shows the system text for outcome.error, decoded from the local encoding.
    default:
        return ConsoleDialog::tr("errore di lettura (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(outcome.error)));
    }
}

// One thing a save would leave out, in the operator's words.
QString leftOutText(const LeftOutItem& item) {
    using Kind = LeftOutItem::Kind;
    // This is formatted once for every kind, and the kinds whose text has no limit placeholder
    // simply ignore it.
    const QString limit = QString::number(item.limit);
    switch (item.kind) {
    case Kind::ModulesBeyondLimit:
        return ConsoleDialog::tr("%1 Kavrel oltre il massimo di %2").arg(item.count).arg(limit);
    case Kind::IncompleteModules:
        return counted(item.count, ConsoleDialog::tr("1 Kavrel incompleto"),
                       ConsoleDialog::tr("%1 Kavrel incompleti"));
    case Kind::LongLines:
        // counted fills %1 with the count and leaves %2 for this arg. For example, count 4 with
        // limit 200 gives "4 righe più lunghe di 200 caratteri", while count 1 gives "1 riga più
        // lunga di 200 caratteri".
        return counted(item.count, ConsoleDialog::tr("1 riga più lunga di %2 caratteri"),
                       ConsoleDialog::tr("%1 righe più lunghe di %2 caratteri"))
            .arg(limit);
    case Kind::LinesBeyondModule:
        return counted(item.count, ConsoleDialog::tr("1 riga oltre le %2 di un Kavrel"),
                       ConsoleDialog::tr("%1 righe oltre le %2 di un Kavrel"))
            .arg(limit);
    case Kind::StrayEmptyLines:
        return counted(item.count, ConsoleDialog::tr("1 riga vuota fuori posto"),
                       ConsoleDialog::tr("%1 righe vuote fuori posto"));
    case Kind::UnfinishedText:
        return ConsoleDialog::tr("testo incompleto alla fine del file");
    case Kind::BytesPastBound:
        // Here %1 is the byte limit, not a count.
        return ConsoleDialog::tr("il resto del file oltre i %1 byte").arg(limit);
    }
    return {};
}

// What a save would leave out, one item a line.
QStringList leftOut(const LoadOutcome& outcome) {
    QStringList items;
    for (const LeftOutItem& item : leftOutItems(outcome)) {
        items << leftOutText(item);
    }
    return items;
}

// The start-up warning about a list file that was not read whole, or empty.
QString loadWarning(const LoadOutcome& outcome, const std::string& filePath) {
    const QString path = QString::fromLocal8Bit(filePath.c_str());
    QString text;
    if (outcome.state == LoadOutcome::State::Unreadable) {
        text = ConsoleDialog::tr("Impossibile caricare i Kavrel da file\n\n%1: %2.")
                   .arg(path, unreadableReason(outcome));
    } else if (outcome.state == LoadOutcome::State::Partial) {
        text = ConsoleDialog::tr("Impossibile caricare tutti i Kavrel da file\n\n%1 è stato letto "
                                 "solo in parte.\nNon sono stati letti:\n- %2")
                   .arg(path, leftOut(outcome).join(QStringLiteral("\n- ")));
    } else {
        // For any state but Unreadable or Partial the result is empty, and onInitDialog takes an
        // empty result to mean there is no warning.
        return {};
    }
    // Either way the operator learns what a save will do: keep the original under the backup path,
    // or refuse to save.
    if (outcome.replaceable) {
        text += ConsoleDialog::tr("\n\nAl primo salvataggio il file originale sarà conservato "
                                  "come %1")
                    .arg(QString::fromLocal8Bit(outcome.backupPath.c_str()));
    } else {
        text += ConsoleDialog::tr("\n\nLe modifiche all'elenco non potranno essere salvate");
    }
    return text;
}

} // namespace

ConsoleDialog::~ConsoleDialog() {
    // Deleting a null pointer does nothing, so this also holds when create never ran.
    delete dialog.data();
}

int ConsoleDialog::run() {
    create();
    // This blocks until the window is closed, and the result is always 0.
    dialog->exec();
    return 0;
}

ui::DialogWindow* ConsoleDialog::create() {
    // bindControls needs the template's controls to exist, and onInitDialog then fills the list
    // that has just been connected.
    dialog = new ui::DialogWindow(consoleTemplate(), ui::DialogWindow::Kind::Main);
    applyDialogColours(dialog);
    bindControls();
    onInitDialog();
    return dialog;
}

void ConsoleDialog::bindControls() {
    auto picture = [this](int id) { return dialog->controlAs<ui::StaticControl>(id); };
    describeControls();
    // n is the 1-based channel number and is captured by value, so each switch reports its own
    // channel.
    for (int n = 1; n <= kChannelCount; ++n) {
        QObject::connect(picture(IDC_OUTPUT_LAMP[n - 1]), &ui::StaticControl::clicked, dialog,
                         [this, n] { onOutputClicked(n); });
    }
    QObject::connect(picture(IDC_ADD_MODULE), &ui::StaticControl::clicked, dialog,
                     [this] { onAddModule(); });
    QObject::connect(picture(IDC_REMOVE_MODULE), &ui::StaticControl::clicked, dialog,
                     [this] { onRemoveModule(); });
    QObject::connect(picture(IDC_EDIT_MODULE), &ui::StaticControl::clicked, dialog,
                     [this] { onEditModule(); });
    QObject::connect(picture(IDC_ABOUT), &ui::StaticControl::clicked, dialog,
                     [this] { onAbout(); });
    QObject::connect(picture(IDC_START_STOP), &ui::StaticControl::clicked, dialog,
                     [this] { onStartStop(); });

    auto* list = dialog->controlAs<ui::DropList>(IDC_MODULE_LIST);
    QObject::connect(list, &ui::DropList::chosen, dialog, [this] { onModuleSelected(); });
    QObject::connect(list, &ui::DropList::droppedDown, dialog, [this] { onListDropDown(); });
    QObject::connect(list, &ui::DropList::closedUp, dialog, [this] { onListCloseUp(); });

    dialog->onTimer = [this](int id) {
        // Only the poll timer drives onTick, and any other timer id is ignored.
        if (id == timerId) {
            onTick();
        }
    };
    // Every paint re-applies the faces. A paint can also come from inside a
    // handler (a control repainted at once flushes the window's pending
    // paint), when the state is half-way; so the refresh runs right after.
    dialog->onPaint = [this] {
        if (refreshQueued) {
            return;
        }
        // While a refresh is queued, further paints add nothing, so a burst of paints ends in one
        // refreshAll once control is back in the event loop.
        refreshQueued = true;
        QTimer::singleShot(0, dialog, [this] {
            refreshQueued = false;
            refreshAll();
        });
    };
}

void ConsoleDialog::describeControls() {
    using Role = ui::StaticControl::Role;
    auto picture = [this](int id) { return dialog->controlAs<ui::StaticControl>(id); };
    // Each lamp and each switch is read as its channel's label says; the
    // switch's lamp is the switch itself.
    for (int i = 0; i < kChannelCount; ++i) {
        picture(IDC_INPUT_LAMP[i])->setRole(Role::Lamp);
        picture(IDC_INPUT_LAMP[i])->setNamingLabel(picture(IDC_INPUT_LABEL[i]));
        // The output lamp is the clickable switch, so it takes the Switch role rather than Lamp.
        picture(IDC_OUTPUT_LAMP[i])->setRole(Role::Switch);
        picture(IDC_OUTPUT_LAMP[i])->setNamingLabel(picture(IDC_OUTPUT_LABEL[i]));
    }
    // The buttons, in the order the operator meets them.
    const std::pair<int, const char*> buttons[] = {
        {IDC_ABOUT, nullptr},
        {IDC_START_STOP, QT_TR_NOOP("Avvia/interrompi")},
        {IDC_ADD_MODULE, QT_TR_NOOP("Aggiungi")},
        {IDC_REMOVE_MODULE, QT_TR_NOOP("Rimuovi")},
        {IDC_EDIT_MODULE, QT_TR_NOOP("Modifica")},
    };
    for (const auto& [id, name] : buttons) {
        picture(id)->setRole(Role::Button);
        // The about button has no name in the table and is given no accessible name.
        if (name) {
            picture(id)->setAccessibleName(tr(name));
        }
    }
    picture(IDC_BACKGROUND)->setAccessibleName(tr("Modulo Kavrel"));
    QWidget* list = dialog->control(IDC_MODULE_LIST);
    list->setAccessibleName(tr("Kavrel"));
    list->setAccessibleDescription(onToolTipText(IDC_MODULE_LIST));
    // The keyboard starts at the module list, goes on to the outputs, then
    // to the buttons along the bottom and the about text.
    std::vector<QWidget*> order{list};
    for (int i = 0; i < kChannelCount; ++i) {
        order.push_back(picture(IDC_OUTPUT_LAMP[i]));
    }
    for (int id : {IDC_START_STOP, IDC_ADD_MODULE, IDC_REMOVE_MODULE, IDC_EDIT_MODULE, IDC_ABOUT}) {
        order.push_back(picture(id));
    }
    // Each pair is chained in turn, giving list, output 1 to N, start/stop, add, remove, edit and
    // about.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    list->setFocus();
}

void ConsoleDialog::onInitDialog() {
    registry.load(); // a missing file simply leaves the list empty
    // A file that could not be read whole is named to the operator once the
    // console is up, before any change could be saved over it.
    const QString warning = loadWarning(registry.getLoadOutcome(), registry.getFilePath());
    if (!warning.isEmpty()) {
        // The zero delay shows the box only after initialisation returns and the event loop runs,
        // so the console is already on screen.
        QTimer::singleShot(0, dialog, [this, warning] { ui::warningBox(dialog, warning); });
    }
    cycle.stop();
    auto* list = dialog->controlAs<ui::DropList>(IDC_MODULE_LIST);
    // Entry 0 is always the no-module entry. Records that getAt fails on are skipped, so list
    // positions need not match registry indices, which is why a selection is looked up by name.
    list->addEntry(tr(kNoModuleEntry));
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord record;
        if (registry.getAt(i, record)) {
            list->addEntry(ui::fromCp1252(record.getName()));
        }
    }
    // These two values mark "no module", as tested by moduleSelected.
    currentModule.setIpAddress("0.0.0.0");
    currentModule.setTcpPort("0");
    selectEntry(0);
    dialog->enableToolTips([this](int id) { return onToolTipText(id); });
    setTitle(QT_TR_NOOP("Stop"));
    moduleDialogOpen = 0;
    aboutBoxOpen = 0;
    // The dialogs clear moduleDialogOpen when they close, which re-enables the add, remove and
    // edit buttons.
    editor.setOnClosed([] { moduleDialogOpen = 0; });
    removalDialog.setOnClosed([] { moduleDialogOpen = 0; });
}

bool ConsoleDialog::moduleSelected() const {
    return currentModule.getIpAddress() != "0.0.0.0" && currentModule.getTcpPort() != "0";
}

void ConsoleDialog::armPollTimer() {
    dialog->armTimer(timerId, PollCycle::timerPeriod(currentModule.getPollPeriod()));
}

void ConsoleDialog::stopPollTimer() {
    dialog->stopTimer(timerId);
}

void ConsoleDialog::setTitle(const char* state) {
    // state is an untranslated literal marked with QT_TR_NOOP and is translated only here.
    dialog->setWindowTitle(tr("Kavrel Manager - %1").arg(tr(state)));
}

void ConsoleDialog::setFace(int controlId, int bitmapId) {
    dialog->controlAs<ui::StaticControl>(controlId)->setBitmap(bitmapId);
}

void ConsoleDialog::selectEntry(int index) {
    dialog->controlAs<ui::DropList>(IDC_MODULE_LIST)->setCurrentIndex(index);
}

// --- polling cycle ----------------------------------------------------------

void ConsoleDialog::showNoModule() {
    // This clears the values and both known flags, so the lamps go grey, and hands the client the
    // no-module record.
    moduleState.inputs = {};
    moduleState.outputs = {};
    currentModule.setIpAddress("0.0.0.0");
    currentModule.setTcpPort("0");
    client.setModule(currentModule);
    setFace(IDC_START_STOP, IDB_PAUSE);
    inputsKnown = false;
    outputsKnown = false;
    showOutputs();
    showInputs();
}

void ConsoleDialog::onModuleSelected() {
    // The display is reset first, so no value from the previous module shows under the new name.
    stopPollTimer();
    showNoModule();
    resetLabels();
    showInputs();
    showOutputs();

    const std::string name =
        ui::toCp1252(dialog->controlAs<ui::DropList>(IDC_MODULE_LIST)->currentText());
    ModuleRecord record;
    const int found = registry.getByName(name, record);
    // This is copied even when the name is not found, and the later showNoModule call puts the
    // no-module marker back in that case.
    currentModule = record;
    if (found) {
        client.setModule(currentModule);
        setTitle(QT_TR_NOOP("Running"));
        showLabels();
        // A failed read is only logged: inputsKnown stays false, so the lamps stay grey.
        if (client.readInputs(moduleState)) {
            inputsKnown = true;
            showInputs();
        } else {
            logExchangeFailure("read inputs", client);
        }
        cycle.settle();
        if (client.readOutputs(moduleState)) {
            outputsKnown = true;
            showOutputs();
        } else {
            logExchangeFailure("read outputs", client);
        }
        // The timer starts even if both reads failed, and the tick's failure count decides whether
        // the module is lost.
        armPollTimer();
        cycle.start();
        return;
    }
    stopPollTimer();
    showNoModule();
    resetLabels();
    showOutputs();
    showInputs();
    setTitle(QT_TR_NOOP("Stop"));
    cycle.stop();
}

void ConsoleDialog::onListDropDown() {
    auto* list = dialog->controlAs<ui::DropList>(IDC_MODULE_LIST);
    // The list is rebuilt on every drop-down, so modules added or removed through the module
    // dialogs appear here.
    list->removeAll();
    list->addEntry(tr(kNoModuleEntry));
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord record;
        if (registry.getAt(i, record)) {
            list->addEntry(ui::fromCp1252(record.getName()));
        }
    }
}

void ConsoleDialog::onListCloseUp() {
    // Only a close-up that leaves no text goes back to the no-module entry and re-runs the
    // selection.
    if (!dialog->controlAs<ui::DropList>(IDC_MODULE_LIST)->currentText().isEmpty()) {
        return;
    }
    std::this_thread::sleep_for(10ms);
    selectEntry(0);
    onModuleSelected();
}

void ConsoleDialog::onStartStop() {
    if (!moduleSelected()) {
        return;
    }
    // A false result means the cycle is now paused: the timer stops and the button offers play.
    if (!cycle.toggle()) {
        stopPollTimer();
        setFace(IDC_START_STOP, IDB_PLAY);
        setTitle(QT_TR_NOOP("Pause"));
    } else {
        armPollTimer();
        setFace(IDC_START_STOP, IDB_PAUSE);
        setTitle(QT_TR_NOOP("Running"));
    }
}

void ConsoleDialog::onTick() {
    // The read result is passed to pollEnded even on success.
    const bool read = client.readInputs(moduleState);
    if (read) {
        inputsKnown = true;
        showInputs();
    } else {
        logExchangeFailure("read inputs", client);
    }
    // A tick reads the inputs only; the cycle stops when the module is lost.
    if (cycle.pollEnded(read) == PollCycle::Outcome::Lost) {
        qCWarning(lcLink) << "polling stopped:" << int(kFailLimit) << "failed reads in a row";
        stopPollTimer();
        // On loss the timer is not re-armed, and the console goes back to entry 0 with default
        // labels before the warning is shown.
        selectEntry(0);
        showNoModule();
        resetLabels();
        setTitle(QT_TR_NOOP("Stop"));
        ui::warningBox(dialog, tr("Il Kavrel non risponde!"));
        return;
    }
    // After each tick that did not lose the module, the timer is armed again for the module's poll
    // period.
    armPollTimer();
}

// --- output switching -------------------------------------------------------

void ConsoleDialog::onOutputClicked(int n) {
    // n is 1-based, as wired in bindControls, while the arrays are 0-based.
    const auto index = static_cast<std::size_t>(n - 1);
    // The operator asks for the opposite of what the lamp shows.
    const std::optional<int> shown =
        outputsKnown ? std::optional<int>(moduleState.outputs[index]) : std::nullopt;
    // Polling is halted for the exchange, and it is resumed afterwards only if the cycle is
    // running.
    stopPollTimer();
    cycle.settle();
    if (!switchOutput(index, shown)) {
        if (cycle.running()) {
            armPollTimer(); // polling goes on while the message is open
        }
        // With no module selected, a failure is silent.
        if (moduleSelected()) {
            ui::warningBox(dialog, tr("Impossibile impostare l'usicta di Kavrel"));
        }
    }
    // showOutputs runs whatever the outcome, so the lamps show the values switchOutput left in
    // moduleState.
    showOutputs();
    if (cycle.running()) {
        armPollTimer();
    }
}

bool ConsoleDialog::switchOutput(std::size_t index, std::optional<int> shown) {
    // Another client, or the module's own logic, may have changed outputs since
    // they were last read: the four others go back as the module has them now.
    if (!client.readOutputs(moduleState)) {
        if (moduleSelected()) {
            logExchangeFailure("read outputs", client);
        }
        return false; // nothing sent; the lamps keep what they showed
    }
    outputsKnown = true;
    showOutputs();
    const ChannelValues read = moduleState.outputs;
    // A lamp that showed nothing switches the output from what the module has.
    moduleState.outputs[index] = shown.value_or(read[index]) == 1 ? 0 : 1;
    if (client.setOutputs(moduleState)) {
        return true;
    }
    logExchangeFailure("set outputs", client);
    // Show what is known of the outputs: what the module confirmed if it
    // answered, or else what it had just reported. Never a guess that the next
    // switch would then send to the module.
    if (!client.lastSetConfirmed()) {
        moduleState.outputs = read;
    }
    return false;
}

// --- status display ---------------------------------------------------------

void ConsoleDialog::showInputs() {
    // Every input redraw redraws the outputs too.
    showOutputs();
    // Until this module has answered a read, its lamps keep the no-module
    // faces: a module that never answers must not look alive with all off.
    const bool selected = moduleSelected();
    const bool real = selected && inputsKnown;
    for (int i = 0; i < kChannelCount; ++i) {
        // The about box covers input lamps 1 to 3 while a module is shown.
        if (selected && i < 3 && aboutBoxOpen == 1) {
            // Skipped lamps are not drawn at all, so the about panel over them is not painted
            // over.
            continue;
        }
        const int value = moduleState.inputs[static_cast<std::size_t>(i)];
        // The face has three states: grey and partly checked until a read, on and checked for
        // value 1, and off and unchecked for any other value.
        setFace(IDC_INPUT_LAMP[i], !real ? IDB_LAMP_GREY : value == 1 ? IDB_LAMP_ON : IDB_LAMP_OFF);
        dialog->controlAs<ui::StaticControl>(IDC_INPUT_LAMP[i])
            ->setCheckState(!real        ? Qt::PartiallyChecked
                            : value == 1 ? Qt::Checked
                                         : Qt::Unchecked);
    }
}

void ConsoleDialog::showOutputs() {
    // The outputs follow the same three states as the inputs, but without the about box exception.
    const bool real = moduleSelected() && outputsKnown;
    for (int i = 0; i < kChannelCount; ++i) {
        const int value = moduleState.outputs[static_cast<std::size_t>(i)];
        setFace(IDC_OUTPUT_LAMP[i], !real        ? IDB_SWITCH_GREY
                                    : value == 1 ? IDB_SWITCH_ON
                                                 : IDB_SWITCH_OFF);
        dialog->controlAs<ui::StaticControl>(IDC_OUTPUT_LAMP[i])
            ->setCheckState(!real        ? Qt::PartiallyChecked
                            : value == 1 ? Qt::Checked
                                         : Qt::Unchecked);
    }
}

void ConsoleDialog::showLabels() {
    for (int i = 0; i < kChannelCount; ++i) {
        dialog->controlAs<ui::StaticControl>(IDC_INPUT_LABEL[i])
            ->setText(ui::fromCp1252(currentModule.getInputName(i + 1)));
        dialog->controlAs<ui::StaticControl>(IDC_OUTPUT_LABEL[i])
            ->setText(ui::fromCp1252(currentModule.getOutputName(i + 1)));
    }
}

void ConsoleDialog::resetLabels() {
    for (int i = 0; i < kChannelCount; ++i) {
        dialog->controlAs<ui::StaticControl>(IDC_INPUT_LABEL[i])
            ->setText(tr("INPUT %1").arg(i + 1));
        dialog->controlAs<ui::StaticControl>(IDC_OUTPUT_LABEL[i])
            ->setText(tr("OUTPUT %1").arg(i + 1));
    }
}

void ConsoleDialog::refreshAll() {
    showInputs();
    showOutputs();
    // The button shows pause while running and play when a module is selected but stopped, and it
    // also shows pause with no module.
    if (cycle.running()) {
        setFace(IDC_START_STOP, IDB_PAUSE);
    } else {
        setFace(IDC_START_STOP, moduleSelected() ? IDB_PLAY : IDB_PAUSE);
    }
}

QString ConsoleDialog::onToolTipText(int controlId) const {
    switch (controlId) {
    case IDC_MODULE_LIST:
        return tr("Scegliere un Kavrel");
    case IDC_ADD_MODULE:
        return tr("Aggiungi un nuovo dispositivo Kavrel");
    case IDC_REMOVE_MODULE:
        return tr("Rimuovi un dispositivo Kavrel");
    case IDC_EDIT_MODULE:
        return tr("Cambia le impostazioni per il Kavrel selezionato");
    case IDC_ABOUT:
        return tr("About Kavrel Manager");
    case IDC_START_STOP:
        return tr("Avvia/interrompi il controllo dello stato degli ingressi");
    default:
        break;
    }
    // Input lamps, labels and any unlisted id get an empty tip.
    for (int i = 0; i < kChannelCount; ++i) {
        if (controlId == IDC_OUTPUT_LAMP[i]) {
            return tr("Imposta lo stato dell' uscita %1").arg(i + 1);
        }
    }
    return {};
}

// --- module buttons and about box -------------------------------------------

void ConsoleDialog::stopForModuleDialog() {
    if (cycle.running()) {
        // The timer is stopped only if the cycle runs, but the cycle is always stopped and the
        // display goes back to no module.
        stopPollTimer();
    }
    cycle.stop();
    selectEntry(0);
    showNoModule();
    resetLabels();
    showInputs();
    showOutputs();
}

void ConsoleDialog::onAddModule() {
    // A second add, remove or edit is refused while one of those dialogs is open.
    if (moduleDialogOpen == 1) {
        return;
    }
    stopForModuleDialog();
    // Add mode and the record for editing are set before create, and the registry is handed over
    // after it.
    editor.setAddMode();
    editor.create(dialog);
    editor.setRegistry(&registry);
    setTitle(QT_TR_NOOP("Stop"));
    moduleDialogOpen = 1;
}

void ConsoleDialog::onRemoveModule() {
    if (moduleDialogOpen == 1) {
        return;
    }
    stopForModuleDialog();
    removalDialog.create(dialog);
    removalDialog.fillModuleList(&registry);
    setTitle(QT_TR_NOOP("Stop"));
    moduleDialogOpen = 1;
}

void ConsoleDialog::onEditModule() {
    if (moduleDialogOpen == 1) {
        return;
    }
    // The name shown, taken before the display goes back to no module.
    const std::string name =
        ui::toCp1252(dialog->controlAs<ui::DropList>(IDC_MODULE_LIST)->currentText());
    stopForModuleDialog();
    setTitle(QT_TR_NOOP("Stop"));
    ModuleRecord record;
    // When no record has that name, as with the no-module entry, only a warning shows and
    // moduleDialogOpen stays 0.
    if (!registry.getByName(name, record)) {
        ui::warningBox(dialog, tr("Scegliere un Kavrel"));
        return;
    }
    editor.setRecordForEdit(record);
    editor.create(dialog);
    editor.setRegistry(&registry);
    moduleDialogOpen = 1;
}

void ConsoleDialog::onAbout() {
    // This stays blocked until AboutBox::close resets the flag.
    if (aboutBoxOpen != 0) {
        return;
    }
    aboutBox.create(dialog);
    // While this is 1, showInputs leaves input lamps 1 to 3 to the box.
    aboutBoxOpen = 1;
}

} // namespace kavrel
