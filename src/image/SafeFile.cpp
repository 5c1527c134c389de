#include "image/SafeFile.h"

#include "framework/Services.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Bytes {
    const unsigned char* p;
    size_t n;
    const char* pszKind;
};

// Writes all bytes, going on after short writes and interrupts. False on any error.
bool WriteAll(int nFd, const unsigned char* p, size_t nSize) {
    while (nSize > 0) {
        const ssize_t nDone = ::write(nFd, p, nSize);
        if (nDone < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (nDone == 0)
            return false;
        p += nDone;
        nSize -= static_cast<size_t>(nDone);
    }
    return true;
}

// A target that is not a regular file (a device, a pipe) is written in place: renaming over
// it would replace the device node by a file.
bool WriteDirectly(const std::string& strPath, const Bytes& bytes) {
    const int nFd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (nFd < 0) {
        TraceLine("can't open %s %s!", bytes.pszKind, strPath.c_str());
        return false;
    }
    const bool bWritten = WriteAll(nFd, bytes.p, bytes.n);
    const bool bClosed = ::close(nFd) == 0;
    if (!bWritten || !bClosed) {
        TraceLine("can't write %s %s!", bytes.pszKind, strPath.c_str());
        return false;
    }
    return true;
}

// A regular file (or a new one) is staged in a temporary file in the same folder, which replaces
// the target only once every byte is on disk, so a failed write keeps the old file. Returns the
// temporary's name, or an empty string (the temporary removed) on failure.
std::string StageTemporary(const std::string& strPath, const std::string& strTarget,
                           const struct stat* pExisting, const Bytes& bytes) {
    static std::atomic<unsigned> nCounter{0};
    const size_t nSlash = strTarget.rfind('/');
    const std::string strFolder =
        nSlash == std::string::npos ? "" : strTarget.substr(0, nSlash + 1);
    // The temporary name keeps a short prefix of the target's name, so that a target whose
    // name is near the length limit can still be written.
    const std::string strBase =
        (nSlash == std::string::npos ? strTarget : strTarget.substr(nSlash + 1)).substr(0, 64);

    std::string strTemp;
    int nFd = -1;
    for (int nTry = 0; nTry < 100 && nFd < 0; ++nTry) {
        strTemp = strFolder + "." + strBase + ".tmp" + std::to_string(::getpid()) + "-" +
                  std::to_string(nCounter.fetch_add(1));
        // Mode 0666 under the umask, as a plain create would give.
        nFd = ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (nFd < 0 && errno != EEXIST)
            break;
    }
    if (nFd < 0) {
        TraceLine("can't open %s %s!", bytes.pszKind, strPath.c_str());
        return std::string();
    }
    // A replaced file keeps its permissions.
    if (pExisting)
        (void)::fchmod(nFd, pExisting->st_mode & 07777);
    bool bOk = WriteAll(nFd, bytes.p, bytes.n);
    bOk = ::fsync(nFd) == 0 && bOk;
    bOk = ::close(nFd) == 0 && bOk;
    if (!bOk) {
        ::unlink(strTemp.c_str());
        TraceLine("can't write %s %s!", bytes.pszKind, strPath.c_str());
        return std::string();
    }
    return strTemp;
}

bool WriteThroughTemporary(const std::string& strPath, const std::string& strTarget,
                           const struct stat* pExisting, const Bytes& bytes) {
    const std::string strTemp = StageTemporary(strPath, strTarget, pExisting, bytes);
    if (strTemp.empty())
        return false;
    if (::rename(strTemp.c_str(), strTarget.c_str()) != 0) {
        ::unlink(strTemp.c_str());
        TraceLine("can't write %s %s!", bytes.pszKind, strPath.c_str());
        return false;
    }
    return true;
}

// Where a write to the path goes: written in place (a device, a pipe, a dangling link), through
// a temporary renamed over the target (the file a link names), or nowhere (a folder).
enum class ETarget { InPlace, Temporary, Folder };

ETarget ResolveTarget(const std::string& strPath, std::string& strTarget, struct stat& info,
                      bool& bExists) {
    strTarget = strPath;
    bExists = ::stat(strPath.c_str(), &info) == 0;
    struct stat linkInfo;
    const bool bLink = ::lstat(strPath.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode);
    if (!bExists)
        // A dangling link: create the file it names by writing through it.
        return bLink ? ETarget::InPlace : ETarget::Temporary;
    if (S_ISDIR(info.st_mode))
        return ETarget::Folder;
    if (!S_ISREG(info.st_mode))
        return ETarget::InPlace;
    if (bLink) {
        char* pszReal = ::realpath(strPath.c_str(), nullptr);
        if (pszReal) {
            strTarget = pszReal;
            std::free(pszReal);
        }
    }
    return ETarget::Temporary;
}

// Writes the bytes to the path: devices and pipes in place, everything else through a
// temporary file. A symbolic link is followed, so the file it names is the one replaced.
bool WriteAllSafely(const std::string& strPath, const Bytes& bytes) {
    std::string strTarget;
    struct stat info;
    bool bExists = false;
    switch (ResolveTarget(strPath, strTarget, info, bExists)) {
    case ETarget::Folder:
        TraceLine("can't open %s %s!", bytes.pszKind, strPath.c_str());
        return false;
    case ETarget::InPlace:
        return WriteDirectly(strPath, bytes);
    case ETarget::Temporary:
        break;
    }
    return WriteThroughTemporary(strPath, strTarget, bExists ? &info : nullptr, bytes);
}

} // namespace

bool WriteFileSafely(const std::string& strPath, const void* pBytes, size_t nSize,
                     const char* pszKind) {
    return WriteAllSafely(strPath,
                          Bytes{static_cast<const unsigned char*>(pBytes), nSize, pszKind});
}

bool WriteFileSetSafely(const std::vector<FileToWrite>& files, std::string* pstrFailedPath) {
    struct Staged {
        std::string strTemp, strTarget; // strTemp empty: written in place
    };
    std::vector<Staged> staged;
    auto fail = [&](const std::string& strPath) {
        for (const Staged& s : staged)
            if (!s.strTemp.empty())
                ::unlink(s.strTemp.c_str());
        if (pstrFailedPath)
            *pstrFailedPath = strPath;
        return false;
    };
    // Every target resolved first: a folder in the way stops the set before any byte is written.
    std::vector<ETarget> kinds;
    std::vector<std::string> targets;
    std::vector<struct stat> infos(files.size());
    std::vector<bool> exists;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string strTarget;
        bool bExists = false;
        kinds.push_back(ResolveTarget(files[i].strPath, strTarget, infos[i], bExists));
        targets.push_back(strTarget);
        exists.push_back(bExists);
        if (kinds.back() == ETarget::Folder) {
            TraceLine("can't open %s %s!", files[i].pszKind, files[i].strPath.c_str());
            return fail(files[i].strPath);
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const Bytes bytes{files[i].bytes.data(), files[i].bytes.size(), files[i].pszKind};
        if (kinds[i] == ETarget::InPlace)
            continue;
        const std::string strTemp =
            StageTemporary(files[i].strPath, targets[i], exists[i] ? &infos[i] : nullptr, bytes);
        if (strTemp.empty())
            return fail(files[i].strPath);
        staged.push_back({strTemp, targets[i]});
    }
    // Devices and pipes last before the renames: they cannot be taken back.
    for (size_t i = 0; i < files.size(); ++i) {
        const Bytes bytes{files[i].bytes.data(), files[i].bytes.size(), files[i].pszKind};
        if (kinds[i] == ETarget::InPlace && !WriteDirectly(files[i].strPath, bytes))
            return fail(files[i].strPath);
    }
    for (size_t i = 0; i < staged.size(); ++i)
        if (::rename(staged[i].strTemp.c_str(), staged[i].strTarget.c_str()) != 0) {
            staged.erase(staged.begin(), staged.begin() + static_cast<long>(i));
            return fail(staged.front().strTarget);
        }
    return true;
}
