/*
 * Maps each ModuleField to its text member through one switch, which the labelled getters,
 * setField and equality all go through. decimalValue parses numeric texts as atoi does, without
 * overflowing.
 */
#include "manager/model/ModuleRecord.h"

#include <climits>
#include <stdexcept>
#include <utility>

namespace kavrel {

// Calls the const overload and casts the const away, so the field-to-member switch exists once.
std::string& ModuleRecord::slot(ModuleField field) {
    return const_cast<std::string&>(std::as_const(*this).slot(field));
}

const std::string& ModuleRecord::slot(ModuleField field) const {
    switch (field) {
    case ModuleField::Name:
        return name;
    case ModuleField::IpAddress:
        return ipAddress;
    case ModuleField::TcpPort:
        return tcpPort;
    case ModuleField::InputName1:
        return inputName1;
    case ModuleField::InputName2:
        return inputName2;
    case ModuleField::InputName3:
        return inputName3;
    case ModuleField::InputName4:
        return inputName4;
    case ModuleField::InputName5:
        return inputName5;
    case ModuleField::OutputName1:
        return outputName1;
    case ModuleField::OutputName2:
        return outputName2;
    case ModuleField::OutputName3:
        return outputName3;
    case ModuleField::OutputName4:
        return outputName4;
    case ModuleField::OutputName5:
        return outputName5;
    case ModuleField::PollPeriod:
        return pollPeriod;
    }
    // Reached only for a value outside the enumerators, such as one cast from an out-of-range int.
    throw std::out_of_range("ModuleField");
}

std::string ModuleRecord::getInputName(int channel) const {
    // Channels are 1-based; 0 or 6 would otherwise index another field's slot.
    if (channel < 1 || channel > kChannelCount) {
        return {};
    }
    return slot(inputField(channel));
}

std::string ModuleRecord::getOutputName(int channel) const {
    if (channel < 1 || channel > kChannelCount) {
        return {};
    }
    return slot(outputField(channel));
}

bool operator==(const ModuleRecord& a, const ModuleRecord& b) {
    // Walks every field in file order, so two records are equal only when all fourteen texts match
    // byte for byte.
    for (int i = 0; i < kModuleFieldCount; ++i) {
        const auto f = static_cast<ModuleField>(i);
        if (a.slot(f) != b.slot(f)) {
            return false;
        }
    }
    return true;
}

int decimalValue(std::string_view text) {
    std::size_t i = 0;
    // isspace in the "C" locale: blank, \t \n \v \f \r
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once the value passes INT_MAX it stops growing, so later digits cannot overflow the long
        // long; "99999999999" ends as INT_MAX.
        if (value <= INT_MAX) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        // "-2147483648" accumulates 2147483648, which is over INT_MAX but negates to exactly
        // INT_MIN and is returned unchanged.
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

} // namespace kavrel
