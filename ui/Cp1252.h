#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui {

// Texts the programs store are single-byte Windows-1252; the widgets speak
// Unicode. A character Windows-1252 cannot hold becomes '?'.
QString fromCp1252(std::string_view bytes);
std::string toCp1252(const QString& text);

// The number of Windows-1252 bytes `text` takes (one per character).
int cp1252Length(const QString& text);

} // namespace ui

namespace ui {

// Line breaks as the widgets draw them: CR LF and LF CR pairs become one LF,
// a lone CR goes.
QString displayText(const QString& text);

// Whether `c` ends a line: LF, CR, the vertical tab and form feed, and the
// Unicode next-line, line and paragraph separators.
bool isLineBreak(QChar c);
// What a one-line field may hold: `text` up to its first line break, without
// control characters. A line break or a control character in a stored text
// would split or shift the records of the module list file.
QString singleLine(const QString& text);

} // namespace ui
