// The camera sidecar: its reader, its writer and the paths it names.
#include "image/ImportSteps.h"
#include "image/RgbdImport.h"

#include <cstdlib>

namespace {

// Cap on the sidecar's size, 65536 bytes, passed to ReadSmallTextFile so that an oversized file is
// refused rather than read.
constexpr size_t kMaxCameraFile = 1u << 16;

// A line without its comment: a # outside double quotes starts one. Backslashes inside quotes
// escape the next character.
std::string WithoutComment(const std::string& strLine) {
    // Tracks whether the scan is inside double quotes; a # inside a quoted name is kept, and only
    // an unquoted one cuts the line.
    bool bQuoted = false;
    for (size_t i = 0; i < strLine.size(); ++i) {
        const char ch = strLine[i];
        // Inside quotes a backslash skips the character after it, so an escaped quote does not end
        // the quoted part.
        if (bQuoted && ch == '\\')
            ++i;
        else if (ch == '"')
            bQuoted = !bQuoted;
        else if (ch == '#' && !bQuoted)
            return strLine.substr(0, i);
    }
    return strLine;
}

// The depth's name: "quoted" with \" and \\ escapes (nothing may follow the closing quote), or
// the bare text as older files hold it. False with strFault for a broken quote.
bool ParseName(const std::string& strValue, std::string& strName, std::string& strFault) {
    // A value that does not open with a quote is the name as written, inner spaces included.
    if (strValue.empty() || strValue[0] != '"') {
        strName = strValue;
        return true;
    }
    strName.clear();
    for (size_t i = 1; i < strValue.size(); ++i) {
        const char ch = strValue[i];
        // A backslash takes the next character literally; a backslash that is the last character
        // is kept, and the missing quote is then reported.
        if (ch == '\\' && i + 1 < strValue.size()) {
            strName += strValue[++i];
        } else if (ch == '"') {
            // The closing quote must be the value's last character, since comments were already
            // cut and the value trimmed.
            if (i + 1 != strValue.size()) {
                strFault = "text after the closing quote of the name";
                return false;
            }
            return true;
        } else
            strName += ch;
    }
    strFault = "the name's closing quote is missing";
    return false;
}

// The name as the "depth" line holds it: bare when the reader takes it back as it is (as older
// files hold names), else in quotes with escapes.
std::string QuotedName(const std::string& strName) {
    // Bare only when not empty, not opening with a quote, and free of #, backslashes, spaces,
    // control characters and DEL: depth.png stays bare, while my depth.png is written in quotes.
    bool bBare = !strName.empty() && strName[0] != '"';
    for (char ch : strName)
        if (ch == '#' || ch == '\\' || static_cast<unsigned char>(ch) <= ' ' || ch == 0x7f)
            bBare = false;
    if (bBare)
        return strName;
    std::string str = "\"";
    for (char ch : strName) {
        if (ch == '"' || ch == '\\')
            str += '\\';
        str += ch;
    }
    return str + "\"";
}

// nCount numbers separated by spaces or tabs.
bool ParseNumbers(const std::string& strValue, double* pValues, int nCount) {
    size_t nAt = 0;
    for (int k = 0; k < nCount; ++k) {
        while (nAt < strValue.size() && (strValue[nAt] == ' ' || strValue[nAt] == '\t'))
            ++nAt;
        size_t nEnd = nAt;
        while (nEnd < strValue.size() && strValue[nEnd] != ' ' && strValue[nEnd] != '\t')
            ++nEnd;
        if (!ParseNumber(strValue.substr(nAt, nEnd - nAt), pValues[k]))
            return false;
        nAt = nEnd;
    }
    // Anything left after nCount numbers, such as a tenth rotation value, fails the line.
    return TrimSpace(strValue.substr(nAt)).empty();
}

// One "key value" line into read; false with strFault (without the line number).
bool ParseLine(const std::string& strKey, const std::string& strValue, CameraSidecar& read,
               bool bSeen[4], std::string& strFault) {
    if (strKey == "depth") {
        if (strValue.empty()) {
            strFault = "\"depth\" needs a file name";
            return false;
        }
        // A later depth line replaces an earlier one, as repeated numeric keys do.
        return ParseName(strValue, read.strDepth, strFault);
    }
    if (strKey == "position" || strKey == "rotation") {
        const bool bPosition = strKey == "position";
        double values[9];
        if (!ParseNumbers(strValue, values, bPosition ? 3 : 9)) {
            strFault = "\"" + strKey + "\" needs " + (bPosition ? "3" : "9") + " numbers, not \"" +
                       strValue + "\"";
            return false;
        }
        for (int k = 0; k < (bPosition ? 3 : 9); ++k)
            (bPosition ? read.pose.position[k] : read.pose.rotation[k / 3][k % 3]) = values[k];
        return true;
    }
    // The value is parsed as a number before the key is looked up, so an unknown key with a
    // non-numeric value is reported as needing one number.
    double dValue = 0.0;
    if (!ParseNumber(strValue, dValue)) {
        strFault = "\"" + strKey + "\" needs one number, not \"" + strValue + "\"";
        return false;
    }
    const char* const keys[4] = {"fx", "fy", "cx", "cy"};
    double* const fields[4] = {&read.intrinsics.fx, &read.intrinsics.fy, &read.intrinsics.cx,
                               &read.intrinsics.cy};
    for (int k = 0; k < 4; ++k)
        if (strKey == keys[k]) {
            *fields[k] = dValue;
            // Only the four intrinsics are tracked; depth_scale, depth and the pose may be absent.
            bSeen[k] = true;
            return true;
        }
    if (strKey == "depth_scale") {
        read.bHasDepthScale = true;
        read.dDepthScale = dValue;
        return true;
    }
    strFault =
        "unknown key \"" + strKey + "\" (fx, fy, cx, cy, depth_scale, depth, position, rotation)";
    return false;
}

// Exact comparison with a default-constructed pose; only a pose that differs from it gets position
// and rotation lines.
bool IsDefaultPose(const ViewPose& pose) {
    const ViewPose standard;
    for (int i = 0; i < 3; ++i) {
        if (pose.position[i] != standard.position[i])
            return false;
        for (int j = 0; j < 3; ++j)
            if (pose.rotation[i][j] != standard.rotation[i][j])
                return false;
    }
    return true;
}

} // namespace

bool ParseCameraSidecar(const std::string& strText, CameraSidecar& sidecar, std::string& strFault) {
    // Fields go into a local copy, and sidecar is assigned only after every check passes, so a
    // failed parse leaves it unchanged.
    CameraSidecar read;
    bool bSeen[4] = {false, false, false, false};
    size_t nPos = 0;
    int nLine = 0;
    // The <= bound also reads a last line with no newline after it; text ending in a newline
    // yields one empty line at the end, which is skipped.
    while (nPos <= strText.size()) {
        size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strLine = TrimSpace(WithoutComment(strText.substr(nPos, nEnd - nPos)));
        nPos = nEnd + 1;
        // Lines are counted from 1, blank and comment lines included, so the number in a fault
        // matches the file's own line.
        ++nLine;
        if (strLine.empty())
            continue;
        const size_t nSpace = strLine.find_first_of(" \t");
        const std::string strKey = strLine.substr(0, nSpace);
        const std::string strValue =
            nSpace == std::string::npos ? "" : TrimSpace(strLine.substr(nSpace));
        std::string strLineFault;
        if (!ParseLine(strKey, strValue, read, bSeen, strLineFault)) {
            strFault = "line " + std::to_string(nLine) + ": " + strLineFault;
            return false;
        }
    }
    const char* const keys[4] = {"fx", "fy", "cx", "cy"};
    for (int k = 0; k < 4; ++k)
        if (!bSeen[k]) {
            strFault = std::string("no ") + keys[k] + " (a camera file gives fx, fy, cx and cy)";
            return false;
        }
    if (!CheckPose(read.pose, strFault))
        return false;
    sidecar = read;
    return true;
}

bool ReadCameraSidecar(const std::string& strPath, CameraSidecar& sidecar, std::string& strError) {
    std::string strText, strFault;
    if (!ReadSmallTextFile(strPath, kMaxCameraFile, strText, strFault) ||
        !ParseCameraSidecar(strText, sidecar, strFault)) {
        strError = strPath + ": " + strFault;
        return false;
    }
    return true;
}

std::string CameraSidecarText(const CameraSidecar& sidecar) {
    // Keys are written in the order fx, fy, cx, cy, depth_scale, depth, position, rotation, each
    // number through ExactNumber; depth_scale appears only when bHasDepthScale is set.
    std::string str = "# pinhole intrinsics in pixels, row 0 at the top\n";
    str += "fx " + ExactNumber(sidecar.intrinsics.fx) + "\n";
    str += "fy " + ExactNumber(sidecar.intrinsics.fy) + "\n";
    str += "cx " + ExactNumber(sidecar.intrinsics.cx) + "\n";
    str += "cy " + ExactNumber(sidecar.intrinsics.cy) + "\n";
    if (sidecar.bHasDepthScale)
        str += "depth_scale " + ExactNumber(sidecar.dDepthScale) + "\n";
    if (!sidecar.strDepth.empty())
        str += "depth " + QuotedName(sidecar.strDepth) + "\n";
    if (!IsDefaultPose(sidecar.pose)) {
        const ViewPose& pose = sidecar.pose;
        str += "# the centre in the world; the rotation row by row, its columns the camera's "
               "right, up and forward axes\n";
        str += "position " + ExactNumber(pose.position[0]) + " " + ExactNumber(pose.position[1]) +
               " " + ExactNumber(pose.position[2]) + "\n";
        str += "rotation";
        for (int k = 0; k < 9; ++k)
            str += " " + ExactNumber(pose.rotation[k / 3][k % 3]);
        str += "\n";
    }
    return str;
}

std::string SidecarDepthPath(const std::string& strSidecar, const CameraSidecar& sidecar) {
    // An empty or absolute name is returned as it is; a relative one is taken against the
    // sidecar's folder, so /data/a.camera naming d.png gives /data/d.png.
    if (sidecar.strDepth.empty() || sidecar.strDepth[0] == '/')
        return sidecar.strDepth;
    const size_t nSlash = strSidecar.rfind('/');
    return nSlash == std::string::npos ? sidecar.strDepth
                                       : strSidecar.substr(0, nSlash + 1) + sidecar.strDepth;
}

// The inverse of SidecarDepthPath: a depth in the sidecar's folder, compared as text, gets its
// bare file name; any other gets its real absolute path, or stays as given when realpath fails.
std::string SidecarDepthName(const std::string& strSidecar, const std::string& strDepth) {
    const size_t nDepthSlash = strDepth.rfind('/'), nSidecarSlash = strSidecar.rfind('/');
    const std::string strDepthFolder =
        nDepthSlash == std::string::npos ? "" : strDepth.substr(0, nDepthSlash + 1);
    const std::string strSidecarFolder =
        nSidecarSlash == std::string::npos ? "" : strSidecar.substr(0, nSidecarSlash + 1);
    if (strDepthFolder == strSidecarFolder)
        return strDepth.substr(strDepthFolder.size());
    std::string strName = strDepth;
    if (char* pszReal = ::realpath(strDepth.c_str(), nullptr)) {
        strName = pszReal;
        std::free(pszReal);
    }
    return strName;
}

std::string SidecarPathOf(const std::string& strImage) {
    const size_t nSlash = strImage.rfind('/');
    const size_t nDot = strImage.rfind('.');
    // A dot starts an extension only inside the last path component and not as its first
    // character: /d/img.png gives /d/img.camera, /d/.hidden gives /d/.hidden.camera, and a.b/file
    // gives a.b/file.camera.
    const bool bExtension =
        nDot != std::string::npos && nDot > 0 && (nSlash == std::string::npos || nDot > nSlash + 1);
    return (bExtension ? strImage.substr(0, nDot) : strImage) + ".camera";
}
