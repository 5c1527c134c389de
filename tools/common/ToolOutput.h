// Checks the tools make on their outputs before anything is written: a name the writers know, and
// no output that is one of the inputs or another output.
#pragma once

#include <string>
#include <vector>

// Whether -o NAME gets a colour picture: .bmp or .png (any case), or a name without an extension
// (a BMP, as it always was, so that /dev/null works). Any other extension is refused: a picture
// is never written in one format under the name of another. The one place the tools ask this.
bool IsWritableColourOutput(const std::string& strPath);

// A file as the same file through any path: the device and inode of what exists; for a name not
// there yet the real path of its folder and its own name. A character device (/dev/null) is never
// the same as anything: writing it twice destroys nothing.
struct FileIdentity {
    bool bExists = false, bDevice = false;
    unsigned long long nDevice = 0, nInode = 0;
    std::string strPath; // for a file that does not exist yet
    bool operator==(const FileIdentity& other) const;
};
FileIdentity IdentifyFile(const std::string& strPath);

// An output that is one of the inputs, or that another output names too (through any path: a
// link, "./", a hard link). False with *pstrProblem naming both ("OUT: the output is the input
// IN; ..." or "OUT: the output is also the output OTHER; ..."). Empty names are passed over.
bool CheckOutputsApart(const std::vector<std::string>& outputs,
                       const std::vector<std::string>& inputs, std::string* pstrProblem);
