// CPU use of the console while it polls one healthy module: the module at
// 127.0.0.1:PORT is chosen with a 500 ms period and polled for SECONDS.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "manager/console/ConsoleDialog.h"
#include "manager/resources/ManagerResources.h"
#include "ui/DropList.h"

namespace {
// Both user and system time of this whole process (every thread) are summed: whole seconds, plus
// microseconds divided by 1e6.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    // The application is built before the argument check, so Qt can take its own options out of
    // argv first.
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_poll_console PORT SECONDS\n");
        return 2;
    }
    const std::string port = argv[1];
    // atoi gives 0 for a non-numeric SECONDS, which makes the timer quit at once.
    const int seconds = std::atoi(argv[2]);
    const auto home = std::filesystem::temp_directory_path() / "kavrel-poll-bench";
    std::filesystem::create_directories(home / "settings");
    std::ofstream(home / "settings" / "devices.txt", std::ios::binary)
        << "Bench\r\n127.0.0.1\r\n"
        << port << "\r\nI1\r\nI2\r\nI3\r\nI4\r\nI5\r\nO1\r\nO2\r\nO3\r\nO4\r\nO5\r\n500\r\n\r\n";
    // Makes the relative path settings/devices.txt name the file just written.
    std::filesystem::current_path(home);

    kavrel::ConsoleDialog console;
    ui::DialogWindow* window = console.create();
    window->show();
    auto* list = window->controlAs<ui::DropList>(kavrel::res::IDC_MODULE_LIST);
    // Selects entry 1, then calls the selection handler directly, so polling starts without any
    // user input.
    list->setCurrentIndex(1);
    console.onModuleSelected();

    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    // The timer quits the event loop after SECONDS, so exec() returns and CPU and wall time cover
    // the same span.
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = cpuSeconds() - cpuStart;
    // Percent of one core is 100·cpu/wall. The window title is printed along with it.
    std::printf("polled %d s: cpu %.3f s of %.1f s wall = %.2f %% of one core, title '%s'\n",
                seconds, cpu, wall, 100.0 * cpu / wall, qPrintable(window->windowTitle()));
    return 0;
}
