// Pose-trace files: the header, the rows, and the camera of a row.
#include "warp/PoseTrace.h"

#include "image/ViewImage.h"
#include "warp/Warp.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

std::string Trim(const std::string& str) {
    size_t nBegin = 0, nEnd = str.size();
    while (nBegin < nEnd && std::isspace(static_cast<unsigned char>(str[nBegin])))
        ++nBegin;
    while (nEnd > nBegin && std::isspace(static_cast<unsigned char>(str[nEnd - 1])))
        --nEnd;
    return str.substr(nBegin, nEnd - nBegin);
}

std::vector<std::string> SplitFields(const std::string& strLine) {
    std::vector<std::string> fields;
    size_t nStart = 0;
    for (;;) {
        const size_t nComma = strLine.find(',', nStart);
        fields.push_back(Trim(strLine.substr(nStart, nComma - nStart)));
        if (nComma == std::string::npos)
            return fields;
        nStart = nComma + 1;
    }
}

std::string Lower(std::string str) {
    for (char& c : str)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return str;
}

bool ParseHeader(const std::string& strLine, EPoseLayout& eLayout) {
    std::string strJoined;
    for (const std::string& strField : SplitFields(strLine))
        strJoined += (strJoined.empty() ? "" : ",") + Lower(strField);
    if (strJoined == "rx,ry,rz,px,py,pz")
        eLayout = EPoseLayout::FreeMove;
    else if (strJoined == "x,y,z,yaw,pitch,roll")
        eLayout = EPoseLayout::YawPitchRoll;
    else
        return false;
    return true;
}

// A number in the C locale's form, whatever the process locale is; the whole field.
bool ParseNumber(const std::string& strField, double& dValue) {
    const char* pBegin = strField.data();
    const char* pEnd = pBegin + strField.size();
    if (pBegin != pEnd && *pBegin == '+')
        ++pBegin;
    const std::from_chars_result result = std::from_chars(pBegin, pEnd, dValue);
    return result.ec == std::errc() && result.ptr == pEnd && pBegin != pEnd;
}

// A turn of dDegrees about axis k (0, 1, 2) of a right-handed frame.
void AxisTurn(int k, double dDegrees, double R[3][3]) {
    const double t = dDegrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    std::memset(R, 0, 9 * sizeof(double));
    R[k][k] = 1.0;
    R[i][i] = c;
    R[i][j] = -s;
    R[j][i] = s;
    R[j][j] = c;
}

void Product(const double A[3][3], const double B[3][3], double C[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            C[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
}

} // namespace

bool ParsePoseTrace(const std::string& strText, const std::string& strName, PoseTrace& trace,
                    std::string& strError) {
    trace = PoseTrace();
    size_t nStart = 0;
    int nLine = 0;
    bool bHeader = false;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strLine = Trim(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
        ++nLine;
        const std::string strWhere = strName + ", line " + std::to_string(nLine) + ": ";
        if (strLine.empty() || strLine[0] == '#')
            continue;
        if (!bHeader) {
            if (!ParseHeader(strLine, trace.eLayout)) {
                strError = strWhere +
                           "the header must be rx,ry,rz,px,py,pz or "
                           "X,Y,Z,Yaw,Pitch,Roll, not \"" +
                           strLine + "\"";
                return false;
            }
            bHeader = true;
            continue;
        }
        const std::vector<std::string> fields = SplitFields(strLine);
        if (fields.size() != 6) {
            strError = strWhere + std::to_string(fields.size()) + " fields; a pose has 6";
            return false;
        }
        PoseTrace::Row row;
        row.nLine = nLine;
        for (int k = 0; k < 6; ++k)
            if (!ParseNumber(fields[k], row.values[k]) || !std::isfinite(row.values[k])) {
                strError = strWhere + "\"" + fields[k] + "\" is not a finite number";
                return false;
            }
        trace.rows.push_back(row);
    }
    if (!bHeader) {
        strError = strName + ": empty (a header line rx,ry,rz,px,py,pz or X,Y,Z,Yaw,Pitch,Roll "
                             "and one pose a line)";
        return false;
    }
    if (trace.rows.empty()) {
        strError = strName + ": no pose after the header";
        return false;
    }
    return true;
}

bool ReadPoseTrace(const std::string& strPath, PoseTrace& trace, std::string& strError) {
    struct stat info;
    if (::stat(strPath.c_str(), &info) != 0) {
        strError = strPath + ": cannot open the pose trace";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        strError = strPath + ": not a regular file";
        return false;
    }
    if (info.st_size > kMaxPoseTraceBytes) {
        strError = strPath + ": over " + std::to_string(kMaxPoseTraceBytes >> 20) +
                   " MiB; split the path into several files";
        return false;
    }
    std::FILE* pFile = std::fopen(strPath.c_str(), "rb");
    if (!pFile) {
        strError = strPath + ": cannot open the pose trace";
        return false;
    }
    std::string strText;
    char buffer[65536];
    size_t nRead = 0;
    while ((nRead = std::fread(buffer, 1, sizeof buffer, pFile)) > 0 &&
           strText.size() <= static_cast<size_t>(kMaxPoseTraceBytes))
        strText.append(buffer, nRead);
    const bool bError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bError) {
        strError = strPath + ": cannot read the pose trace";
        return false;
    }
    return ParsePoseTrace(strText, strPath, trace, strError);
}

void BuildPoseTraceCamera(EPoseLayout eLayout, const double values[6], const CViewImage& source,
                          double cop[3], double P[3][3]) {
    if (eLayout == EPoseLayout::FreeMove) {
        BuildFreeMoveCamera(values[0], values[1], values[2], values + 3, source, cop, P);
        return;
    }
    // The turn in the trace's axes (X forward, Y left, Z up), then carried into the camera frame
    // by M (camera = M trace): R_camera = M R M^T. M's rows pick -Y, Z and X.
    double rz[3][3], ry[3][3], rx[3][3], rzy[3][3], R[3][3];
    AxisTurn(2, values[3], rz);
    AxisTurn(1, values[4], ry);
    AxisTurn(0, values[5], rx);
    Product(rz, ry, rzy);
    Product(rzy, rx, R);
    const double M[3][3] = {{0.0, -1.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}};
    double MR[3][3], Rc[3][3];
    Product(M, R, MR);
    const double Mt[3][3] = {{0.0, 0.0, 1.0}, {-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    Product(MR, Mt, Rc);
    cop[0] = -values[1];
    cop[1] = values[2];
    cop[2] = values[0];
    Product(Rc, source.GetP(), P);
}
