#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace addp {

// Product name and serial port count of each hardware type, for answers that
// leave them out. Both lookups take the first matching row.
class ADDPProductTable {
public:
    struct Row {
        std::uint8_t hardware_type;
        std::string_view product_name;
        std::uint8_t port_count;
    };

    static std::span<const Row> rows();
    static std::optional<Row> byHardwareType(std::uint8_t hardwareType);
    // Exact, case-sensitive comparison of the whole name.
    static std::optional<Row> byName(std::string_view productName);
};

} // namespace addp
