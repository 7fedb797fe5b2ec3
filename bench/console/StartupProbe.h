/*
 * A QObject event filter, installed by its constructor on the window being measured, turns the
 * first Paint event into one timing line and then ends the program. The timing is taken at the
 * moment of that paint, while the printing and the quit are posted through a zero-delay timer to
 * the application object.
 */
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Prints, at the window's first paint, the milliseconds since the moment in
// $BENCH_T0_NS (CLOCK_REALTIME nanoseconds, taken just before the process was
// started) and the resident memory, then ends the program.
class StartupProbe : public QObject {
public:
    // Not parented and never removed as a filter, so the probe must not outlive the window it
    // watches.
    explicit StartupProbe(QWidget* window) { window->installEventFilter(this); }

    // Scans /proc/self/status word by word, skipping the rest of each line, up to the value after
    // "VmRSS:" (in kB). Returns -1 when no such line is found.
    static long residentKiB() {
        std::ifstream status("/proc/self/status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "VmRSS:") {
                status >> value;
                return value;
            }
            status.ignore(4096, '\n');
        }
        return -1;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // done ensures that only the first paint is reported.
        if (!done && event->type() == QEvent::Paint) {
            done = true;
            const char* t0 = std::getenv("BENCH_T0_NS");
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            // Gives -1 when BENCH_T0_NS is unset. As doubles, nanosecond counts since the epoch
            // lose only a few hundred nanoseconds, which is well below the milliseconds printed.
            const double ms =
                t0 ? (static_cast<double>(now) - std::strtod(t0, nullptr)) / 1e6 : -1.0;
            // Posting the report lets the current paint finish before the program quits.
            QTimer::singleShot(0, qApp, [ms] {
                std::printf("shown_ms %.2f rss_kib %ld\n", ms, residentKiB());
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        // Every event, including the paint, is passed on unchanged.
        return QObject::eventFilter(watched, event);
    }

private:
    bool done = false;
};
