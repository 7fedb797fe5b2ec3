#pragma once

class QWidget;
namespace ui {
class DialogWindow;
}

namespace kavrel {

// The program's dialogs have a white background and black text.
void applyDialogColours(QWidget* dialog);

// Makes the confirm and cancel pictures of a module dialog buttons that the
// keyboard and assistive technology can use.
void describeConfirmCancel(ui::DialogWindow* dialog, int confirmId, int cancelId);

} // namespace kavrel
