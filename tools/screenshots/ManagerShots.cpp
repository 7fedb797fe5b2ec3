// Renders KavrelManager's windows to PNG files, against the simulated module.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "manager/console/ConsoleDialog.h"
#include "manager/console/ConsoleFlags.h"
#include "manager/resources/ManagerResources.h"
#include "tools/kavrel-sim/KavrelSimulator.h"
#include "tools/screenshots/Shots.h"
#include "ui/DropList.h"
#include "ui/StaticControl.h"
#include "ui/Translations.h"

using namespace kavrel;

namespace {

void writeList(const std::string& folder, std::uint16_t port) {
    std::filesystem::create_directories(folder + "/settings");
    std::ofstream out(folder + "/settings/devices.txt", std::ios::binary);
    // The \xE0 escape puts a single byte into the file, not a UTF-8 sequence.
    const char* names[][11] = {
        {"Caldaia", "Termostato", "Pressione", "Fiamma", "Allarme", "Porta", "Bruciatore", "Pompa",
         "Valvola", "Ventola", "Sirena"},
        {"Serra nord", "Umidit\xE0", "Pioggia", "Vento", "Luce", "Livello", "Irrigaz.", "Finestre",
         "Riscald.", "Luci", "Nebbia"},
    };
    for (auto& n : names) {
        out << n[0] << "\r\n127.0.0.1\r\n" << port << "\r\n";
        for (int i = 1; i <= 10; ++i) {
            out << n[i] << "\r\n";
        }
        out << "1000\r\n\r\n";
    }
}

} // namespace

// The console, the about box and the module dialogs at scale 1; then the
// console again at screen scale 2 by a second run of this program.
int main(int argc, char** argv) {
    // "OUT_DIR --scale 2" is that second run.
    const bool scaled = argc > 3 && std::string(argv[2]) == "--scale";
    // The scale must be in the environment before QApplication is constructed, because Qt reads
    // QT_SCALE_FACTOR when it starts.
    if (scaled) {
        qputenv("QT_SCALE_FACTOR", argv[3]);
    }
    QApplication app(argc, argv);
    ui::installLanguage(app, QStringLiteral("kavrelmanager")); // LANGUAGE=en: English
    const QString outDir =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"))
            .absolutePath();
    QDir().mkpath(outDir);
    const QString suffix =
        scaled ? QStringLiteral("-scale%1.png").arg(argv[3]) : QStringLiteral(".png");

    // Fixed input and output bits give every picture the same channel states. Port 0 lets the
    // simulator take a free port, which is read back with port().
    sim::KavrelSimulator module;
    module.setInputs(0x12);
    module.setOutputs(0x05);
    if (!module.start("127.0.0.1", 0)) {
        std::fprintf(stderr, "cannot start the simulated module\n");
        return 1;
    }
    // Each run, scaled or not, gets its own folder. The folder is emptied, the list is written
    // into it afresh, and it becomes the working directory before the console is created.
    const std::string home =
        QDir::tempPath().toStdString() + "/kavrel-shots" + (scaled ? "-scaled" : "");
    std::filesystem::remove_all(home);
    writeList(home, module.port());
    std::filesystem::current_path(home);

    ConsoleDialog console;
    ui::DialogWindow* window = console.create();
    window->show();
    shots::settle();
    if (!scaled) {
        shots::save(window, outDir + "/console-no-module" + suffix);
    }

    auto* list = window->controlAs<ui::DropList>(res::IDC_MODULE_LIST);
    list->setCurrentIndex(1);
    // Setting the index from code is followed by a direct call of the selection handler.
    console.onModuleSelected();
    shots::settle();
    shots::save(window, outDir + "/console-running" + suffix);
    if (!scaled) {
        // Where the keyboard focus is: a picture button, then an output switch.
        window->activateWindow();
        // Each pass moves the focus to one control and saves a picture named after it.
        for (const auto& [id, name] : {std::pair{res::IDC_ADD_MODULE, "add"},
                                       std::pair{res::IDC_OUTPUT_LAMP[1], "output"}}) {
            window->control(id)->setFocus(Qt::TabFocusReason);
            shots::settle();
            shots::save(window, outDir + "/console-focus-" + name + suffix);
        }
    }

    console.onStartStop();
    shots::settle();
    if (!scaled) {
        shots::save(window, outDir + "/console-paused" + suffix);
    }

    console.onStartStop();
    console.onAbout();
    shots::settle();
    shots::save(window, outDir + "/console-about" + suffix);
    // Closed before the scaled run returns and before the unscaled run opens the module dialogs.
    console.getAboutBox().window()->close();
    // The dialogs are taken at scale 1 only, so their file names carry no suffix.
    if (scaled) {
        return 0;
    }

    console.onAddModule();
    shots::settle();
    shots::save(console.getEditor().window(), outDir + "/editor-add.png");
    // Each dialog is cancelled after its picture, before the next dialog is opened.
    console.getEditor().onCancelClicked();

    list->setCurrentIndex(2);
    console.onEditModule();
    shots::settle();
    shots::save(console.getEditor().window(), outDir + "/editor-edit.png");
    console.getEditor().onCancelClicked();

    console.onRemoveModule();
    shots::settle();
    shots::save(console.getRemovalDialog().window(), outDir + "/removal.png");
    console.getRemovalDialog().onCancelClicked();

    // Flushed so this run's "wrote" lines come before the output of the second run.
    std::fflush(stdout);
    // Runs this program again as "OUT_DIR --scale 2" and returns its exit code; that run sets
    // QT_SCALE_FACTOR itself from argv[3].
    return QProcess::execute(QCoreApplication::applicationFilePath(),
                             {outDir, QStringLiteral("--scale"), QStringLiteral("2")});
}
