// Fuzz target: arbitrary bytes as the text of a file of the importers, calib.txt
// (MORROW_FUZZ_TEXT 0) or a camera file (1), parsed from memory as the readers parse what they
// read. A camera file that parses is written again and must parse back to the same values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "image/RgbdImport.h"

namespace {

bool Same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    SilenceReports();
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);
    std::string strError;
    if (MORROW_FUZZ_TEXT == 0) {
        StereoCalib calib;
        if (ParseStereoCalib(strText, calib, strError)) {
            FUZZ_CHECK(calib.f > 0.0 && calib.fy > 0.0 && calib.baseline > 0.0);
            FUZZ_CHECK(std::isfinite(calib.baseline * calib.f) && std::isfinite(1.0 / calib.f));
        } else
            FUZZ_CHECK(!strError.empty() && strError.find('\n') == std::string::npos);
        return 0;
    }
    CameraSidecar sidecar;
    if (!ParseCameraSidecar(strText, sidecar, strError)) {
        FUZZ_CHECK(!strError.empty());
        return 0;
    }
    // A name with a line break cannot be one line of the file.
    if (sidecar.strDepth.find_first_of("\r\n") != std::string::npos)
        return 0;
    CameraSidecar again;
    FUZZ_CHECK(ParseCameraSidecar(CameraSidecarText(sidecar), again, strError));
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
