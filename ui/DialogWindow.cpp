/*
 * Builds Qt dialogs from DialogTemplate data. The constructor sets window flags by kind, sizes the
 * window from dialog units, and makes each control through build. Each control is tagged with its
 * template id in "controlId", filtered by this window for tooltips, and kept in controls when it
 * has an id. Dialog units become pixels through base units measured once on the dialog font.
 * Behaviour is delegated to callbacks the owner assigns (onTimer, onAppMessage, onClose, onPaint,
 * the tooltip provider); each is checked before use, so an unset one leaves the default handling
 * or does nothing.
 */
#include "ui/DialogWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include "ui/Accessibility.h"
#include "ui/AppMessage.h"
#include "ui/Bitmaps.h"
#include "ui/DropList.h"
#include "ui/IpAddressEdit.h"
#include "ui/SingleLineValidator.h"
#include "ui/StaticControl.h"

namespace ui {

namespace {

struct BaseUnits {
    int x;
    int y;
};

BaseUnits baseUnits() {
    // Measured on the first call only. x is the average width of the 52 letters rounded half up:
    // an advance of 312 gives 312/26 = 12, then (12 + 1) / 2 = 6. y is the font height.
    static const BaseUnits units = [] {
        const QFontMetrics metrics(DialogWindow::dialogFont());
        const QString letters =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        const int x = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
        return BaseUnits{x, metrics.height()};
    }();
    return units;
}

Qt::Alignment textAlignment(unsigned style) {
    // Right alignment wins when both right and centre bits are set.
    if (style & AlignRight) {
        return Qt::AlignRight | Qt::AlignTop;
    }
    if (style & AlignCenter) {
        return Qt::AlignHCenter | Qt::AlignTop;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

} // namespace

QString templateText(const DialogTemplate& t, const char* text) {
    // With no context, or a null or empty text, the text is shown as written rather than looked
    // up.
    if (t.context == nullptr || text == nullptr || *text == '\0') {
        return QString::fromUtf8(text);
    }
    return QCoreApplication::translate(t.context, text);
}

QFont DialogWindow::dialogFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    return font;
}

QRect DialogWindow::toPixels(int x, int y, int w, int h) {
    const BaseUnits u = baseUnits();
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height. The right and bottom edges come from absolute positions, so neighbouring controls
    // meet without gaps: with base width 6, x 10 and w 5 give left 15 and width 22 - 15 = 7.
    const int left = x * u.x / 4;
    const int top = y * u.y / 8;
    return QRect(left, top, (x + w) * u.x / 4 - left, (y + h) * u.y / 8 - top);
}

QSize DialogWindow::toPixels(int w, int h) {
    return toPixels(0, 0, w, h).size();
}

int DialogWindow::scaledPixels(int originalPixels) {
    constexpr int kOriginalBaseUnitX = 6;
    // Converts pixel values meant for a base width of 6 to the current one, rounding: at base
    // width 7, 12 pixels give (84 + 3) / 6 = 14.
    return (originalPixels * baseUnits().x + kOriginalBaseUnitX / 2) / kOriginalBaseUnitX;
}

DialogWindow::DialogWindow(const DialogTemplate& t, Kind kind, QWidget* parent) : QDialog(parent) {
    installAccessibility();
    switch (kind) {
    case Kind::Main:
        // Main windows get minimize and close buttons, popups only a title, and child dialogs
        // become plain widgets embedded in their parent.
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
        break;
    case Kind::Popup:
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        break;
    case Kind::Child:
        setWindowFlags(Qt::Widget);
        break;
    }
    setFont(dialogFont());
    setWindowTitle(templateText(t, t.caption));
    setFixedSize(toPixels(t.width, t.height));
    setSizeGripEnabled(false);

    // Shared across the loop, so consecutive radio buttons join one group until a GroupStart
    // button opens the next.
    QButtonGroup* radioGroup = nullptr;
    for (const ControlSpec& item : t.controls) {
        QWidget* w = build(item, templateText(t, item.text), radioGroup);
        // Read back by the tooltip filter and by the accessible description; controls without an
        // id get -1 and are not kept in controls.
        w->setProperty("controlId", item.id);
        if (item.style & Disabled) {
            w->setEnabled(false);
        }
        w->installEventFilter(this);
        if (item.id != kNoId) {
            controls.insert(item.id, w);
        }
    }
    // Controls the operator works with stay above pictures and frames where
    // they touch (a closed drop-down list is taller here than its template says).
    for (QWidget* w : std::as_const(controls)) {
        // Only controls with an id are in controls, so unnamed controls stay where creation order
        // put them.
        if (!qobject_cast<StaticControl*>(w)) {
            w->raise();
        }
    }
}

QWidget* DialogWindow::build(const ControlSpec& item, const QString& text,
                             QButtonGroup*& radioGroup) {
    const QRect where = toPixels(item.x, item.y, item.w, item.h);
    QWidget* widget = nullptr;
    switch (item.kind) {
    case ControlKind::Text: {
        auto* label = new StaticControl(this, item.style & Notify, false);
        label->setText(text);
        label->setAlignment(textAlignment(item.style));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        widget = label;
        break;
    }
    case ControlKind::Picture: {
        auto* picture = new StaticControl(this, item.style & Notify, item.style & CenterImage);
        // Pictures set their own geometry before the bitmap and return early, skipping the common
        // setGeometry at the end.
        picture->setGeometry(where);
        if (item.bitmap) {
            picture->setBitmap(item.bitmap);
        }
        return picture;
    }
    case ControlKind::Icon: {
        auto* picture = new StaticControl(this, false, false);
        if (item.bitmap) {
            // Icons are taken at 32×32 whatever the template's size.
            picture->setPixmap(icon(item.bitmap).pixmap(32, 32));
        }
        widget = picture;
        break;
    }
    case ControlKind::Frame: {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        frame->setStyleSheet(
            QStringLiteral("QFrame { border: 1px solid black; background: transparent; }"));
        // The frame lets clicks through to the controls under it.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Nothing to read: assistive technology passes over it.
        frame->setProperty("decoration", true);
        widget = frame;
        break;
    }
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(text, this);
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = group;
        break;
    }
    case ControlKind::Edit: {
        // Multi-line boxes ignore maxLength and DigitsOnly.
        if (item.style & MultiLine) {
            auto* box = new QPlainTextEdit(this);
            box->setReadOnly(item.style & ReadOnly);
            box->setVerticalScrollBarPolicy(item.style & VScroll ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAsNeeded);
            box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            widget = box;
            break;
        }
        auto* edit = new QLineEdit(this);
        if (item.maxLength > 0) {
            edit->setMaxLength(item.maxLength);
        }
        // The validator receives DigitsOnly from the template style.
        edit->setValidator(new SingleLineValidator(edit, item.style & DigitsOnly));
        edit->setReadOnly(item.style & ReadOnly);
        widget = edit;
        break;
    }
    case ControlKind::DropList: {
        auto* list = new DropList(this, item.style & Sorted);
        // At least 4 visible entries, otherwise the template height over 10: a height of 80 gives
        // 8.
        list->setMaxVisibleItems(std::max(4, item.h / 10));
        // The template's height includes the opened list; the closed list is one line.
        list->setGeometry(where.x(), where.y(), where.width(), list->sizeHint().height());
        return list;
    }
    case ControlKind::IpAddress:
        widget = new IpAddressEdit(this);
        break;
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        // Neither auto default nor default, so Enter does not click any button.
        button->setAutoDefault(false);
        button->setDefault(false);
        widget = button;
        break;
    }
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(text, this);
        // A new group starts at a GroupStart button or at the first radio button of the template.
        if ((item.style & GroupStart) || radioGroup == nullptr) {
            radioGroup = new QButtonGroup(this);
        }
        radioGroup->addButton(radio);
        widget = radio;
        break;
    }
    case ControlKind::ListView: {
        auto* list = new QTreeWidget(this);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setItemsExpandable(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setAllColumnsShowFocus(true);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionsMovable(false);
        widget = list;
        break;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        widget = bar;
        break;
    }
    }
    widget->setGeometry(where);
    return widget;
}

void DialogWindow::armTimer(int id, int milliseconds) {
    // One QTimer per id, made on first arming and reused. Arming again restarts it with the new
    // interval, and a negative interval becomes 0. QTimer repeats by default, so onTimer fires
    // until stopTimer.
    QTimer* timer = timers.value(id, nullptr);
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (onTimer) {
                onTimer(id);
            }
        });
        timers.insert(id, timer);
    }
    timer->start(std::max(milliseconds, 0));
}

void DialogWindow::stopTimer(int id) {
    // Stopping an id that was never armed does nothing.
    if (QTimer* timer = timers.value(id, nullptr)) {
        timer->stop();
    }
}

bool DialogWindow::timerArmed(int id) const {
    const QTimer* timer = timers.value(id, nullptr);
    return timer && timer->isActive();
}

void DialogWindow::enableToolTips(std::function<QString(int)> provider) {
    toolTips = std::move(provider);
}

QString DialogWindow::toolTipFor(int controlId) const {
    // Empty when no provider has been set.
    return toolTips ? toolTips(controlId) : QString();
}

bool DialogWindow::event(QEvent* e) {
    // Private messages are consumed even when no handler is set, so they never reach QDialog.
    if (AppMessageEvent::isAppMessage(e)) {
        const auto* message = static_cast<AppMessageEvent*>(e);
        if (onAppMessage) {
            onAppMessage(message->message, message->wParam, message->lParam);
        }
        return true;
    }
    return QDialog::event(e);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* e) {
    // Every control's tooltip comes from the provider by its "controlId"; an empty text hides any
    // tooltip shown. Returning true keeps Qt's own tooltip handling out.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = toolTipFor(watched->property("controlId").toInt());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, qobject_cast<QWidget*>(watched));
        }
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void DialogWindow::keyPressEvent(QKeyEvent* e) {
    // QDialog would accept or reject on these keys; while swallowEnterEscape is set they are
    // accepted here and go no further.
    if (swallowEnterEscape &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void DialogWindow::closeEvent(QCloseEvent* e) {
    // With onClose set the close is refused and the callback decides what happens to the window.
    if (onClose) {
        e->ignore();
        onClose();
        return;
    }
    QDialog::closeEvent(e);
}

} // namespace ui

namespace ui {

void DialogWindow::paintEvent(QPaintEvent* e) {
    // The callback runs before the dialog paints itself.
    if (onPaint) {
        onPaint();
    }
    QDialog::paintEvent(e);
}

} // namespace ui

namespace ui {

void destroyWindow(QPointer<DialogWindow>& window) {
    // The pointer is cleared before hiding, so code run during hide sees null. Deletion waits for
    // the event loop, so callers still on the window's stack are unaffected; a null pointer does
    // nothing.
    if (DialogWindow* w = window) {
        window = nullptr;
        w->hide();
        w->deleteLater();
    }
}

} // namespace ui
