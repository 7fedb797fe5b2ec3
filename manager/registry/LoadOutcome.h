#pragma once

#include <string>
#include <sys/types.h>

namespace kavrel {

// What the last load found in the list file, for the messages of the console
// and of kavrelctl. A list read in part is one that a save would not write
// back as the file holds it: its content counted below would be lost.
struct LoadOutcome {
    enum class State {
        NotLoaded,
        Missing,    // no file: an empty list
        Whole,      // a save writes back the same content
        Partial,    // read, but a save would drop what is counted below
        Unreadable, // not read at all: see `reason`
    };
    enum class Reason { None, NotRegularFile, Permission, Io };

    State state = State::NotLoaded;
    Reason reason = Reason::None;
    int error = 0;          // errno behind Permission and Io
    mode_t fileType = 0;    // S_IFMT bits of what NotRegularFile found
    bool pastBound = false; // bytes past the most the reader takes
    unsigned recordsBeyondCapacity = 0;
    unsigned recordsSkipped = 0;    // fewer than fourteen lines
    unsigned linesCut = 0;          // longer than a field holds
    unsigned linesBeyondRecord = 0; // after a record's fourteenth line
    unsigned strayEmptyLines = 0;   // empty lines in no record
    bool unfinishedRecord = false;  // text after the last complete record
    // Whether a save may replace the file (a regular file the user may write,
    // or none yet), and where the first such save will keep the original:
    // set only when the original holds content the list in memory lacks.
    bool replaceable = false;
    std::string backupPath;
};

} // namespace kavrel
