#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kavrel {

// What the last load found in the list file, for the messages of the console,
// of kavrelctl and of the bridge. A list read in part is one that a save would
// not write back as the file holds it: its content counted below would be lost.
struct LoadOutcome {
    enum class State {
        NotLoaded,
        Missing,    // no file: an empty list
        Whole,      // a save writes back the same content
        Partial,    // read, but a save would drop what is counted below
        Unreadable, // not read at all: see `reason`
    };
    enum class Reason { None, NotRegularFile, Permission, Io };
    // What stands at the list's name when it is not a regular file.
    enum class FileKind { None, Fifo, Device, Folder, Socket, Other };

    State state = State::NotLoaded;
    Reason reason = Reason::None;
    int error = 0;                      // errno behind Permission and Io
    FileKind fileKind = FileKind::None; // what NotRegularFile found
    bool pastBound = false;             // bytes past the most the reader takes
    unsigned recordsBeyondCapacity = 0;
    unsigned recordsSkipped = 0;    // fewer than their fourteen lines
    unsigned linesCut = 0;          // longer than a field holds
    unsigned linesBeyondRecord = 0; // after a record's last field
    unsigned strayEmptyLines = 0;   // empty lines in no record
    bool unfinishedRecord = false;  // text after the last complete record
    // Whether a save may replace the file (a regular file the user may write,
    // or none yet), and where the first such save will keep the original:
    // set only when the original holds content the list in memory lacks.
    bool replaceable = false;
    std::string backupPath;
};

// One kind of content that a save of a list read in part would drop, with how
// much of it there is and the limit it went past: what each program words in
// its own language.
struct LeftOutItem {
    enum class Kind {
        ModulesBeyondLimit, // limit: the most modules a list holds
        IncompleteModules,  // fewer lines than a module has
        LongLines,          // limit: the bytes a line holds
        LinesBeyondModule,  // limit: the lines of one module
        StrayEmptyLines,
        UnfinishedText, // count 1
        BytesPastBound, // count 1; limit: the bytes the reader takes
    };
    Kind kind;
    unsigned count;
    std::size_t limit; // 0 where the kind states none
};

// What a save of the list as read would leave out, in the order above; empty
// unless the outcome is Partial.
std::vector<LeftOutItem> leftOutItems(const LoadOutcome& outcome);

// The same in English, for the tools and the bridge's log:
// "10 modules beyond the limit of 50; unfinished text at the end".
std::string describeLeftOut(const LoadOutcome& outcome);
// Why a list was not read, in English: "no such file", "not a regular file
// but a FIFO", or the system's text for the error.
std::string describeUnread(const LoadOutcome& outcome);

} // namespace kavrel
