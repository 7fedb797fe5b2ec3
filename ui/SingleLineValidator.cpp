#include "ui/SingleLineValidator.h"

#include <algorithm>

#include "ui/Cp1252.h"

namespace ui {

namespace {

qsizetype firstLineBreak(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            return i;
        }
    }
    return -1;
}

bool onlyDigits(const QString& text) {
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

} // namespace

SingleLineValidator::SingleLineValidator(QObject* parent, bool digits)
    : QValidator(parent), digitsOnly(digits) {}

QValidator::State SingleLineValidator::validate(QString& input, int& pos) const {
    // The field held no line break before, so one now belongs to the text just
    // put in, which ends at the cursor: drop that text from its first break on.
    const qsizetype lineBreak = firstLineBreak(input);
    if (lineBreak >= 0 && lineBreak < pos) {
        input.remove(lineBreak, pos - lineBreak);
        pos = static_cast<int>(lineBreak);
    }
    // Whatever is left (a text set whole, a control character) is cleaned the
    // same way; the cursor stays by the character it was by.
    int kept = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(pos, input.size()); ++i) {
        if (isLineBreak(input[i])) {
            break;
        }
        if (input[i].category() != QChar::Other_Control) {
            ++kept;
        }
    }
    input = singleLine(input);
    pos = std::min(kept, static_cast<int>(input.size()));
    if (digitsOnly && !onlyDigits(input)) {
        return Invalid;
    }
    return Acceptable;
}

} // namespace ui
