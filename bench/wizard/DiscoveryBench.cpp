// The discovery page against simulated device servers on loopback:
//  1. from the page's activation to the first device row, with one device
//     answering at once, and that row's delay after the answer left the device;
//  2. 200 devices answering within 200 ms: how long the event loop was held
//     at most while the list filled;
//  3. 2,000 devices answering at once and 5,000 within 10 ms: how many rows
//     the list shows, and how long it took.
// Arguments: [ROUNDS [RECEIVE_BUFFER]]; RECEIVE_BUFFER is the socket receive
// buffer the library asks for (212992: what a host with the kernel's default
// net.core.rmem_max grants).
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <vector>

#include "addp/src/internal.h"
#include "tools/addp-sim/DeviceDescription.h"
#include "tools/addp-sim/Simulator.h"
#include "wizard/pages/CWizardSheet.h"
#include "wizard/resources/WizardResources.h"

using namespace ostrim;
using Clock = std::chrono::steady_clock;

namespace {

addp::sim::DeviceConfig device(int n) {
    return addp::sim::generatedDevice(static_cast<std::uint16_t>(n));
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the event loop until `done` or `limitMs`.
template <typename Done> bool spin(Done done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return done();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (argc > 2) {
        addp::internal::Buffers buffers = addp::internal::buffers();
        buffers.receive_buffer_bytes = std::atoi(argv[2]);
        addp::internal::setBuffers(buffers);
    }

    // 1. One device answering at once.
    {
        addp::sim::Simulator one;
        one.addDevice(device(1));
        std::string error;
        if (!one.start(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        WizardState state;
        CWizardSheet sheet(state);
        sheet.show();
        spin([] { return false; }, 50);
        std::vector<double> fromActivation, afterAnswer;
        for (int r = 0; r < rounds; ++r) {
            const Clock::time_point start = Clock::now();
            if (r == 0) {
                sheet.nextButton()->click();
            } else {
                sheet.discovery.refresh();
            }
            auto* rows = sheet.discovery.window()->controlAs<QTreeWidget>(res::IDC_DEVICE_LIST);
            const bool shown = spin(
                [rows] {
                    return rows->topLevelItemCount() > 0 &&
                           rows->topLevelItem(0)->text(1).size() > 0;
                },
                3000);
            const Clock::time_point seen = Clock::now();
            if (!shown) {
                std::fprintf(stderr, "round %d: no row\n", r);
                return 1;
            }
            fromActivation.push_back(ms(seen - start));
            afterAnswer.push_back(ms(seen - one.lastAnswerTime()));
        }
        std::printf("one device, %d rounds: activation -> first row median %.2f ms (max %.2f); "
                    "answer sent -> row shown median %.2f ms (max %.2f); target: within 200 ms\n",
                    rounds, median(fromActivation),
                    *std::max_element(fromActivation.begin(), fromActivation.end()),
                    median(afterAnswer), *std::max_element(afterAnswer.begin(), afterAnswer.end()));
    }

    // 2. Two hundred devices answering within 200 ms.
    {
        addp::sim::Options options;
        options.answerSpread = std::chrono::milliseconds(200);
        addp::sim::Simulator many(options);
        for (int n = 1; n <= 200; ++n) {
            many.addDevice(device(n));
        }
        std::string error;
        if (!many.start(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        WizardState state;
        CWizardSheet sheet(state);
        sheet.show();
        spin([] { return false; }, 50);
        double worstStall = 0;
        double worstTotal = 0;
        for (int r = 0; r < 5; ++r) {
            // A 2 ms ticker: the longest gap between its ticks is the longest
            // time the window could not respond.
            Clock::time_point last = Clock::now();
            double stall = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                const Clock::time_point now = Clock::now();
                stall = std::max(stall, ms(now - last));
                last = now;
            });
            ticker.start(2);
            const Clock::time_point start = Clock::now();
            if (r == 0) {
                sheet.nextButton()->click();
            } else {
                sheet.discovery.refresh();
            }
            auto* rows = sheet.discovery.window()->controlAs<QTreeWidget>(res::IDC_DEVICE_LIST);
            if (!spin([rows] { return rows->topLevelItemCount() >= 200; }, 5000)) {
                std::fprintf(stderr, "round %d: %d rows\n", r, rows->topLevelItemCount());
                return 1;
            }
            worstTotal = std::max(worstTotal, ms(Clock::now() - start));
            ticker.stop();
            worstStall = std::max(worstStall, stall);
        }
        std::printf(
            "200 devices, 5 rounds: all 200 rows within %.1f ms; longest time the window was held: "
            "%.2f ms (target: under 100 ms)\n",
            worstTotal, worstStall);
    }

    // 3. Crowds: every device must get its row.
    bool everyRow = true;
    for (const auto& [count, spreadMs] : {std::pair{2000, 0}, std::pair{5000, 10}}) {
        addp::sim::Options options;
        options.answerSpread = std::chrono::milliseconds(spreadMs);
        addp::sim::Simulator crowd(options);
        for (int n = 1; n <= count; ++n) {
            crowd.addDevice(device(n));
        }
        std::string error;
        if (!crowd.start(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        WizardState state;
        CWizardSheet sheet(state);
        sheet.show();
        spin([] { return false; }, 50);
        for (int r = 0; r < 3; ++r) {
            const Clock::time_point start = Clock::now();
            if (r == 0) {
                sheet.nextButton()->click();
            } else {
                sheet.discovery.refresh();
            }
            auto* rows = sheet.discovery.window()->controlAs<QTreeWidget>(res::IDC_DEVICE_LIST);
            spin([rows, wanted = count] { return rows->topLevelItemCount() >= wanted; }, 10000);
            const double allShown = ms(Clock::now() - start);
            // Anything more (a repeat would be a second row) within a second.
            spin([] { return false; }, 1000);
            const int shown = rows->topLevelItemCount();
            everyRow = everyRow && shown == count;
            std::printf("%d devices within %d ms, round %d: %d rows (all within %.0f ms of "
                        "activation)  %s\n",
                        count, spreadMs, r + 1, shown, allShown, shown == count ? "ok" : "MISSED");
        }
    }
    return everyRow ? 0 : 1;
}
