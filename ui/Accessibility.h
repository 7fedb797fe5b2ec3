#pragma once

class QWidget;

namespace ui {

// Makes the programs' own controls readable through assistive technology
// (AT-SPI on Linux): picture buttons, lamps and switches with their roles,
// names and states; each address field as one text field; a wizard sheet that
// shows only its current page; message boxes as alerts. Installed once, before
// the first window is made (DialogWindow and WizardSheet do it).
void installAccessibility();

// Names `control` after the text of `label` for assistive technology (a
// trailing colon and accelerator marks left out).
void nameAfterLabel(QWidget* control, const QWidget* label);

} // namespace ui
