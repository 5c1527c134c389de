// Fuzz target: arbitrary bytes as a text file of the importers, calib.txt (MORROW_FUZZ_TEXT 0)
// or a camera file (1), read from a real path (an anonymous memory file). A camera file that
// reads is written again and must read back to the same values.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "image/RgbdImport.h"

namespace {

// The bytes as a file; its path in szPath. -1 when no memory file can be made.
int MemoryFile(const void* pData, size_t nSize, char (&szPath)[64]) {
    const int fd = memfd_create("morrow-fuzz-text", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t nDone = 0;
    while (nDone < nSize) {
        const ssize_t n = write(fd, static_cast<const char*>(pData) + nDone, nSize - nDone);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        nDone += static_cast<size_t>(n);
    }
    std::snprintf(szPath, sizeof szPath, "/proc/self/fd/%d", fd);
    return fd;
}

bool Same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    SilenceReports();
    char szPath[64];
    const int fd = MemoryFile(pData, nSize, szPath);
    if (fd < 0)
        return 0;
    std::string strError;
    if (MORROW_FUZZ_TEXT == 0) {
        StereoCalib calib;
        if (ReadStereoCalib(szPath, calib, strError)) {
            FUZZ_CHECK(calib.f > 0.0 && calib.fy > 0.0 && calib.baseline > 0.0);
            FUZZ_CHECK(std::isfinite(calib.baseline * calib.f) && std::isfinite(1.0 / calib.f));
        } else
            FUZZ_CHECK(!strError.empty() && strError.find('\n') == std::string::npos);
        close(fd);
        return 0;
    }
    CameraSidecar sidecar;
    const bool bRead = ReadCameraSidecar(szPath, sidecar, strError);
    close(fd);
    if (!bRead) {
        FUZZ_CHECK(!strError.empty());
        return 0;
    }
    // A name with a line break cannot be one line of the file.
    if (sidecar.strDepth.find_first_of("\r\n") != std::string::npos)
        return 0;
    const std::string strText = CameraSidecarText(sidecar);
    const int fdAgain = MemoryFile(strText.data(), strText.size(), szPath);
    if (fdAgain < 0)
        return 0;
    CameraSidecar again;
    FUZZ_CHECK(ReadCameraSidecar(szPath, again, strError));
    close(fdAgain);
    FUZZ_CHECK(again.strDepth == sidecar.strDepth);
    FUZZ_CHECK(Same(again.intrinsics.fx, sidecar.intrinsics.fx) &&
               Same(again.intrinsics.fy, sidecar.intrinsics.fy) &&
               Same(again.intrinsics.cx, sidecar.intrinsics.cx) &&
               Same(again.intrinsics.cy, sidecar.intrinsics.cy));
    FUZZ_CHECK(again.bHasDepthScale == sidecar.bHasDepthScale &&
               Same(again.dDepthScale, sidecar.dDepthScale));
    for (int k = 0; k < 9; ++k)
        FUZZ_CHECK(Same(again.pose.rotation[k / 3][k % 3], sidecar.pose.rotation[k / 3][k % 3]));
    for (int k = 0; k < 3; ++k)
        FUZZ_CHECK(Same(again.pose.position[k], sidecar.pose.position[k]));
    return 0;
}
