#pragma once

#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>

class QLineEdit;

namespace ui {

// A four-part IPv4 address field: four numbers 0..255 between dots.
class IpAddressEdit : public QFrame {
    Q_OBJECT

public:
    explicit IpAddressEdit(QWidget* parent);

    // The dotted text, blank parts read as 0; empty when all four are blank.
    QString text() const;
    // Fills the parts from dotted text; parts that are not numbers stay blank.
    void setText(const QString& dotted);
    void clear();
    bool isBlank() const;

    // The address with the first part in the first byte (network order).
    std::array<std::uint8_t, 4> address() const;
    void setAddress(const std::array<std::uint8_t, 4>& bytes);

    // The part editors, for tests that type as the operator would.
    QLineEdit* part(int index) const { return parts[static_cast<std::size_t>(index)]; }

protected:
    void changeEvent(QEvent* event) override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::array<QLineEdit*, 4> parts{};
};

} // namespace ui
