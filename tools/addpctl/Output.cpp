/*
 * Formats device records for people and for JSON. Names and products pass through printable for
 * the terminal and through deviceTextUtf8 for JSON, while addresses use macText and addressText.
 * recordJson builds the single object that both the JSON list and the single-record output use.
 */
#include "tools/addpctl/Output.h"

#include "common/JsonObject.h"
#include "common/Windows1252.h"
#include "tools/addpctl/AddressRules.h"

#include <cstdio>
#include <iostream>

namespace addpctl {

namespace {

// A device counts as DHCP only when dhcp_enabled is exactly 1, and the numeric fields are widened
// to unsigned so they appear as numbers.
std::string recordJson(const ADDPDeviceRecord& r) {
    return common::JsonObject(common::JsonStyle::Spaced)
        .add("mac", macText(r.mac))
        .add("ip", addressText(r.ip_address))
        .add("mask", addressText(r.subnet_mask))
        .add("gateway", addressText(r.gateway))
        .add("dhcp", r.dhcp_enabled == 1)
        .add("name", deviceTextUtf8(r.device_name))
        .add("product", deviceTextUtf8(r.product_name))
        .add("hardware_type", unsigned{r.hardware_type})
        .add("port_count", unsigned{r.port_count})
        .add("interface", addressText(r.interface_address))
        .text();
}

} // namespace

std::string deviceTextUtf8(const char* text) {
    std::string out;
    // Each byte is mapped to UTF-8 by the Windows-1252 table. The text must end in a NUL byte.
    for (const char* p = text; *p != '\0'; ++p) {
        cp1252::appendUtf8(out, static_cast<unsigned char>(*p));
    }
    return out;
}

std::string macText(const std::uint8_t* mac) {
    // Eighteen bytes hold the 17 characters of "XX:XX:XX:XX:XX:XX" and the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string printable(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // C0 controls, DEL and the C1 range 0x80 to 0x9F become '?', and every other byte is
        // passed on unchanged. For example, "A\tB" prints as "A?B".
        out += (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? '?' : static_cast<char>(c);
    }
    return out;
}

void printTable(const std::vector<ADDPDeviceRecord>& records) {
    // The 15 and 17 widths fit the longest dotted address and a MAC. A name longer than 24 is not
    // cut and pushes the product column right.
    std::printf("%-15s  %-17s  %-4s  %-24s  %s\n", "IP address", "MAC address", "DHCP", "Name",
                "Product");
    for (const ADDPDeviceRecord& r : records) {
        std::printf("%-15s  %-17s  %-4s  %-24s  %s\n", addressText(r.ip_address).c_str(),
                    macText(r.mac).c_str(), r.dhcp_enabled == 1 ? "on" : "off",
                    printable(r.device_name).c_str(), printable(r.product_name).c_str());
    }
    std::fflush(stdout);
}

void printJsonList(const std::vector<ADDPDeviceRecord>& records) {
    std::cout << "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Every object starts on its own line, indented two spaces, with commas placed only
        // between objects.
        std::cout << (i == 0 ? "\n  " : ",\n  ") << recordJson(records[i]);
    }
    // An empty list prints as "[]".
    std::cout << (records.empty() ? "]\n" : "\n]\n") << std::flush;
}

void printRecord(const ADDPDeviceRecord& r) {
    std::printf("MAC address:   %s\n", macText(r.mac).c_str());
    std::printf("IP address:    %s\n", addressText(r.ip_address).c_str());
    std::printf("Subnet mask:   %s\n", addressText(r.subnet_mask).c_str());
    std::printf("Gateway:       %s\n", addressText(r.gateway).c_str());
    std::printf("DHCP:          %s\n", r.dhcp_enabled == 1 ? "on" : "off");
    std::printf("Name:          %s\n", printable(r.device_name).c_str());
    std::printf("Product:       %s\n", printable(r.product_name).c_str());
    std::printf("Hardware type: %u\n", unsigned{r.hardware_type});
    std::printf("Serial ports:  %u\n", unsigned{r.port_count});
    std::printf("Answered on:   %s\n", addressText(r.interface_address).c_str());
}

void printRecordJson(const ADDPDeviceRecord& record) {
    std::cout << recordJson(record) << "\n";
}

} // namespace addpctl
