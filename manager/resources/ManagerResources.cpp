/*
 * Builds the four dialog templates of KavrelManager: the console, the module editor, the removal
 * dialog and the about box. Each is a function-local static, built on first call and returned by
 * reference, so every caller shares one object that lasts until the program ends. Control ids and
 * bitmaps come from ManagerResources.h. Texts are only marked with QT_TRANSLATE_NOOP under the
 * context "kavrel::res", the same string as kTextContext. Each template carries kTextContext, so
 * its texts can be translated where they are shown.
 */
#include "manager/resources/ManagerResources.h"

#include <QtGlobal>

#include "manager/model/ModuleRecord.h"

namespace kavrel::res {

using ui::ControlKind;
using ui::ControlSpec;
using ui::DialogTemplate;
using ui::kNoId;
namespace st = ui;

const DialogTemplate& consoleTemplate() {
    // Lays out one row per channel, 24 units apart starting at 17: input label, input lamp at 77,
    // output lamp at 211, output label. The strip along the bottom holds start/stop, the module
    // list and the add, remove and edit pictures. The five frames without ids at the end each sit
    // one unit around one of those, for example 2,151,22,17 around start/stop at 3,152,20,15.
    static const DialogTemplate t{
        IDD_CONSOLE,
        QT_TRANSLATE_NOOP("kavrel::res", "Kavrel Manager"),
        315,
        170,
        {
            {IDC_BACKGROUND, ControlKind::Picture, "", 103, 3, 108, 145, st::CenterImage,
             IDB_BACKGROUND},
            {IDC_INPUT_LABEL[0], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "INPUT 1"), 1,
             17, 69, 9, st::AlignRight},
            {IDC_INPUT_LABEL[1], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "INPUT 2"), 1,
             41, 69, 9, st::AlignRight},
            {IDC_INPUT_LABEL[2], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "INPUT 3"), 1,
             65, 69, 9, st::AlignRight},
            {IDC_INPUT_LABEL[3], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "INPUT 4"), 1,
             89, 69, 9, st::AlignRight},
            {IDC_INPUT_LABEL[4], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "INPUT 5"), 1,
             113, 69, 9, st::AlignRight},
            {IDC_INPUT_LAMP[0], ControlKind::Picture, "", 77, 13, 21, 20, st::Notify, IDB_LAMP_OFF},
            {IDC_INPUT_LAMP[1], ControlKind::Picture, "", 77, 37, 21, 20, st::Notify, IDB_LAMP_OFF},
            {IDC_INPUT_LAMP[2], ControlKind::Picture, "", 77, 61, 21, 20, st::Notify, IDB_LAMP_OFF},
            {IDC_INPUT_LAMP[3], ControlKind::Picture, "", 77, 85, 21, 20, st::Notify, IDB_LAMP_OFF},
            {IDC_INPUT_LAMP[4], ControlKind::Picture, "", 77, 109, 21, 20, st::Notify,
             IDB_LAMP_OFF},
            {IDC_OUTPUT_LAMP[0], ControlKind::Picture, "", 211, 13, 21, 20, st::Notify,
             IDB_SWITCH_OFF},
            {IDC_OUTPUT_LAMP[1], ControlKind::Picture, "", 211, 37, 21, 20, st::Notify,
             IDB_SWITCH_OFF},
            {IDC_OUTPUT_LAMP[2], ControlKind::Picture, "", 211, 61, 21, 20, st::Notify,
             IDB_SWITCH_OFF},
            {IDC_OUTPUT_LAMP[3], ControlKind::Picture, "", 211, 85, 21, 20, st::Notify,
             IDB_SWITCH_OFF},
            {IDC_OUTPUT_LAMP[4], ControlKind::Picture, "", 211, 109, 21, 20, st::Notify,
             IDB_SWITCH_OFF},
            {IDC_OUTPUT_LABEL[0], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "OUTPUT 1"),
             239, 17, 77, 9},
            {IDC_OUTPUT_LABEL[1], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "OUTPUT 2"),
             239, 41, 77, 9},
            {IDC_OUTPUT_LABEL[2], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "OUTPUT 3"),
             239, 65, 77, 9},
            {IDC_OUTPUT_LABEL[3], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "OUTPUT 4"),
             239, 90, 77, 9},
            {IDC_OUTPUT_LABEL[4], ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "OUTPUT 5"),
             239, 113, 77, 9},
            {IDC_START_STOP, ControlKind::Picture, "", 3, 152, 20, 15, st::CenterImage | st::Notify,
             IDB_PAUSE},
            {IDC_MODULE_LIST, ControlKind::DropList, "", 27, 154, 135, 68, st::VScroll},
            {IDC_ADD_MODULE, ControlKind::Picture, "", 165, 152, 49, 15,
             st::CenterImage | st::Notify, IDB_ADD_MODULE},
            {IDC_REMOVE_MODULE, ControlKind::Picture, "", 215, 152, 49, 15,
             st::CenterImage | st::Notify, IDB_REMOVE_MODULE},
            {IDC_EDIT_MODULE, ControlKind::Picture, "", 265, 152, 49, 15,
             st::CenterImage | st::Notify, IDB_EDIT_MODULE},
            {IDC_ABOUT, ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "About"), 1, 1, 47, 8,
             st::Notify},
            {kNoId, ControlKind::Frame, "", 2, 151, 22, 17},
            {kNoId, ControlKind::Frame, "", 24, 151, 140, 17},
            {kNoId, ControlKind::Frame, "", 164, 151, 50, 17},
            {kNoId, ControlKind::Frame, "", 214, 151, 50, 17},
            {kNoId, ControlKind::Frame, "", 264, 151, 50, 17},
        },
        kTextContext,
    };
    return t;
}

const DialogTemplate& moduleEditorTemplate() {
    // Name, inputs and outputs are edit fields capped at kModuleNameLimit or kModuleLabelLimit.
    // The port field takes digits only, up to kModulePortLimit, and the request period is a drop
    // list. The captions with literal ids 1041 to 1048 have no names in the header. Those ids only
    // need to differ from the other ids of this dialog, which they do.
    static const DialogTemplate t{
        IDD_MODULE_EDITOR,
        QT_TRANSLATE_NOOP("kavrel::res", "New Kavrel"),
        365,
        191,
        {
            {1041, ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "Nome Ingressi"), 7, 33, 69,
             10},
            {IDC_EDIT_INPUT[0], ControlKind::Edit, "", 7, 43, 171, 12, 0, 0, kModuleLabelLimit},
            {IDC_EDIT_INPUT[1], ControlKind::Edit, "", 7, 58, 171, 12, 0, 0, kModuleLabelLimit},
            {IDC_EDIT_INPUT[2], ControlKind::Edit, "", 7, 72, 171, 12, 0, 0, kModuleLabelLimit},
            {IDC_EDIT_INPUT[3], ControlKind::Edit, "", 7, 87, 171, 12, 0, 0, kModuleLabelLimit},
            {IDC_EDIT_INPUT[4], ControlKind::Edit, "", 7, 101, 171, 12, 0, 0, kModuleLabelLimit},
            {kNoId, ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "Nome Kavrel"), 7, 7, 69,
             8},
            {IDC_EDIT_NAME, ControlKind::Edit, "", 7, 16, 171, 12, 0, 0, kModuleNameLimit},
            {1042, ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "Nome Uscite"), 187, 32, 69,
             10},
            {IDC_EDIT_OUTPUT[0], ControlKind::Edit, "", 187, 43, 171, 12, 0, 0, kModuleLabelLimit},
            {IDC_EDIT_OUTPUT[1], ControlKind::Edit, "", 187, 57, 171, 12, 0, 0, kModuleLabelLimit},
            {IDC_EDIT_OUTPUT[2], ControlKind::Edit, "", 187, 72, 171, 12, 0, 0, kModuleLabelLimit},
            {IDC_EDIT_OUTPUT[3], ControlKind::Edit, "", 187, 86, 171, 12, 0, 0, kModuleLabelLimit},
            {IDC_EDIT_OUTPUT[4], ControlKind::Edit, "", 187, 101, 171, 12, 0, 0, kModuleLabelLimit},
            {1043, ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "Parametri di Rete"), 7, 122,
             69, 10},
            {IDC_EDIT_ADDRESS, ControlKind::IpAddress, "", 7, 144, 124, 12},
            {1045, ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "Indirizzo IP"), 7, 134, 69,
             10},
            {1046, ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "Porta TCP"), 139, 134, 69,
             10},
            {IDC_EDIT_PORT, ControlKind::Edit, "", 139, 144, 105, 12, st::DigitsOnly, 0,
             kModulePortLimit},
            {IDC_EDIT_PERIOD, ControlKind::DropList, "", 253, 144, 105, 66},
            {1048, ControlKind::Text,
             QT_TRANSLATE_NOOP("kavrel::res", "Frequenza Richieste (MSec)"), 253, 134, 105, 10},
            {IDC_EDIT_CONFIRM, ControlKind::Picture, "", 113, 163, 66, 21, st::Notify, IDB_CONFIRM},
            {IDC_EDIT_CANCEL, ControlKind::Picture, "", 187, 163, 66, 21, st::Notify, IDB_CANCEL},
        },
        kTextContext,
    };
    return t;
}

const DialogTemplate& moduleRemovalTemplate() {
    // A drop list flagged st::Sorted sits above the confirm and cancel pictures, which use the
    // same bitmaps as the editor's.
    static const DialogTemplate t{
        IDD_MODULE_REMOVAL,
        QT_TRANSLATE_NOOP("kavrel::res", "Delete Kavrel"),
        191,
        49,
        {
            {IDC_REMOVE_LIST, ControlKind::DropList, "", 7, 7, 177, 41, st::Sorted},
            {IDC_REMOVE_CONFIRM, ControlKind::Picture, "", 26, 21, 66, 21, st::Notify, IDB_CONFIRM},
            {IDC_REMOVE_CANCEL, ControlKind::Picture, "", 99, 21, 66, 21, st::Notify, IDB_CANCEL},
        },
        kTextContext,
    };
    return t;
}

const DialogTemplate& aboutTemplate() {
    // Has an empty title; an IDB_ABOUT picture covers nearly the whole box, and a frame the box's
    // full 162 by 76 ends the list. The rights text is the only text in this file not marked for
    // translation, so it is shown as written.
    static const DialogTemplate t{
        IDD_ABOUT,
        "",
        162,
        76,
        {
            {kNoId, ControlKind::Picture, "", 0, 0, 158, 76, 0, IDB_ABOUT},
            {IDC_ABOUT_TITLE, ControlKind::Text,
             QT_TRANSLATE_NOOP("kavrel::res", "Kavrel Manager."), 98, 10, 61, 13},
            {IDC_ABOUT_VERSION, ControlKind::Text, QT_TRANSLATE_NOOP("kavrel::res", "Ver. 1.0"), 98,
             22, 61, 9},
            {IDC_ABOUT_RIGHTS, ControlKind::Text, "\xC2\xA9 2026 Kavrel", 98, 34, 61, 9},
            {kNoId, ControlKind::Frame, "", 0, 0, 162, 76},
        },
        kTextContext,
    };
    return t;
}

} // namespace kavrel::res
