#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "manager/console/ConsoleDialog.h"
#include "manager/console/ConsoleFlags.h"
#include "manager/resources/ManagerResources.h"
#include "tools/kavrel-sim/KavrelSimulator.h"
#include "ui/DropList.h"
#include "ui/StaticControl.h"

// Short waits for the module exchanges of clients made while this lives, so
// that polling and switching run in tables without waiting in real time.
class ShortModuleWaits {
public:
    ShortModuleWaits() {
        kavrel::ModuleClient::Waits waits;
        waits.connectPause = std::chrono::milliseconds(5);
        waits.pollInterval = std::chrono::milliseconds(2);
        waits.pollCount = 100;
        waits.settlePause = std::chrono::milliseconds(5);
        kavrel::ModuleClient::setWaits(waits);
    }
    ShortModuleWaits(const ShortModuleWaits&) = delete;
    ShortModuleWaits& operator=(const ShortModuleWaits&) = delete;
    ~ShortModuleWaits() { kavrel::ModuleClient::setWaits({}); }
};

// Whether a window has had a paint event since this was made.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : watched(window) { window->installEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;
    ~PaintWatch() override { watched->removeEventFilter(this); }

    bool seen = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        seen = seen || (object == watched && event->type() == QEvent::Paint);
        return false;
    }

private:
    QWidget* watched;
};

// A working directory with settings/devices.txt listing modules on the
// simulated module's port, and the console made in it.
class ManagerFixture {
public:
    ManagerFixture() {
        QVERIFY(home.isValid());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(home.path().toStdString());
        QVERIFY(module.start("127.0.0.1", 0));
    }
    ~ManagerFixture() {
        console.reset();
        std::filesystem::current_path(previous);
    }

    // Record text of one module; `port` 0 means the simulated module's port.
    std::string record(const std::string& name, const std::string& period = "500", int port = 0,
                       const std::string& address = "127.0.0.1") const {
        std::string text =
            name + "\r\n" + address + "\r\n" + std::to_string(port ? port : module.port()) + "\r\n";
        for (int i = 1; i <= 5; ++i) {
            text += name + " in" + std::to_string(i) + "\r\n";
        }
        for (int i = 1; i <= 5; ++i) {
            text += name + " out" + std::to_string(i) + "\r\n";
        }
        return text + period + "\r\n\r\n";
    }
    void writeList(const std::string& bytes) {
        std::filesystem::create_directories("settings");
        std::ofstream("settings/devices.txt", std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string readList() const {
        std::ifstream in("settings/devices.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The console made and shown, as far as the operator sees it: its first
    // paint done and the refresh of the faces that the paint queues.
    ui::DialogWindow* start() {
        console = std::make_unique<kavrel::ConsoleDialog>();
        ui::DialogWindow* w = console->create();
        PaintWatch painted(w);
        w->show();
        if (!QTest::qWaitFor([&painted] { return painted.seen; })) {
            qWarning("the console was never painted");
        }
        QCoreApplication::processEvents();
        return w;
    }
    ui::DialogWindow* window() const { return console->window(); }
    ui::DropList* list() const {
        return window()->controlAs<ui::DropList>(kavrel::res::IDC_MODULE_LIST);
    }
    ui::StaticControl* picture(int id) const { return window()->controlAs<ui::StaticControl>(id); }
    int face(int id) const { return picture(id)->bitmapId(); }
    QString text(int id) const { return picture(id)->text(); }

    std::vector<int> inputFaces() const {
        std::vector<int> out;
        for (int id : kavrel::res::IDC_INPUT_LAMP) {
            out.push_back(face(id));
        }
        return out;
    }
    std::vector<int> outputFaces() const {
        std::vector<int> out;
        for (int id : kavrel::res::IDC_OUTPUT_LAMP) {
            out.push_back(face(id));
        }
        return out;
    }
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i) {
            out << list()->itemText(i);
        }
        return out;
    }

    // Entry `index` of the module list made the choice without the list
    // being opened (setting up; the operator's ways are below).
    void choose(int index) {
        list()->setCurrentIndex(index);
        emit list()->activated(index);
    }

    // The operator opens the module list with a click on it.
    bool openListWithMouse() {
        QTest::mouseMove(list());
        QTest::mouseClick(list(), Qt::LeftButton);
        return listShown(true);
    }
    // ... and clicks entry `index` in it; the choice is handled in the click.
    bool pickWithMouse(int index) {
        if (!openListWithMouse()) {
            return false;
        }
        QAbstractItemView* view = list()->view();
        const QRect item = view->visualRect(view->model()->index(index, 0));
        // The pointer passes over the entry before the click, as a hand's does.
        QTest::mouseMove(view->viewport(), item.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        return listShown(false);
    }
    // The operator moves the focus to the module list and opens it with Alt+Down.
    bool openListWithKeys() {
        window()->activateWindow();
        if (!QTest::qWaitForWindowActive(window())) {
            return false;
        }
        list()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        return listShown(true);
    }
    // ... goes to entry `index` with Home and Down and takes it with Enter.
    bool pickWithKeys(int index) {
        if (!openListWithKeys()) {
            return false;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        for (int i = 0; i < index; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return listShown(false);
    }
    // The open list closed with Escape, without a choice.
    bool closeListWithEscape() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        return listShown(false);
    }
    bool listShown(bool shown) const {
        return QTest::qWaitFor([this, shown] { return list()->view()->isVisible() == shown; });
    }
    void click(int id) {
        QWidget* w = window()->control(id);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, 4));
    }

    QTemporaryDir home;
    std::filesystem::path previous;
    kavrel::sim::KavrelSimulator module;
    std::unique_ptr<kavrel::ConsoleDialog> console;
};
