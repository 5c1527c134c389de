// calib.txt of a stereo folder: its reader and its writer.
#include "image/ImportSteps.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"

#include <cmath>

namespace {

// The largest calib.txt ReadSmallTextFile is allowed to read: 65536 bytes.
constexpr size_t kMaxCalibFile = 1u << 16;

// [f 0 cx; 0 f cy; 0 0 1] into its nine numbers; false when it is not nine numbers.
bool ParseMatrix(std::string strValue, double m[9]) {
    // Brackets, semicolons, commas and tabs become spaces, so "[1000 0 320; 0 1000 240; 0 0 1]"
    // splits into nine tokens.
    for (char& ch : strValue)
        if (ch == '[' || ch == ']' || ch == ';' || ch == ',' || ch == '\t')
            ch = ' ';
    int nCount = 0;
    size_t nAt = 0;
    while (true) {
        while (nAt < strValue.size() && strValue[nAt] == ' ')
            ++nAt;
        if (nAt >= strValue.size())
            break;
        const size_t nStop = strValue.find(' ', nAt);
        const std::string strNumber = strValue.substr(nAt, nStop - nAt);
        nAt = nStop == std::string::npos ? strValue.size() : nStop;
        double dValue = 0.0;
        // A tenth number fails before it is parsed, and so does any token ParseNumber rejects.
        if (nCount == 9 || !ParseNumber(strNumber, dValue))
            return false;
        m[nCount++] = dValue;
    }
    // Fewer than nine numbers fails too. Only elements 0, 2, 4 and 5 (f, cx, fy, cy) are used by
    // the caller; the rest are parsed but not checked.
    return nCount == 9;
}

// One "key=value" line into read; false with strError.
bool ParseCalibLine(const std::string& strKey, const std::string& strValue, StereoCalib& read,
                    bool& bCam0, bool& bBaseline, std::string& strError) {
    // cam0 fills f, cx, fy and cy and sets bCam0; cam1 fills the "1" fields and read.bCam1. The
    // negated comparisons reject zero, negative and NaN focal lengths alike.
    if (strKey == "cam0" || strKey == "cam1") {
        double m[9];
        if (!ParseMatrix(strValue, m) || !(m[0] > 0.0) || !(m[4] > 0.0)) {
            strError = strKey + " is not a matrix [f 0 cx; 0 f cy; 0 0 1] with f above 0";
            return false;
        }
        const bool b0 = strKey == "cam0";
        (b0 ? read.f : read.f1) = m[0];
        (b0 ? read.cx : read.cx1) = m[2];
        (b0 ? read.fy : read.fy1) = m[4];
        (b0 ? read.cy : read.cy1) = m[5];
        (b0 ? bCam0 : read.bCam1) = true;
        return true;
    }
    // Keys are matched exactly, case included. Any other key is skipped without error, so
    // "Baseline" is ignored.
    if (strKey != "doffs" && strKey != "baseline" && strKey != "width" && strKey != "height")
        return true; // other keys (ndisp, vmin, ...) are not used
    double dValue = 0.0;
    if (!ParseNumber(strValue, dValue)) {
        strError = strKey + " is not a number: \"" + strValue + "\"";
        return false;
    }
    if (strKey == "doffs")
        read.doffs = dValue;
    else if (strKey == "baseline") {
        // Also rejects NaN, since every comparison with NaN is false.
        if (!(dValue > 0.0)) {
            strError = "the baseline must be above 0";
            return false;
        }
        read.baseline = dValue;
        bBaseline = true;
    } else {
        // For example, "640" and "640.0" pass, while "640.5", "0" and "5000" fail. NaN fails too,
        // because it is never equal to its floor.
        if (dValue < 1.0 || dValue > CViewImage::kMaxSourceSide || dValue != std::floor(dValue)) {
            strError = strKey + " is not a whole number of pixels from 1 to " +
                       std::to_string(CViewImage::kMaxSourceSide) + ": \"" + strValue + "\"";
            return false;
        }
        (strKey == "width" ? read.nWidth : read.nHeight) = static_cast<int>(dValue);
    }
    return true;
}

// The numbers give depths the warp can use: baseline * f finite and not 0, and so on.
bool CheckCalib(const StereoCalib& calib, std::string& strError) {
    // For example, baseline 1e-200 with f 1e-200 underflows to 0, and 1e200 with 1e200 overflows
    // to infinity; both fail. A product so small that its reciprocal overflows fails the same way.
    // fy is checked only through 1/fy, and the cam1 fields are not checked.
    const double dProduct = calib.baseline * calib.f;
    if (!std::isfinite(dProduct) || dProduct == 0.0 || !std::isfinite(1.0 / dProduct) ||
        !std::isfinite(1.0 / calib.f) || !std::isfinite(1.0 / calib.fy)) {
        strError = "baseline " + ExactNumber(calib.baseline) + " and f " + ExactNumber(calib.f) +
                   " give no usable depth (baseline * f and 1/f must be finite and not 0)";
        return false;
    }
    return true;
}

} // namespace

// calib is left untouched unless both the read and the parse succeed.
bool ReadStereoCalib(const std::string& strPath, StereoCalib& calib, std::string& strError) {
    std::string strText;
    return ReadSmallTextFile(strPath, kMaxCalibFile, strText, strError) &&
           ParseStereoCalib(strText, calib, strError);
}

// Lines are split on '\n' and trimmed, and lines that are empty or have no '=' are skipped. When a
// key repeats, the later line wins. calib is assigned only after every check passes.
bool ParseStereoCalib(const std::string& strText, StereoCalib& calib, std::string& strError) {
    StereoCalib read;
    bool bCam0 = false, bBaseline = false;
    size_t nPos = 0;
    // The "<=" gives a last line without a trailing newline its own pass. Text ending in '\n', or
    // empty text, gets one extra empty pass, which is skipped.
    while (nPos <= strText.size()) {
        size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strLine = TrimSpace(strText.substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
        const size_t nEq = strLine.find('=');
        if (strLine.empty() || nEq == std::string::npos)
            continue;
        if (!ParseCalibLine(TrimSpace(strLine.substr(0, nEq)), TrimSpace(strLine.substr(nEq + 1)),
                            read, bCam0, bBaseline, strError))
            return false;
    }
    if (!bCam0) {
        strError = "no cam0 (the focal length f and principal point)";
        return false;
    }
    if (!bBaseline) {
        strError = "no baseline";
        return false;
    }
    // The missing cam1 is derived only after all lines are read, so doffs may come before or after
    // cam0. For example, cx 320 with doffs 12.5 gives cx1 332.5.
    if (!read.bCam1) {
        read.f1 = read.f;
        read.fy1 = read.fy;
        read.cx1 = read.cx + read.doffs;
        read.cy1 = read.cy;
    }
    if (!CheckCalib(read, strError))
        return false;
    calib = read;
    return true;
}

// Writes the format ParseStereoCalib reads. cam1 is built from cam0's f, fy and cy and from cx +
// doffs, not from the f1, fy1, cx1 and cy1 fields.
std::string StereoCalibText(const StereoCalib& calib) {
    const std::string strF = ExactNumber(calib.f), strFy = ExactNumber(calib.fy),
                      strCy = ExactNumber(calib.cy);
    std::string str;
    str += "cam0=[" + strF + " 0 " + ExactNumber(calib.cx) + "; 0 " + strFy + " " + strCy +
           "; 0 0 1]\n";
    str += "cam1=[" + strF + " 0 " + ExactNumber(calib.cx + calib.doffs) + "; 0 " + strFy + " " +
           strCy + "; 0 0 1]\n";
    str += "doffs=" + ExactNumber(calib.doffs) + "\n";
    str += "baseline=" + ExactNumber(calib.baseline) + "\n";
    str += "width=" + std::to_string(calib.nWidth) + "\n";
    str += "height=" + std::to_string(calib.nHeight) + "\n";
    return str;
}
