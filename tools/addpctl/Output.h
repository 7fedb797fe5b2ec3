#pragma once

#include "addp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace addpctl {

// How addpctl shows device records: a table or JSON for discover, a block of
// lines or one JSON object for info. Device texts are outside input, so
// control characters never reach the terminal and JSON strings are escaped.

std::string macText(const std::uint8_t* mac);
std::string printable(const char* text);
// A device's text (Latin-1 bytes) as UTF-8, for JSON.
std::string deviceTextUtf8(const char* text);

void printTable(const std::vector<ADDPDeviceRecord>& records);
void printJsonList(const std::vector<ADDPDeviceRecord>& records);
void printRecord(const ADDPDeviceRecord& record);
void printRecordJson(const ADDPDeviceRecord& record);

} // namespace addpctl
