#pragma once

#include "ui/DialogTemplate.h"

namespace ostrim::res {

// The translation context of the texts in these templates (marked for
// translation where they are written, translated where they are shown).
inline constexpr const char* kTextContext = "ostrim::res";

inline constexpr int IDD_WELCOME = 106;
inline constexpr int IDD_DISCOVERY = 107;
inline constexpr int IDD_NETWORK_SETTINGS = 108;
inline constexpr int IDD_SUMMARY = 110;
inline constexpr int IDD_SAVE_SETTINGS = 111;
inline constexpr int IDD_FINISH = 146;

inline constexpr int IDB_WATERMARK = 130;
inline constexpr int IDB_HEADER = 141;
inline constexpr int IDI_DEVICE = 137;

// Welcome (106) and finish (146).
inline constexpr int IDC_WELCOME_ICON = 1004;
inline constexpr int IDC_FINISH_ICON = 1052;
// Discovery (107).
inline constexpr int IDC_DEVICE_LIST = 1009;
inline constexpr int IDC_REFRESH = 1010;
inline constexpr int IDC_WEB = 1054;
// Network settings (108).
inline constexpr int IDC_DHCP = 1012;
inline constexpr int IDC_FIXED = 1013;
inline constexpr int IDC_IP_ADDRESS = 1017;
inline constexpr int IDC_SUBNET_MASK = 1018;
inline constexpr int IDC_GATEWAY = 1019;
// Summary (110).
inline constexpr int IDC_REPORT = 1038;
// Save settings (111).
inline constexpr int IDC_PROGRESS = 1042;
inline constexpr int IDC_DETAIL = 1050;
inline constexpr int IDC_STATUS = 1051;

const ui::DialogTemplate& welcomeTemplate();
const ui::DialogTemplate& discoveryTemplate();
const ui::DialogTemplate& networkSettingsTemplate();
const ui::DialogTemplate& summaryTemplate();
const ui::DialogTemplate& saveSettingsTemplate();
const ui::DialogTemplate& finishTemplate();

} // namespace ostrim::res
