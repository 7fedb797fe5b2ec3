#pragma once

#include <QIcon>
#include <QPixmap>

namespace ui {

// Bitmap resource `id` of the running program (":/bitmaps/<id>.svg" or
// ".png"), at its own size in device-independent pixels and sharp on HiDPI
// screens. A null pixmap when the program has no such bitmap.
QPixmap bitmap(int id, qreal devicePixelRatio = 0);

// The program's icon resource `id` (":/icons/<id>.svg", any size).
QIcon icon(int id);

} // namespace ui
