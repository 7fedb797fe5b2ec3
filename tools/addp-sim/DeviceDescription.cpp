/*
 * Turns command-line text into device settings. parseDeviceDescription splits a comma-separated
 * list of key=value items and passes MAC, address and number values to the helpers here, and
 * silence and misbehaviour names to the simulator's parsers. It fills a DeviceConfig whose unset
 * fields keep their defaults. generatedDevice instead derives a whole device from a single number.
 */
#include "tools/addp-sim/DeviceDescription.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace addp::sim {

namespace {

// Empty pieces are kept and at least one piece comes back: "a,,b" gives "a", "", "b", and "" gives
// one empty piece. On the last piece end is npos, and substr clamps the too-long count to the end
// of the text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Decimal only: a sign, spaces, trailing characters, empty text and values above max all fail.
// Parsing into unsigned long lets max be checked before the value is narrowed to T.
template <typename T> std::optional<T> parseNumber(std::string_view text, T max) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

} // namespace

std::optional<Mac> parseMac(std::string_view text) {
    // One dash anywhere selects dashes for all groups, so mixed separators fail on the count of
    // six.
    const char separator = text.find('-') != std::string_view::npos ? '-' : ':';
    const auto parts = split(text, separator);
    if (parts.size() != 6) {
        return std::nullopt;
    }
    Mac mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), value, 16);
        // Each group is one or two hex digits of either case, e.g. "0A" or "a"; "100" and "" fail.
        if (parts[i].empty() || parts[i].size() > 2 || error != std::errc() ||
            end != parts[i].data() + parts[i].size()) {
            return std::nullopt;
        }
        mac[i] = static_cast<std::uint8_t>(value);
    }
    return mac;
}

std::optional<std::uint32_t> parseIPv4(std::string_view text) {
    // inet_pton needs a zero-terminated string, hence the copy; it returns 1 only for a dotted
    // quad such as 192.0.2.7.
    const std::string copy(text);
    in_addr address{};
    if (inet_pton(AF_INET, copy.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return address.s_addr;
}

std::optional<DeviceConfig> parseDeviceDescription(std::string_view description,
                                                   std::string* error) {
    DeviceConfig device;
    bool haveMac = false;
    auto fail = [&](std::string why) -> std::optional<DeviceConfig> {
        if (error != nullptr) {
            *error = "device description: " + why;
        }
        return std::nullopt;
    };
    // Items apply in order, so a repeated key keeps its last value. Values cannot hold commas,
    // since the split comes first.
    for (std::string_view item : split(description, ',')) {
        // Only the first '=' splits, so a value such as a password may itself contain '='.
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            return fail("'" + std::string(item) + "' is not key=value");
        }
        const std::string_view key = item.substr(0, equals);
        const std::string_view value = item.substr(equals + 1);
        const std::string bad = "bad value for " + std::string(key);
        if (key == "mac") {
            auto mac = parseMac(value);
            if (!mac) {
                return fail(bad);
            }
            device.mac = *mac;
            haveMac = true;
        } else if (key == "ip" || key == "mask" || key == "gw") {
            auto address = parseIPv4(value);
            if (!address) {
                return fail(bad);
            }
            (key == "ip" ? device.ip : key == "mask" ? device.mask : device.gateway) = *address;
        } else if (key == "dhcp") {
            if (value != "on" && value != "off") {
                return fail(bad);
            }
            device.dhcp = value == "on";
        } else if (key == "name") {
            device.name = value;
        } else if (key == "hw") {
            auto type = parseNumber<std::uint8_t>(value, 255);
            if (!type) {
                return fail(bad);
            }
            device.hardwareType = *type;
        } else if (key == "product") {
            device.productName = std::string(value);
        } else if (key == "ports") {
            auto ports = parseNumber<std::uint8_t>(value, 255);
            if (!ports) {
                return fail(bad);
            }
            device.portCount = *ports;
        } else if (key == "password") {
            device.password = value;
        } else if (key == "silence") {
            device.restartSilence = parseSilence(value);
            if (!device.restartSilence) {
                *error = "bad silence '" + std::string(value) + "': MS, LEAST-MOST or never";
                return std::nullopt;
            }
        } else if (key == "delay") {
            // Up to 600000 ms, i.e. ten minutes.
            auto delay = parseNumber<unsigned>(value, 600000);
            if (!delay) {
                return fail(bad);
            }
            device.answerDelay = std::chrono::milliseconds(*delay);
        } else if (key == "misbehave") {
            auto misbehaviour = misbehaviourFromName(value);
            if (!misbehaviour) {
                return fail(bad);
            }
            device.misbehaviour = *misbehaviour;
        } else if (key == "refuse" || key == "refuse-reboot") {
            const auto parts = split(value, ':');
            if (parts.size() < 3) {
                return fail(bad);
            }
            auto flag = parseNumber<std::uint8_t>(parts[0], 255);
            auto code = parseNumber<std::uint8_t>(parts[1], 255);
            if (!flag || !code) {
                return fail(bad);
            }
            // The message is cut from the original value, so it keeps further colons: "1:7:no:
            // locked" gives textStart 1 + 1 + 2 = 4 and the message "no: locked".
            const std::size_t textStart = parts[0].size() + parts[1].size() + 2;
            (key == "refuse" ? device.refuseCommands : device.refuseReboot) =
                Refusal{*flag, *code, std::string(value.substr(textStart))};
        } else {
            return fail("unknown key '" + std::string(key) + "'");
        }
    }
    // The MAC is the only required key; an empty description has already failed as an item without
    // '='.
    if (!haveMac) {
        return fail("mac= is required");
    }
    return device;
}

DeviceConfig generatedDevice(std::uint16_t n) {
    const auto high = static_cast<std::uint8_t>(n >> 8);
    const auto low = static_cast<std::uint8_t>(n);
    DeviceConfig device;
    // First byte 0x02 marks a locally administered unicast address; the last two bytes are n, e.g.
    // n = 300 gives 02:00:00:00:01:2C.
    device.mac = {0x02, 0x00, 0x00, 0x00, high, low};
    // Simulated devices report only addresses set aside for documentation.
    static constexpr std::uint8_t kNetworks[3][3] = {{192, 0, 2}, {198, 51, 100}, {203, 0, 113}};
    constexpr int kHosts = 253; // .2 to .254; .1 is the gateway
    // Each run of 253 devices moves to the next network: n = 300 picks network 300 / 253 = 1, i.e.
    // 198.51.100, and host 2 + 300 % 253 = 49, giving 198.51.100.49.
    const std::uint8_t* network = kNetworks[(n / kHosts) % 3];
    const auto host = static_cast<std::uint8_t>(2 + n % kHosts);
    const std::uint8_t ip[4] = {network[0], network[1], network[2], host};
    // Copying the bytes in wire order leaves the value in network order, as parseIPv4 returns it.
    std::memcpy(&device.ip, ip, sizeof ip);
    const std::uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(&device.mask, mask, sizeof mask);
    const std::uint8_t gateway[4] = {network[0], network[1], network[2], 1};
    std::memcpy(&device.gateway, gateway, sizeof gateway);
    device.name = "Device " + std::to_string(n);
    device.hardwareType = 14;
    return device;
}

} // namespace addp::sim
