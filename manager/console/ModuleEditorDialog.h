#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <functional>

#include "manager/model/ModuleRecord.h"
#include "ui/DialogWindow.h"

namespace kavrel {

class ModuleRegistry;

// Adds a module or edits one (dialog 102). Modeless: the object lives with
// the console and makes a new window at each opening; the window closes
// itself when the operator confirms successfully or cancels.
class ModuleEditorDialog {
    Q_DECLARE_TR_FUNCTIONS(ModuleEditorDialog)

public:
    ModuleEditorDialog() = default;
    ModuleEditorDialog(const ModuleEditorDialog&) = delete;
    ModuleEditorDialog& operator=(const ModuleEditorDialog&) = delete;
    virtual ~ModuleEditorDialog();

    void setAddMode() { editMode = 0; }
    void setRecordForEdit(const ModuleRecord& record);
    // Creates the window, owned by `owner`, fills it and shows it. Set the mode first.
    void create(QWidget* owner);
    void setRegistry(ModuleRegistry* list) { registry = list; }

    // Called whenever the window closes after a success or a cancel.
    void setOnClosed(std::function<void()> handler) { onClosed = std::move(handler); }

    void onConfirmClicked();
    void onCancelClicked();

    // The open window, or null.
    ui::DialogWindow* window() const { return dialog; }

    // Poll period entries: "500" ... "5000".
    static constexpr int kPeriodEntries = 10;

private:
    // Names for assistive technology, after the labels.
    void nameFields();
    void initialise();
    void destroyWindow();
    void close();
    QString fieldText(int controlId) const;
    // Each returns the message for the operator, or an empty text when all
    // went well.
    QString readFields(ModuleRecord& record) const;
    QString putIntoList(const ModuleRecord& record) const;
    void warn(const QString& text) const;

    QPointer<ui::DialogWindow> dialog;
    ModuleRecord editedRecord;
    ModuleRegistry* registry = nullptr;
    std::function<void()> onClosed;
    int editMode = 0;
};

} // namespace kavrel
