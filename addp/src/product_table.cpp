/*
 * Holds a fixed table of 18 rows mapping a hardware type to a product name and a serial port
 * count. The two static lookups each scan it in order.
 */
#include "addp/src/product_table.h"

#include <array>

namespace addp {

namespace {

// Types 8 and 12 share a name, as do 9 and 13, so byName returns the lower type. The last two rows
// both have type 0, so byHardwareType(0) yields the first, and the other is reachable only by
// name.
constexpr std::array<ADDPProductTable::Row, 18> kRows{{
    {1, "Linea 8", 8},
    {2, "Linea 16", 16},
    {3, "Linea 32", 32},
    {4, "Linea 16 Rack", 16},
    {5, "Linea Classica", 16},
    {6, "Linea Classica Rack", 16},
    {7, "Ostrim Uno Net", 1},
    {8, "Linea 2", 2},
    {9, "Linea 4", 4},
    {10, "Ostrim Uno IA Net", 1},
    {11, "Ostrim Uno Term", 1},
    {12, "Linea 2", 2},
    {13, "Linea 4", 4},
    {14, "Ostrim Uno SP", 1},
    {15, "Ostrim Uno IA", 1},
    {16, "Ostrim Uno EM", 1},
    {0, "Linea 2 Multi", 2},
    {0, "Linea 4 Multi", 4},
}};

} // namespace

std::span<const ADDPProductTable::Row> ADDPProductTable::rows() {
    return kRows;
}

std::optional<ADDPProductTable::Row> ADDPProductTable::byHardwareType(std::uint8_t hardwareType) {
    for (const Row& row : kRows) {
        if (row.hardware_type == hardwareType) {
            return row;
        }
    }
    // A type in no row, such as 17, gives nullopt.
    return std::nullopt;
}

std::optional<ADDPProductTable::Row> ADDPProductTable::byName(std::string_view productName) {
    for (const Row& row : kRows) {
        if (row.product_name == productName) {
            return row;
        }
    }
    return std::nullopt;
}

} // namespace addp
