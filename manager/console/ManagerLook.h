#pragma once

class QWidget;

namespace kavrel {

// The program's dialogs have a white background and black text.
void applyDialogColours(QWidget* dialog);

} // namespace kavrel
