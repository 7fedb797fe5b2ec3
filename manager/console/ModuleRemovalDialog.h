#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <functional>

#include "ui/DialogWindow.h"

namespace kavrel {

class ModuleRegistry;

// Removes one module from the list (dialog 103). Modeless, like the editor.
class ModuleRemovalDialog {
    Q_DECLARE_TR_FUNCTIONS(ModuleRemovalDialog)

public:
    ModuleRemovalDialog() = default;
    ModuleRemovalDialog(const ModuleRemovalDialog&) = delete;
    ModuleRemovalDialog& operator=(const ModuleRemovalDialog&) = delete;
    virtual ~ModuleRemovalDialog();

    // Creates the window, owned by `owner`, and shows it.
    void create(QWidget* owner);
    void fillModuleList(ModuleRegistry* list);

    // Called whenever the window closes after a success or a cancel.
    void setOnClosed(std::function<void()> handler) { onClosed = std::move(handler); }

    void onConfirmClicked();
    void onCancelClicked();

    ui::DialogWindow* window() const { return dialog; }

    // Shown translated (tr) at the head of the list.
    static constexpr const char* kPrompt = QT_TR_NOOP("- Scegliere un Kavrel -");

private:
    void destroyWindow();
    void close();

    QPointer<ui::DialogWindow> dialog;
    ModuleRegistry* registry = nullptr;
    std::function<void()> onClosed;
};

} // namespace kavrel
