#pragma once

#include <QValidator>

namespace ui {

// Keeps a one-line edit field free of line breaks and control characters,
// however text reaches it (typing, paste, drop, setText). Of a text put in,
// which ends at the cursor, only its first line stays: a name copied from a
// spreadsheet cell with its line break becomes just the name. A digits-only
// field refuses anything else but 0 to 9, as its regular-expression check did.
class SingleLineValidator : public QValidator {
    Q_OBJECT

public:
    SingleLineValidator(QObject* parent, bool digitsOnly);

    State validate(QString& input, int& pos) const override;

private:
    bool digitsOnly;
};

} // namespace ui
