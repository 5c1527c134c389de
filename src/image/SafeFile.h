// Writing a whole file so that a failure never destroys what was there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writes the bytes to the path. A regular file (or a new one) is written to a temporary file in
// the same folder, flushed, and renamed over the target only when every byte is on disk; an
// existing file keeps its permissions and a symbolic link stays a link to the new file. A
// device or a pipe is written in place (renaming over it would replace the node). Returns
// false on any failure, after the trace "can't open KIND PATH!" or "can't write KIND PATH!",
// KIND naming the file for developers ("imagefile", say); the old file is then untouched.
bool WriteFileSafely(const std::string& strPath, const void* pBytes, size_t nSize,
                     const char* pszKind);

// One file of a set that is written as a whole.
struct FileToWrite {
    std::string strPath;
    std::vector<unsigned char> bytes;
    const char* pszKind; // as for WriteFileSafely
};

// Writes a set of files (the colour, depth and camera file of an RGB-D view, say) so that either
// all of them are replaced or none: every regular target (or new one) is first written to a
// temporary file beside it, and only when all of them are on disk (and any device or pipe
// target written in place) are they renamed over their targets. A folder in the way of any
// target fails the set before anything is written. On failure *pstrFailedPath (if given) names
// the file that could not be written, the temporaries are removed and the targets untouched
// (short of a rename that fails after others succeeded, which an ordinary folder never sees).
bool WriteFileSetSafely(const std::vector<FileToWrite>& files, std::string* pstrFailedPath);
