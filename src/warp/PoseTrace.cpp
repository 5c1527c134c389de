// Pose-trace files: the header, the rows, and the camera of a row.
#include "warp/PoseTrace.h"

#include "image/ViewImage.h"
#include "warp/Warp.h"

#include <algorithm>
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

bool FreeMoveOfCamera(const CViewImage& source, const double cop[3], const double P[3][3],
                      double values[6]) {
    // source.P^-1 by the adjugate: only the angles come from it, and they are checked below.
    const double(*S)[3] = source.GetP();
    double adj[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            adj[r][c] = S[r1][c1] * S[r2][c2] - S[r1][c2] * S[r2][c1];
        }
    const double dDet = S[0][0] * adj[0][0] + S[0][1] * adj[1][0] + S[0][2] * adj[2][0];
    if (!std::isfinite(dDet) || dDet == 0.0)
        return false;
    double inverse[3][3], R[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse[r][c] = adj[r][c] / dDet;
    Product(P, inverse, R);
    // A rotation: orthonormal columns, no mirror.
    const double kTolerance = 1e-9;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            const double dDot = R[0][i] * R[0][j] + R[1][i] * R[1][j] + R[2][i] * R[2][j];
            if (!(std::fabs(dDot - (i == j ? 1.0 : 0.0)) <= kTolerance))
                return false;
        }
    const double dDetR = R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) -
                         R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
                         R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
    if (!(dDetR > 0.0))
        return false;
    // R = Rx Ry Rz. tx from R's last column (-sin tx cos ty, cos tx cos ty); then Rx^T R = Ry Rz,
    // whose entries give ty and tz well conditioned even near ty = +-90 degrees, where tx alone
    // is not (tz then takes up what tx got wrong, and only their sum matters).
    const double tx = std::atan2(-R[1][2], R[2][2]);
    const double cx = std::cos(tx), sx = std::sin(tx);
    double M[3][3]; // Rx^T R
    for (int c = 0; c < 3; ++c) {
        M[0][c] = R[0][c];
        M[1][c] = cx * R[1][c] + sx * R[2][c];
        M[2][c] = -sx * R[1][c] + cx * R[2][c];
    }
    // Ry Rz = [[cy cz, -cy sz, sy], [sz, cz, 0], [-sy cz, sy sz, cy]].
    const double ty = std::atan2(M[0][2], M[2][2]);
    const double tz = std::atan2(M[1][0], M[1][1]);
    // The inverse of BuildRotation's degrees to radians, with its value of pi.
    values[0] = tx * 180.0 / 3.1415926;
    values[1] = ty * 180.0 / 3.1415926;
    values[2] = tz * 180.0 / 3.1415926;
    for (int i = 0; i < 3; ++i)
        values[3 + i] = cop[i];
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

std::string FormatPoseTraceRow(const double values[6]) {
    std::string strRow;
    char buffer[32];
    for (int i = 0; i < 6; ++i) {
        // to_chars: the shortest form that reads back exactly, in no locale.
        const std::to_chars_result result =
            std::to_chars(buffer, buffer + sizeof buffer, values[i]);
        if (i > 0)
            strRow += ',';
        strRow.append(buffer, result.ptr);
    }
    return strRow;
}
