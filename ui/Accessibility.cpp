/*
 * Gives assistive technology accessible interfaces for the programs' own widgets through one
 * factory that Qt consults with an object and its class name. Picture controls report their role,
 * name and state from the control as it is when asked. Address fields expose their whole text
 * through the text and editable-text interfaces. The wizard's page stack shows only its current
 * page, embedded dialogs become named panes and message boxes become alerts. Drop-down lists hand
 * out one registered child interface per entry. installAccessibility puts the factory in place
 * once, and nameAfterLabel shares plainLabel with the picture interface, so names taken from
 * labels lose accelerator marks and a trailing colon.
 */
#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QWindow>

#include "ui/DialogWindow.h"
#include "ui/DropList.h"
#include "ui/IpAddressEdit.h"
#include "ui/StaticControl.h"

namespace ui {

namespace {

// Removes each '&' not followed by another '&', so "&&" keeps a single ampersand and "&Name:"
// becomes "Name:". It then trims, drops one trailing colon and trims again, so " Port : " gives
// "Port".
QString plainLabel(QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    text = text.trimmed();
    if (text.endsWith(u':')) {
        text.chop(1);
    }
    return text.trimmed();
}

// A picture the operator works with: a button, a lamp or a switch.
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(StaticControl* picture)
        : QAccessibleWidget(picture, QAccessible::Graphic) {}

    StaticControl* picture() const { return static_cast<StaticControl*>(widget()); }

    // The role follows the control's, which its window may set after the
    // control was made.
    QAccessible::Role role() const override {
        switch (picture()->role()) {
        case StaticControl::Role::Button:
            return QAccessible::Button;
        case StaticControl::Role::Lamp:
        case StaticControl::Role::Switch:
            return QAccessible::CheckBox;
        case StaticControl::Role::Static:
            break;
        }
        // A Static control is read as text while it has no pixmap and as a picture once it has
        // one.
        return picture()->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            // The name comes from the first of these that exists: an explicit accessible name
            // (nameAfterLabel sets one), then the label that names the control, then the control's
            // own text.
            if (!picture()->accessibleName().isEmpty()) {
                return picture()->accessibleName();
            }
            if (const QLabel* label = picture()->namedBy()) {
                return plainLabel(label->text());
            }
            return plainLabel(picture()->text()); // a text that reports clicks
        case QAccessible::Description: {
            if (!picture()->accessibleDescription().isEmpty()) {
                return picture()->accessibleDescription();
            }
            // The tooltip the window gives this control.
            for (QWidget* w = picture()->parentWidget(); w; w = w->parentWidget()) {
                if (auto* window = qobject_cast<DialogWindow*>(w)) {
                    return window->toolTipFor(picture()->property("controlId").toInt());
                }
            }
            // No DialogWindow above the control, so there is no description.
            return {};
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        // Lamps and switches become checkable and take checked or mixed from checkState. Lamps and
        // static pictures are also made read-only and unfocusable, so of the four roles only
        // buttons and switches keep the focusability the base state reports.
        QAccessible::State s = QAccessibleWidget::state();
        const StaticControl::Role role = picture()->role();
        if (role == StaticControl::Role::Lamp || role == StaticControl::Role::Switch) {
            s.checkable = true;
            s.checked = picture()->checkState() == Qt::Checked;
            s.checkStateMixed = picture()->checkState() == Qt::PartiallyChecked;
        }
        if (role == StaticControl::Role::Lamp || role == StaticControl::Role::Static) {
            s.readOnly = true;
            s.focusable = false;
        }
        return s;
    }

    QStringList actionNames() const override {
        // Buttons offer press, switches offer toggle and press, and lamps and static pictures
        // offer nothing. doAction and keyBindingsForAction both check against this list, so a role
        // set later by the window changes the actions at once.
        switch (picture()->role()) {
        case StaticControl::Role::Button:
            return {pressAction()};
        case StaticControl::Role::Switch:
            return {toggleAction(), pressAction()};
        default:
            return {};
        }
    }

    void doAction(const QString& name) override {
        // Every offered action, toggle included, becomes a single click(); a name not in the list
        // does nothing.
        if (actionNames().contains(name)) {
            picture()->click();
        }
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        // Space is reported for each offered action and nothing for any other name.
        return actionNames().contains(name) ? QStringList{QStringLiteral("Space")} : QStringList{};
    }
};

// The four numbers of an address field read and written as one text.
class AddressAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit AddressAccessible(IpAddressEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    IpAddressEdit* edit() const { return static_cast<IpAddressEdit*>(widget()); }

    // Qt reaches the text and editable-text interfaces only through this cast; every other
    // interface type goes to the widget base.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (t == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // The numbers are not objects of their own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        // The value is the field's whole text, not the number under the cursor.
        if (t == QAccessible::Value) {
            return edit()->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.focusable = true;
        // Focused while keyboard focus is on the field itself or any widget inside it; false when
        // no widget has focus.
        s.focused = edit()->isAncestorOf(QApplication::focusWidget());
        return s;
    }

    // Text interface.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return static_cast<int>(edit()->text().size()); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        return edit()->text().mid(start, end < 0 ? -1 : end - start);
    }
    int characterCount() const override { return static_cast<int>(edit()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One attribute run covering every character, with no attributes in it.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // Editable text: the whole address is put in as if pasted.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        QString whole = edit()->text();
        whole.replace(start, end - start, text);
        edit()->setText(whole);
    }
};

// A wizard's pages: only the one shown is there to read.
class PagesAccessible : public QAccessibleWidget {
public:
    explicit PagesAccessible(QStackedWidget* stack)
        : QAccessibleWidget(stack, QAccessible::LayeredPane) {}

    QStackedWidget* stack() const { return static_cast<QStackedWidget*>(widget()); }

    // One child while a page is current, none for an empty stack, so hidden pages are never
    // reached as children.
    int childCount() const override { return stack()->currentWidget() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        // Only index 0 resolves, and to the current page's own interface rather than a new one.
        return index == 0 && stack()->currentWidget()
                   ? QAccessible::queryAccessibleInterface(stack()->currentWidget())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Any interface other than the current page's, hidden pages included, gets -1.
        return child && child->object() == stack()->currentWidget() ? 0 : -1;
    }
};

// A dialog shown inside another window (a wizard page, the about panel): a
// panel named after its title.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(QWidget* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}
    QString text(QAccessible::Text t) const override {
        // An explicit accessible name still wins; otherwise the embedded dialog is named by its
        // window title.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return widget()->windowTitle();
        }
        return QAccessibleWidget::text(t);
    }
};

// "Attenzione", "Errore" and the questions: alerts, read out when they open.
class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(QMessageBox* box)
        : QAccessibleWidget(box, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        const auto* box = static_cast<const QMessageBox*>(widget());
        // The title is always the name, whatever accessible name is set, and the message text is
        // the description.
        if (t == QAccessible::Name) {
            return box->windowTitle();
        }
        if (t == QAccessible::Description) {
            return box->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// One entry of a drop-down list; its action picks it.
class EntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The entry has no QObject of its own, so Qt knows it only through the id DropListAccessible
    // registers; it keeps a guarded pointer to the list and its position in it.
    EntryAccessible(DropList* owner, int at) : list(owner), index(at) {}

    // Becomes invalid once the list is destroyed or has shrunk to `index` entries or fewer.
    bool isValid() const override { return list && index < list->count(); }
    QObject* object() const override { return nullptr; }
    // The list's top-level window handle, or null once the list is gone.
    QWindow* window() const override { return list ? list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? list->itemText(index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = true;
        // Selected exactly when this entry is the list's current one.
        s.selected = isValid() && list->currentIndex() == index;
        s.invisible = true; // the closed list shows one entry, as text
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // Only the action interface is offered; any other interface type gives null.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Picking goes through the list's own pick, and nothing happens once the list is gone.
        if (name == pressAction() && list) {
            list->pick(index);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<DropList> list;
    int index;
};

// A drop-down list: its text is the entry shown; its entries are children
// that can be picked as the operator picks them.
class DropListAccessible : public QAccessibleWidget {
public:
    explicit DropListAccessible(DropList* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
        // Registers activated(int) with the base class as this list's controlling signal.
        addControllingSignal(QStringLiteral("activated(int)"));
    }
    ~DropListAccessible() override {
        // Entry interfaces are held by Qt's registry under their ids, not by this object, so each
        // one registered here is deleted by id when the list's interface goes.
        for (const QAccessible::Id id : std::as_const(entries)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    DropList* list() const { return static_cast<DropList*>(widget()); }

    // One child per entry, whether or not its interface has been made yet.
    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= list()->count()) {
            return nullptr;
        }
        // An entry's interface is made and registered the first time its index is asked for, and
        // its id is reused afterwards, so repeated queries return the same interface.
        if (!entries.contains(index)) {
            entries.insert(index, QAccessible::registerAccessibleInterface(
                                      new EntryAccessible(list(), index)));
        }
        return QAccessible::accessibleInterface(entries.value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only entries handed out before are searched; any other interface gets -1.
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return it.key();
            }
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return list()->currentText();
        }
        return QAccessibleWidget::text(t);
    }
    // The list itself offers no action; entries are picked through their own press action.
    QStringList actionNames() const override { return {}; }

private:
    // Mutable because the const child() fills it; maps entry index to registered interface id.
    mutable QHash<int, QAccessible::Id> entries;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // A null return leaves the object with Qt's default interface; class names are compared
    // exactly.
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String("ui::StaticControl")) {
        return new PictureAccessible(static_cast<StaticControl*>(object));
    }
    if (className == QLatin1String("ui::DropList")) {
        return new DropListAccessible(static_cast<DropList*>(object));
    }
    if (className == QLatin1String("ui::IpAddressEdit")) {
        return new AddressAccessible(static_cast<IpAddressEdit*>(object));
    }
    // Only the stack named "wizardPages" shows just its current page; other stacks keep the
    // default.
    if (className == QLatin1String("QStackedWidget") &&
        object->objectName() == QLatin1String("wizardPages")) {
        return new PagesAccessible(static_cast<QStackedWidget*>(object));
    }
    // A DialogWindow built as a child widget (Kind::Child) becomes a pane; top-level ones keep the
    // default.
    if (className == QLatin1String("ui::DialogWindow") &&
        !static_cast<QWidget*>(object)->isWindow()) {
        return new PanelAccessible(static_cast<QWidget*>(object));
    }
    // Controls marked "decoration" (DialogWindow::build marks its frames) are checked only after
    // the classes above and are reported as whitespace.
    if (object->property("decoration").toBool()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Whitespace);
    }
    if (className == QLatin1String("QMessageBox")) {
        return new AlertAccessible(static_cast<QMessageBox*>(object));
    }
    return nullptr;
}

} // namespace

void installAccessibility() {
    // The static's initializer runs the installation on the first call only, once even across
    // threads; later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

void nameAfterLabel(QWidget* control, const QWidget* label) {
    // A QLabel's text is used directly and any other widget's "text" property is used instead; a
    // null label leaves the current name as it is.
    if (const auto* text = qobject_cast<const QLabel*>(label)) {
        control->setAccessibleName(plainLabel(text->text()));
    } else if (label) {
        control->setAccessibleName(plainLabel(label->property("text").toString()));
    }
}

} // namespace ui
