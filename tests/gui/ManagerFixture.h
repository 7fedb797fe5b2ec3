#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConsoleDialog.h"
#include "ConsoleFlags.h"
#include "DropList.h"
#include "KavrelSimulator.h"
#include "ManagerResources.h"
#include "StaticControl.h"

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

    ui::DialogWindow* start() {
        console = std::make_unique<kavrel::ConsoleDialog>();
        ui::DialogWindow* w = console->create();
        w->show();
        QTest::qWait(20);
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

    // The operator picks entry `index` of the module list.
    void choose(int index) {
        list()->setCurrentIndex(index);
        emit list()->activated(index);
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
