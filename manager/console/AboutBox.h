#pragma once

#include <QPointer>

#include "ui/DialogWindow.h"

namespace kavrel {

// The about panel (dialog 104): a child window over the console's top-left
// corner that closes when clicked anywhere.
class AboutBox {
public:
    AboutBox() = default;
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;
    ~AboutBox();

    void create(QWidget* console);
    ui::DialogWindow* window() const { return panel; }

private:
    void close();

    QPointer<ui::DialogWindow> panel;
};

} // namespace kavrel
