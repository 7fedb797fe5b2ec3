#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "manager/console/AboutBox.h"
#include "manager/console/ModuleEditorDialog.h"
#include "manager/console/ModuleRemovalDialog.h"
#include "manager/link/ModuleClient.h"
#include "manager/link/ModuleState.h"
#include "manager/link/PollCycle.h"
#include "manager/model/ModuleRecord.h"
#include "manager/registry/ModuleRegistry.h"
#include "ui/DialogWindow.h"

namespace kavrel {

// The main window of KavrelManager (dialog 101): the module choice, the
// polling cycle, output switching, the lamps, and the buttons that open the
// module dialogs. Every handler and every exchange runs on the UI thread.
class ConsoleDialog {
    Q_DECLARE_TR_FUNCTIONS(ConsoleDialog)

public:
    // Shown translated (tr) at the head of the module list.
    static constexpr const char* kNoModuleEntry = QT_TR_NOOP("- Nessun Kavrel -");
    static constexpr int kFailLimit = PollCycle::kFailLimit;

    ConsoleDialog() = default;
    ConsoleDialog(const ConsoleDialog&) = delete;
    ConsoleDialog& operator=(const ConsoleDialog&) = delete;
    virtual ~ConsoleDialog();

    // Creates the window and runs the console until the operator closes it.
    int run();
    // Creates and initialises the window without running it (tests, screenshots).
    ui::DialogWindow* create();
    ui::DialogWindow* window() const { return dialog; }

    // Polling cycle.
    void onModuleSelected();
    void onListDropDown();
    void onListCloseUp();
    void onStartStop();
    void onTick();
    void showNoModule();
    // Output switching (n = 1..kChannelCount).
    void onOutputClicked(int n);
    // Status display.
    void showInputs();
    void showOutputs();
    void showLabels();
    void resetLabels();
    void refreshAll();
    QString onToolTipText(int controlId) const;
    // Module buttons and about box.
    void onAddModule();
    void onRemoveModule();
    void onEditModule();
    void onAbout();

    // Read access for tests.
    const ModuleState& getModuleState() const { return moduleState; }
    bool isRunning() const { return cycle.running(); }
    int getFailCountdown() const { return cycle.failCountdown(); }
    ModuleRegistry& getRegistry() { return registry; }
    ModuleEditorDialog& getEditor() { return editor; }
    ModuleRemovalDialog& getRemovalDialog() { return removalDialog; }
    AboutBox& getAboutBox() { return aboutBox; }

private:
    void onInitDialog();
    void bindControls();
    // Roles, names and the tab order, for the keyboard and assistive technology.
    void describeControls();
    bool moduleSelected() const;
    void armPollTimer();
    void stopPollTimer();
    void setTitle(const char* state);
    void setFace(int controlId, int bitmapId);
    void selectEntry(int index);
    // Stops polling and shows no module, before a module dialog opens.
    void stopForModuleDialog();
    // The read-then-set of one output switch; false when either exchange failed.
    bool switchOutput(std::size_t index, std::optional<int> shown);

    QPointer<ui::DialogWindow> dialog;
    AboutBox aboutBox;
    ModuleClient client;
    PollCycle cycle;
    ModuleState moduleState;
    ModuleRegistry registry;
    ModuleRecord currentModule;
    const std::uint8_t timerId = 1;
    // Whether the lamps of each group show real values: set once this module
    // has told its inputs (a read) or its outputs (a read or a confirmed set),
    // cleared whenever the display goes back to no module.
    bool inputsKnown = false;
    bool outputsKnown = false;
    ModuleEditorDialog editor;
    ModuleRemovalDialog removalDialog;
    bool refreshQueued = false;
};

} // namespace kavrel
