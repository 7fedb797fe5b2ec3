#pragma once

#include <QString>
#include <vector>

namespace ui {

// Kinds of control a dialog template can hold.
enum class ControlKind {
    Text,      // static text
    Picture,   // static picture showing a bitmap resource
    Icon,      // static picture showing an icon
    Frame,     // black frame
    GroupBox,  // etched group frame
    Edit,      // single-line entry field (MultiLine: a text box)
    DropList,  // drop-down list the operator can only pick from
    IpAddress, // four-part IPv4 address field
    PushButton,
    RadioButton,
    ListView, // list in report view
    ProgressBar,
};

// Style bits; not every bit means something for every kind.
enum Style : unsigned {
    AlignLeft = 0,
    AlignRight = 1u << 0,
    AlignCenter = 1u << 1,
    Notify = 1u << 2,      // static control that reports clicks
    CenterImage = 1u << 3, // picture centred in the control, clipped to it
    DigitsOnly = 1u << 4,
    MultiLine = 1u << 5,
    ReadOnly = 1u << 6,
    VScroll = 1u << 7,
    Sorted = 1u << 8, // drop-down list sorted case-insensitively
    Disabled = 1u << 9,
    GroupStart = 1u << 10, // first radio button of a group
    Border = 1u << 11,
};

inline constexpr int kNoId = -1;

// One control of a dialog template: position and size in dialog units.
struct ControlSpec {
    int id = kNoId;
    ControlKind kind = ControlKind::Text;
    const char* text = ""; // UTF-8
    int x = 0, y = 0, w = 0, h = 0;
    unsigned style = 0;
    int bitmap = 0;    // bitmap or icon resource id
    int maxLength = 0; // edit fields: characters, 0 = no limit
};

// A dialog as data: caption, size in dialog units and controls in tab order.
// The caption and the texts are source texts, shown translated in `context`
// (no context: shown as written).
struct DialogTemplate {
    int id = 0;
    const char* caption = ""; // UTF-8
    int width = 0, height = 0;
    std::vector<ControlSpec> controls;
    const char* context = nullptr;
};

// A template's text as the operator reads it, in the language installed.
QString templateText(const DialogTemplate& dialogTemplate, const char* text);

} // namespace ui
