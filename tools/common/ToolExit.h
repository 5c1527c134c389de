// The exit codes every command-line tool shares; --help lists them.
#pragma once

enum class EExit : int {
    Ok = 0,           // done
    BadArguments = 1, // the command line is wrong (or names an output that cannot be made)
    BadInput = 2,     // a source that cannot be read or is not complete
    CannotWrite = 3,  // an output that cannot be written
    TooCostly = 4,    // the move is refused by the warp's cost budget: nothing is written
};

inline int ExitCode(EExit exit) {
    return static_cast<int>(exit);
}
