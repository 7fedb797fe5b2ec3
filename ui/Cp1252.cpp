/*
 * Converts between the single-byte Windows-1252 texts the programs store and Qt strings, one code
 * unit at a time through the cp1252 tables. It also prepares texts for the widgets: displayText
 * folds line-break pairs into single LFs, and singleLine cuts a text at its first line break and
 * drops control characters.
 */
#include "ui/Cp1252.h"

#include "common/Windows1252.h"

namespace ui {

QString fromCp1252(std::string_view bytes) {
    QString out;
    // Each byte gives exactly one QChar, so the reserved size is exact.
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char b : bytes) {
        out.append(QChar(cp1252::toUnicode(static_cast<unsigned char>(b))));
    }
    return out;
}

std::string toCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character beyond the code page and becomes a single '?'; a lone
        // surrogate is left to fromUnicode.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the code page, one '?'
            out += '?';
            continue;
        }
        out += cp1252::fromUnicode(c.unicode());
    }
    return out;
}

int cp1252Length(const QString& text) {
    // Counted through a full conversion, so a surrogate pair counts as one byte.
    return static_cast<int>(toCp1252(text).size());
}

} // namespace ui

namespace ui {

QString displayText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar n = i + 1 < text.size() ? text[i + 1] : QChar();
        // "a\r\nb" and "a\n\rb" both give "a\nb"; a lone CR is dropped, so "a\rb" gives "ab",
        // while a lone LF is kept.
        if ((c == u'\r' && n == u'\n') || (c == u'\n' && n == u'\r')) {
            out += u'\n';
            ++i;
        } else if (c != u'\r') {
            out += c;
        }
    }
    return out;
}

} // namespace ui

namespace ui {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString singleLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            break;
        }
        // Control characters such as tab are dropped, so "a\tb\nc" gives "ab".
        if (c.category() != QChar::Other_Control) {
            out += c;
        }
    }
    return out;
}

} // namespace ui
