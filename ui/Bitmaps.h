#pragma once

#include <QIcon>
#include <QPixmap>

namespace ui {

// Bitmap resource `id` of the running program (":/bitmaps/<id>.svg" or
// ".png"), at its own size times `scale` in device-independent pixels and
// sharp on HiDPI screens. A null pixmap when the program has no such bitmap.
QPixmap bitmap(int id, qreal devicePixelRatio = 0, qreal scale = 1);

// How much larger than their own size the pictures of a dialog are drawn so
// that they keep their place among controls laid out in dialog units: 1 where
// the fonts have 96 dpi in device-independent pixels (a HiDPI screen's scale
// is carried by the device pixel ratio), more or less where they do not.
qreal pictureScale();

// The program's icon resource `id` (":/icons/<id>.svg", any size).
QIcon icon(int id);

} // namespace ui
