#pragma once

#include <QLabel>

namespace ui {

// A static text or picture. With `notify` it reports clicks; a picture knows
// which bitmap resource it shows (tests read it as the "bitmapId" property).
class StaticControl : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int bitmapId READ bitmapId)

public:
    explicit StaticControl(QWidget* parent, bool notify, bool centerImage);

    // Shows bitmap resource `id` and repaints at once. A picture that is not
    // centred takes the size of its bitmap, keeping its top-left corner; a
    // centred one shows the middle of a bitmap larger than itself. Bitmaps
    // are drawn at their own size times ui::pictureScale().
    void setBitmap(int id);
    int bitmapId() const { return currentBitmap; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool notify;
    bool centerImage;
    bool pressed = false;
    int currentBitmap = 0;
};

} // namespace ui
