/*
 * Numbers the dialogs, bitmaps and controls of KavrelManager and declares the functions that
 * return the templates built from them. Control ids only need to be distinct within one dialog.
 * The same number can name different controls in different dialogs: 1056 is the console's remove
 * picture, the editor's confirm and the removal dialog's confirm. Per-channel ids are arrays
 * indexed by channel, checked against kChannelCount.
 */
#pragma once

#include <iterator>

#include "manager/model/Channels.h"
#include "ui/DialogTemplate.h"

namespace kavrel::res {

// The translation context of the texts in these templates (marked for
// translation where they are written, translated where they are shown).
inline constexpr const char* kTextContext = "kavrel::res";

// Dialog templates of KavrelManager.
inline constexpr int IDD_CONSOLE = 101;
inline constexpr int IDD_MODULE_EDITOR = 102;
inline constexpr int IDD_MODULE_REMOVAL = 103;
inline constexpr int IDD_ABOUT = 104;

// Bitmaps.
inline constexpr int IDB_ADD_MODULE = 117;
inline constexpr int IDB_REMOVE_MODULE = 118;
inline constexpr int IDB_EDIT_MODULE = 119;
inline constexpr int IDB_CONFIRM = 121;
inline constexpr int IDB_CANCEL = 122;
inline constexpr int IDB_ABOUT = 135;
inline constexpr int IDB_PLAY = 138;
// In the console templates, the start/stop picture begins as IDB_PAUSE and the lamps as
// IDB_LAMP_OFF and IDB_SWITCH_OFF.
inline constexpr int IDB_PAUSE = 139;
inline constexpr int IDB_SWITCH_ON = 140;
inline constexpr int IDB_SWITCH_OFF = 141;
inline constexpr int IDB_LAMP_OFF = 142;
inline constexpr int IDB_LAMP_ON = 143;
inline constexpr int IDB_BACKGROUND = 144;
inline constexpr int IDB_SWITCH_GREY = 145;
inline constexpr int IDB_LAMP_GREY = 146;

// Console (dialog 101).
inline constexpr int IDC_BACKGROUND = 1001;
// One label and one lamp per channel, channel 1 first.
inline constexpr int IDC_INPUT_LABEL[] = {1019, 1020, 1021, 1022, 1023};
inline constexpr int IDC_INPUT_LAMP[] = {1037, 1038, 1039, 1040, 1041};
// The ids do not run in step across the arrays, and this one jumps from 1029 to 1033, so an id
// must be looked up by channel index and never computed from the first one.
inline constexpr int IDC_OUTPUT_LAMP[] = {1029, 1033, 1034, 1035, 1036};
inline constexpr int IDC_OUTPUT_LABEL[] = {1014, 1015, 1016, 1017, 1018};
inline constexpr int IDC_START_STOP = 1062;
inline constexpr int IDC_MODULE_LIST = 1024;
inline constexpr int IDC_ADD_MODULE = 1055;
inline constexpr int IDC_REMOVE_MODULE = 1056;
inline constexpr int IDC_EDIT_MODULE = 1057;
inline constexpr int IDC_ABOUT = 1058;

// About box (dialog 104).
inline constexpr int IDC_ABOUT_TITLE = 1059;
inline constexpr int IDC_ABOUT_VERSION = 1060;
inline constexpr int IDC_ABOUT_RIGHTS = 1061;

// Module editor (dialog 102).
inline constexpr int IDC_EDIT_INPUT[] = {1030, 1031, 1032, 1033, 1034};
inline constexpr int IDC_EDIT_NAME = 1035;
inline constexpr int IDC_EDIT_OUTPUT[] = {1036, 1037, 1038, 1039, 1040};
inline constexpr int IDC_EDIT_ADDRESS = 1044;
inline constexpr int IDC_EDIT_PORT = 1047;
inline constexpr int IDC_EDIT_PERIOD = 1053;
inline constexpr int IDC_EDIT_CONFIRM = 1056;
inline constexpr int IDC_EDIT_CANCEL = 1057;

// Module removal (dialog 103).
inline constexpr int IDC_REMOVE_LIST = 1050;
inline constexpr int IDC_REMOVE_CONFIRM = 1056;
inline constexpr int IDC_REMOVE_CANCEL = 1057;

// Changing kChannelCount stops the build until every per-channel array has exactly one id per
// channel.
static_assert(std::size(IDC_INPUT_LABEL) == kChannelCount &&
                  std::size(IDC_INPUT_LAMP) == kChannelCount &&
                  std::size(IDC_OUTPUT_LAMP) == kChannelCount &&
                  std::size(IDC_OUTPUT_LABEL) == kChannelCount &&
                  std::size(IDC_EDIT_INPUT) == kChannelCount &&
                  std::size(IDC_EDIT_OUTPUT) == kChannelCount,
              "a control for every channel");

// Each returns a reference to a template built once and kept for the program's life.
const ui::DialogTemplate& consoleTemplate();
const ui::DialogTemplate& moduleEditorTemplate();
const ui::DialogTemplate& moduleRemovalTemplate();
const ui::DialogTemplate& aboutTemplate();

} // namespace kavrel::res
