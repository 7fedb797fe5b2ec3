#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <cstdint>

namespace ui {

// Private window messages: WM_APP + n travels as a posted event of type
// QEvent::User + n carrying the message's two parameters.
inline constexpr unsigned WM_APP = 0x8000;

class AppMessageEvent : public QEvent {
public:
    AppMessageEvent(unsigned msg, std::uintptr_t first, std::uintptr_t second)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + static_cast<int>(msg - WM_APP))),
          message(msg), wParam(first), lParam(second) {}

    static bool isAppMessage(const QEvent* event) {
        return event->type() >= QEvent::User && event->type() < QEvent::User + 0x4000 &&
               dynamic_cast<const AppMessageEvent*>(event) != nullptr;
    }

    const unsigned message;
    const std::uintptr_t wParam;
    const std::uintptr_t lParam;
};

// Posts a private message to `target`; safe from any thread. It is handled on
// the target's thread after the current handler has returned.
inline void postAppMessage(QObject* target, unsigned message, std::uintptr_t wParam = 0,
                           std::uintptr_t lParam = 0) {
    QCoreApplication::postEvent(target, new AppMessageEvent(message, wParam, lParam));
}

} // namespace ui
