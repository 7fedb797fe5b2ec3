#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Types a script of keys as an operator would: each key goes to the widget
// that has the focus at that moment. Plain characters are typed as they
// stand; names in angle brackets are keys: <Tab> <ShiftTab> <Backspace>
// <Delete> <Left> <Right> <Up> <Down> <Home> <End> <Enter> <Escape> <Space>
// <Paste> (Ctrl+V) <SelectAll> (Ctrl+A).
namespace keyscript {

struct Named {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

inline const Named* find(const QString& name) {
    static const Named keys[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier},
        {"ShiftTab", Qt::Key_Tab, Qt::ShiftModifier},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
        {"Delete", Qt::Key_Delete, Qt::NoModifier},
        {"Left", Qt::Key_Left, Qt::NoModifier},
        {"Right", Qt::Key_Right, Qt::NoModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},
        {"Down", Qt::Key_Down, Qt::NoModifier},
        {"Home", Qt::Key_Home, Qt::NoModifier},
        {"End", Qt::Key_End, Qt::NoModifier},
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"Escape", Qt::Key_Escape, Qt::NoModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
        {"Paste", Qt::Key_V, Qt::ControlModifier},
        {"SelectAll", Qt::Key_A, Qt::ControlModifier},
    };
    for (const Named& k : keys) {
        if (name == QLatin1String(k.name)) {
            return &k;
        }
    }
    return nullptr;
}

// False (with `problem` set) when the script names an unknown key or no
// widget has the focus when a key is due.
inline bool type(const QString& script, QString* problem = nullptr) {
    for (qsizetype i = 0; i < script.size(); ++i) {
        QWidget* target = QApplication::focusWidget();
        if (!target) {
            if (problem) {
                *problem = QStringLiteral("no focus at key %1 of '%2'").arg(i).arg(script);
            }
            return false;
        }
        if (script[i] == QLatin1Char('<')) {
            const qsizetype end = script.indexOf(QLatin1Char('>'), i);
            const Named* key = end > i ? find(script.mid(i + 1, end - i - 1)) : nullptr;
            if (!key) {
                if (problem) {
                    *problem = QStringLiteral("unknown key at %1 of '%2'").arg(i).arg(script);
                }
                return false;
            }
            QTest::keyClick(target, key->key, key->modifiers);
            i = end;
        } else {
            QTest::keyClick(target, script[i].toLatin1());
        }
    }
    return true;
}

} // namespace keyscript
