/*
 * Declares the numeric ids of the wizard's string table and the function that turns an id into its
 * translated text.
 */
#pragma once

#include <QString>

namespace ostrim::res {

// The string table's ids.
inline constexpr int IDS_WELCOME_TITLE = 3;
// Each value is a key in loadString's table and must be unique. Gaps in the numbering, such as 5
// to 10, have no entry and give an empty QString.
inline constexpr int IDS_WELCOME_SUBTITLE = 4;
inline constexpr int IDS_DISCOVERY_TITLE = 11;
inline constexpr int IDS_DISCOVERY_SUBTITLE = 12;
inline constexpr int IDS_SEARCHING = 14;
inline constexpr int IDS_COLUMN_ADDRESS = 15;
inline constexpr int IDS_COLUMN_MAC = 16;
inline constexpr int IDS_COLUMN_NAME = 17;
inline constexpr int IDS_COLUMN_PRODUCT = 18;
inline constexpr int IDS_NO_DEVICE_FOUND = 19;
inline constexpr int IDS_NETWORK_TITLE = 20;
inline constexpr int IDS_NETWORK_SUBTITLE = 21;
// Maps to a single space that is not marked for translation.
inline constexpr int IDS_BLANK = 22;
inline constexpr int IDS_SUMMARY_TITLE = 37;
inline constexpr int IDS_SUMMARY_SUBTITLE = 38;
// Its text holds five %s placeholders.
inline constexpr int IDS_SUMMARY_TEXT = 40;
inline constexpr int IDS_ADDRESS_BY_DHCP = 41;
inline constexpr int IDS_SAVE_TITLE = 42;
inline constexpr int IDS_SAVE_SUBTITLE = 43;
inline constexpr int IDS_RECONFIGURE = 44;
// Its text holds a %d placeholder followed by a %s placeholder.
inline constexpr int IDS_SEND_FAILED = 48;
inline constexpr int IDS_SAVE_PROBLEM = 50;
inline constexpr int IDS_SAVING_NETWORK = 51;
inline constexpr int IDS_FINISH_TITLE = 52;
inline constexpr int IDS_FINISH_SUBTITLE = 53;
inline constexpr int IDS_RESTARTING = 55;
inline constexpr int IDS_NO_NETWORK_CARD = 56;

// The wizard's string table: the text of entry `id`, empty when there is none.
QString loadString(int id);

} // namespace ostrim::res
