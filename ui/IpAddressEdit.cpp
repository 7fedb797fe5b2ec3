#include "IpAddressEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace ui {

namespace {

// 0..255 as typed; a value above 255 is clamped when the part is left.
class PartValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) {
            return Acceptable;
        }
        if (input.size() > 3) {
            return Invalid;
        }
        for (const QChar c : input) {
            if (!c.isDigit()) {
                return Invalid;
            }
        }
        return Acceptable;
    }
    void fixup(QString&) const override {}
};

void clampPart(QLineEdit* part) {
    if (!part->text().isEmpty() && part->text().toInt() > 255) {
        part->setText(QStringLiteral("255"));
    }
}

} // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto* part = new QLineEdit(this);
        part->setFrame(false);
        part->setAlignment(Qt::AlignCenter);
        part->setMaxLength(3);
        part->setValidator(new PartValidator(part));
        part->installEventFilter(this);
        connect(part, &QLineEdit::editingFinished, this, [part] { clampPart(part); });
        connect(part, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            // A third digit moves on to the next part, as such fields do.
            if (t.size() == 3 && i + 1 < parts.size()) {
                clampPart(parts[i]);
                parts[i + 1]->setFocus();
                parts[i + 1]->selectAll();
            }
        });
        parts[i] = part;
        layout->addWidget(part, 1);
        if (i + 1 < parts.size()) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
    }
    setFocusProxy(parts[0]);
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (watched == parts[i] &&
                (key->text() == QLatin1String(".") || key->key() == Qt::Key_Space)) {
                clampPart(parts[i]);
                parts[i + 1]->setFocus();
                parts[i + 1]->selectAll();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void IpAddressEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        setBackgroundRole(isEnabled() ? QPalette::Base : QPalette::Window);
    }
    QFrame::changeEvent(event);
}

bool IpAddressEdit::isBlank() const {
    for (const QLineEdit* part : parts) {
        if (!part->text().isEmpty()) {
            return false;
        }
    }
    return true;
}

QString IpAddressEdit::text() const {
    if (isBlank()) {
        return {};
    }
    const auto bytes = address();
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

void IpAddressEdit::setText(const QString& dotted) {
    const QStringList fields = dotted.split(QLatin1Char('.'));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int value = i < static_cast<std::size_t>(fields.size())
                              ? fields[static_cast<qsizetype>(i)].trimmed().toInt(&ok)
                              : 0;
        parts[i]->setText(ok && value >= 0 ? QString::number(std::min(value, 255)) : QString());
    }
}

void IpAddressEdit::clear() {
    for (QLineEdit* part : parts) {
        part->clear();
    }
}

std::array<std::uint8_t, 4> IpAddressEdit::address() const {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::min(parts[i]->text().toInt(), 255));
    }
    return bytes;
}

void IpAddressEdit::setAddress(const std::array<std::uint8_t, 4>& bytes) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i]->setText(QString::number(bytes[i]));
    }
}

} // namespace ui
