// Camera paths: a pose-trace file, one camera a line, read once and rendered frame by frame.
//
// The file is CSV text (numbers in the C locale) whose first line, the header, names the layout:
//   rx,ry,rz,px,py,pz        each line is a free move's six numbers: the angles in degrees about
//                            x, y and z and the absolute new centre of projection, exactly the
//                            numbers of morrow-warp's --free (so a frame is that move's image);
//   X,Y,Z,Yaw,Pitch,Roll     the layout of the pose traces common in the field: the position in
//                            axes X forward, Y left, Z up, and the turns in degrees about them.
// Header names are matched without regard to case or blanks around them. Blank lines and lines
// starting with '#' are skipped; every other line holds exactly six finite numbers.
//
// The X, Y, Z layout, mapped onto the first view's camera frame (x right, y up, z forward):
// position (X, Y, Z) is the centre (-Y, Z, X); the camera turns by Yaw about the up axis, then
// Pitch about the left axis, then Roll about the forward axis (R = Rz(Yaw) Ry(Pitch) Rx(Roll) in
// the X, Y, Z axes, right-handed there: a positive yaw turns left, a positive pitch looks down,
// a positive roll lowers the right side), and its matrix is that turn applied to the first
// view's matrix, as a free move's is.
#pragma once

#include <string>
#include <vector>

class CViewImage;

enum class EPoseLayout { FreeMove, YawPitchRoll };

struct PoseTrace {
    EPoseLayout eLayout = EPoseLayout::FreeMove;
    struct Row {
        double values[6]; // in the order of the header
        int nLine;        // line of the file (1 is the header)
    };
    std::vector<Row> rows;
};

// The largest pose-trace file read (a million poses of six numbers fit well within it).
constexpr long long kMaxPoseTraceBytes = 256LL << 20;

// Parses the text of a pose trace. False with strError "NAME, line N: fault" (NAME as given).
bool ParsePoseTrace(const std::string& strText, const std::string& strName, PoseTrace& trace,
                    std::string& strError);
// Reads and parses a pose-trace file (a regular file only). False with strError naming the file
// and the fault.
bool ReadPoseTrace(const std::string& strPath, PoseTrace& trace, std::string& strError);

// The camera of one row for a source whose first view is source: for the free-move layout
// exactly BuildFreeMoveCamera's, for the X, Y, Z layout as the header describes.
void BuildPoseTraceCamera(EPoseLayout eLayout, const double values[6], const CViewImage& source,
                          double cop[3], double P[3][3]);

// The free-move numbers (rx, ry, rz in degrees, then the centre) of a camera whose matrix is a
// turn of the source's matrix (P = R source.P with R a rotation), the inverse of
// BuildFreeMoveCamera: the turn's angles are read off R = P source.P^-1 in the order
// BuildRotation composes them (R = Rx Ry Rz; at ry = +-90 degrees rz is 0). The camera the
// numbers build equals P to rounding, not bit for bit, so a caller that needs the very camera
// renders the one they build. False, values unspecified, when P is no such turn (other
// intrinsics, a skew, a mirror: a column of P source.P^-1 off unit length or off the others'
// perpendicular by more than 1e-9), or source.P is singular.
bool FreeMoveOfCamera(const CViewImage& source, const double cop[3], const double P[3][3],
                      double values[6]);

// The header of the free-move layout, and one of its lines (no line end): the six numbers
// separated by commas, each the shortest text that reads back as the same double (C locale).
constexpr const char* kFreeMoveTraceHeader = "rx,ry,rz,px,py,pz";
std::string FormatPoseTraceRow(const double values[6]);
