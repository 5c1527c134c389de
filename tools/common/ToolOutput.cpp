/*
 * Checks output paths before anything is written: which extensions a colour output may have, and
 * whether an output names the same file as an input or an earlier output. Files that exist are
 * told apart by device and inode, so links and other spellings of one file match. Files that do
 * not exist yet are told apart by their folder's resolved path plus their name.
 */
#include "ToolOutput.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

std::string LowerExtension(const std::string& strPath) {
    const size_t nSlash = strPath.rfind('/');
    const size_t nDot = strPath.rfind('.');
    // A dot before the last slash belongs to a folder: "dir.v/file" has no extension, "a.PNG"
    // gives "png", and "file." gives an empty one, which IsWritableColourOutput accepts.
    if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
        return std::string();
    std::string strExtension = strPath.substr(nDot + 1);
    for (char& ch : strExtension)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return strExtension;
}

std::string RealFolderOf(const std::string& strPath, std::string& strName) {
    const size_t nSlash = strPath.rfind('/');
    const std::string strFolder =
        nSlash == std::string::npos ? "." : (nSlash == 0 ? "/" : strPath.substr(0, nSlash));
    strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    // realpath resolves ".", ".." and links in the folder, which may exist when the file does not,
    // so "a/../out.png" and "out.png" match; if realpath fails, the folder is kept as written.
    char* pszReal = ::realpath(strFolder.c_str(), nullptr);
    if (!pszReal)
        return strFolder;
    const std::string strReal = pszReal;
    std::free(pszReal);
    return strReal;
}

} // namespace

bool IsWritableColourOutput(const std::string& strPath) {
    const std::string strExtension = LowerExtension(strPath);
    return strExtension.empty() || strExtension == "bmp" || strExtension == "png";
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    // Files that differ in existence never match, and a character device matches nothing, so one
    // device may be given as several outputs or as both input and output.
    if (bExists != other.bExists || bDevice || other.bDevice)
        return false;
    return bExists ? nDevice == other.nDevice && nInode == other.nInode : strPath == other.strPath;
}

FileIdentity IdentifyFile(const std::string& strPath) {
    FileIdentity identity;
    struct stat info;
    if (::stat(strPath.c_str(), &info) == 0) {
        identity.bExists = true;
        identity.nDevice = static_cast<unsigned long long>(info.st_dev);
        identity.nInode = static_cast<unsigned long long>(info.st_ino);
        identity.bDevice = S_ISCHR(info.st_mode);
        return identity;
    }
    std::string strName;
    const std::string strFolder = RealFolderOf(strPath, strName);
    // Avoids "//name" when the folder is the root.
    identity.strPath = strFolder + (strFolder == "/" ? "" : "/") + strName;
    return identity;
}

bool CheckOutputsApart(const std::vector<std::string>& outputs,
                       const std::vector<std::string>& inputs, std::string* pstrProblem) {
    std::vector<FileIdentity> inputIds;
    for (const std::string& strInput : inputs)
        inputIds.push_back(strInput.empty() ? FileIdentity() : IdentifyFile(strInput));
    std::vector<FileIdentity> outputIds;
    // An identity is pushed even for an empty output, so outputIds stays indexed like outputs.
    for (size_t i = 0; i < outputs.size(); ++i) {
        outputIds.push_back(IdentifyFile(outputs[i]));
        if (outputs[i].empty())
            continue;
        // Only an existing output can match an input; the first clash found is reported, and
        // *pstrProblem is left untouched when there is none.
        for (size_t k = 0; k < inputs.size(); ++k)
            if (!inputs[k].empty() && outputIds[i].bExists && outputIds[i] == inputIds[k]) {
                *pstrProblem = outputs[i] + ": the output is the input " + inputs[k] +
                               "; writing it would destroy the input";
                return false;
            }
        for (size_t k = 0; k < i; ++k)
            if (!outputs[k].empty() && outputIds[i] == outputIds[k]) {
                *pstrProblem = outputs[i] + ": the output is also the output " + outputs[k] +
                               "; each output needs a file of its own";
                return false;
            }
    }
    return true;
}
