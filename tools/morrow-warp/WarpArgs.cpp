// The command line of morrow-warp: one small parser per option, found by name in a table, then
// the checks that need all of them. A new option is a function and a row of the table.
#include "ToolArgs.h"
#include "ToolOutput.h"
#include "WarpTool.h"
#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Printed under every argument error, and ahead of kHelp for --help.
const char* const kUsage =
    "usage: morrow-warp SOURCE (--source | --free RX RY RZ PX PY PZ | --focus RX RY RZ ZOOM\n"
    "                          | --camera CX CY CZ C0 C1 C2 A0 A1 A2 B0 B1 B2)\n"
    "                   (-o OUT.(bmp|png) [--window X0 Y0 W H] | --hint) [--json]\n"
    "           [--rgbd-out OUT.png [--rgbd-depth DEPTH.(pfm|exr)]]\n"
    "       SOURCE: DATAFILE | STEREO-FOLDER | COLOUR --depth DEPTH"
    " [--intrinsics FX FY CX CY] [--depth-scale S] [--camera FILE]";

// Shown only for --help; its exit codes are the EExit values that this parser and the warp return.
const char* const kHelp =
    "Loads a source view and writes it (--source) or the view of a camera move, a BMP or a PNG\n"
    "as the output's name says. Sources:\n"
    "  DATAFILE       the 200 x 200 text data file\n"
    "  FOLDER         a stereo folder: im0.png, disp0.pfm (disparity in pixels), calib.txt\n"
    "                 (cam0, doffs, baseline); the free move to (baseline, 0, 0) is the second\n"
    "                 camera\n"
    "  COLOUR         a PNG, JPEG or TIFF with --depth DEPTH: PFM, EXR or TIFF floats, or 16-bit\n"
    "                 integers times --depth-scale; depth along the optical axis, 0 unknown;\n"
    "                 intrinsics in pixels (row 0 at the top) from --intrinsics or a camera\n"
    "                 file (lines \"fx N\", \"fy N\", \"cx N\", \"cy N\", \"depth_scale N\",\n"
    "                 \"depth FILE\"; by default COLOUR with the extension .camera)\n"
    "The imported camera sits at the origin looking along +z, x right and y up in the picture.\n"
    "Moves: --free turns the camera (degrees about x, y, z) and puts its centre at PX PY PZ;\n"
    "  --focus turns the centre about the centre of the scene bounds and scales its distance;\n"
    "  --camera gives the new camera in full: its centre, then the camera matrix column by\n"
    "  column as a data file holds it, c, a, b (the ray of plane point (x, y) is x a + y b + c).\n"
    "  --window X0 Y0 W H writes only the W x H window of the new image plane from column X0\n"
    "  and row Y0 (the coordinates of the \"window from\" line); what the whole warp has not\n"
    "  drawn there is black.\n"
    "--rgbd-out OUT.png writes a move's result as RGB-D that this tool imports again: the\n"
    "colours as OUT.png, the depth of what was drawn along the new camera's optical axis as\n"
    "OUT.pfm (or --rgbd-depth, .pfm or .exr; 0 where nothing was drawn, infinity for the sky)\n"
    "and the camera file OUT.camera (the intrinsics of the warped window, in the frame of the\n"
    "new camera: its centre at the origin, looking along its own axis). With it, -o may be left\n"
    "out.\n"
    "-o takes .bmp, .png, or a name without an extension (a BMP); no output may be one of the\n"
    "input files or another output.\n"
    "Exit codes: 0 done, 1 bad arguments (an output over an input among them: nothing is\n"
    "written), 2 a bad source, 3 an output that cannot be written, 4 a move too costly to\n"
    "render (nothing is written).\n";

// Prints the problem and the usage to stderr and returns exit code 1, so each check ends with a
// single return.
EExit BadArguments(const std::string& strProblem) {
    std::fprintf(stderr, "morrow-warp: %s\n%s\n", strProblem.c_str(), kUsage);
    return EExit::BadArguments;
}

// A name ending in .pfm or .exr (any case): the float maps the depth of a warp is written as.
bool IsFloatDepthName(const std::string& strPath) {
    // The last four characters are lower-cased; a name shorter than four gives "" and fails. For
    // example, "D.EXR" passes.
    std::string strEnd = strPath.size() >= 4 ? strPath.substr(strPath.size() - 4) : "";
    for (char& ch : strEnd)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return strEnd == ".pfm" || strEnd == ".exr";
}

// A parser of one option: strArg is the option as given, the cursor stands on it and the parser
// takes its values.
using OptionParser = EExit (*)(const std::string& strArg, CArgCursor& cursor, WarpArgs& o);

// The first mode given wins, and any later one is rejected, even a repeat of the same option.
EExit SetMode(EWarpMode mode, WarpArgs& o) {
    if (o.mode != EWarpMode::None)
        return BadArguments("only one of --source, --free, --focus and --camera");
    o.mode = mode;
    return EExit::Ok;
}

// --camera CX CY CZ C0 C1 C2 A0 A1 A2 B0 B1 B2: a camera in full, the numbers a data file holds.
EExit ParsePose(CArgCursor& cursor, WarpArgs& o) {
    if (const EExit bad = SetMode(EWarpMode::Pose, o); bad != EExit::Ok)
        return bad;
    double numbers[12];
    for (int k = 0; k < 12; ++k) {
        // The next word is only peeked, so a word that is not a number stays for the next option.
        // When no arguments remain, "" is passed and the test below reports how many numbers were
        // read.
        const char* pszNumber = cursor.HasNext() ? cursor.PeekNext() : "";
        bool bFinite = false;
        // A word that reads as a number but is not finite gets its own message, separate from one
        // that is not a number at all.
        if (ReadCNumber(pszNumber, &numbers[k], &bFinite)) {
            cursor.TakeNext();
            if (!bFinite)
                return BadArguments("--camera: \"" + std::string(pszNumber) +
                                    "\" is not a finite number");
            continue;
        }
        // The end of the arguments or the next option: numbers are missing.
        if (!cursor.HasNext() ||
            (pszNumber[0] == '-' && std::isalpha(static_cast<unsigned char>(pszNumber[1]))))
            return BadArguments("--camera needs 12 numbers (CX CY CZ, then the matrix "
                                "columns c, a, b), got " +
                                std::to_string(k));
        return BadArguments("--camera: \"" + std::string(pszNumber) + "\" is not a number");
    }
    // The numbers come in the data file's order, c, a, b, and are stored as the matrix columns 2,
    // 0 and 1, so that P times (x, y, 1) is x a + y b + c. For example, --camera 0 0 0 0 0 1 1 0 0
    // 0 1 0 gives the centre at the origin, c = (0, 0, 1), a = (1, 0, 0) and b = (0, 1, 0).
    for (int r = 0; r < 3; ++r) {
        o.cop[r] = numbers[r];
        o.P[r][2] = numbers[3 + r]; // c
        o.P[r][0] = numbers[6 + r]; // a
        o.P[r][1] = numbers[9 + r]; // b
    }
    return EExit::Ok;
}

// --camera is a camera in full when a number follows it, else the colour image's camera file.
EExit ParseCamera(const std::string& strArg, CArgCursor& cursor, WarpArgs& o) {
    double dFirst;
    bool bFirstFinite;
    // The first number is only peeked, so ParsePose reads it again as CX. For example, "--camera
    // 1.5 ..." is a pose and "--camera view.camera" names a file.
    if (cursor.HasNext() && ReadCNumber(cursor.PeekNext(), &dFirst, &bFirstFinite))
        return ParsePose(cursor, o);
    if (!cursor.HasNext())
        return BadArguments(strArg + " needs a file name");
    // The file name is kept as given; CheckWarpArgs allows it only with a colour image and without
    // --intrinsics.
    o.strCamera = cursor.TakeNext();
    return EExit::Ok;
}

// All four values are read first, then W and H are checked. The sides are tested before the area,
// and the area is computed as long from values already limited by kMaxWindowSide.
EExit ParseWindow(const std::string&, CArgCursor& cursor, WarpArgs& o) {
    static const char* const kNames[4] = {"X0", "Y0", "W", "H"};
    for (int k = 0; k < 4; ++k) {
        const char* pszValue = cursor.TakeNext();
        if (!pszValue)
            return BadArguments("--window needs 4 whole numbers (X0 Y0 W H)");
        if (!ReadInt(pszValue, &o.window[k]))
            return BadArguments("--window: " + std::string(kNames[k]) + " \"" + pszValue +
                                "\" is not a whole number");
    }
    if (o.window[2] < 1 || o.window[3] < 1 || o.window[2] > CViewImage::kMaxWindowSide ||
        o.window[3] > CViewImage::kMaxWindowSide ||
        static_cast<long>(o.window[2]) * o.window[3] > CViewImage::kMaxWindowArea)
        return BadArguments("--window: W and H must be 1 to " +
                            std::to_string(CViewImage::kMaxWindowSide) + " and W x H at most " +
                            std::to_string(CViewImage::kMaxWindowArea));
    // bWindow lets CheckWarpArgs refuse --window with --source, --hint or --rgbd-out.
    o.bWindow = true;
    return EExit::Ok;
}

// --source, --free RX RY RZ PX PY PZ, --focus RX RY RZ ZOOM.
EExit ParseMove(const std::string& strArg, CArgCursor& cursor, WarpArgs& o) {
    const EWarpMode mode = strArg == "--source" ? EWarpMode::Source
                           : strArg == "--free" ? EWarpMode::Free
                                                : EWarpMode::Focus;
    if (const EExit bad = SetMode(mode, o); bad != EExit::Ok)
        return bad;
    // --source takes no numbers, so the loop is skipped; --free takes 6 and --focus takes 4.
    const int nCount = mode == EWarpMode::Source ? 0 : (mode == EWarpMode::Free ? 6 : 4);
    for (int k = 0; k < nCount; ++k) {
        const char* pszValue = cursor.TakeNext();
        if (!pszValue)
            return BadArguments(strArg + " needs " + std::to_string(nCount) + " numbers");
        // Values may be negative: "-1.5" here is a number, not an option.
        if (!ParseNumber(pszValue, &o.values[k]))
            return BadArguments(strArg + ": \"" + pszValue + "\" is not a number");
    }
    return EExit::Ok;
}

// The options that take one file name.
EExit ParseFileName(const std::string& strArg, CArgCursor& cursor, WarpArgs& o) {
    const char* pszName = cursor.TakeNext();
    if (!pszName)
        return BadArguments(strArg + " needs a file name");
    // --rgbd-depth is the remaining case. This chain must match the rows of kOptions that use
    // ParseFileName.
    std::string& strTarget = strArg == "-o"           ? o.strOut
                             : strArg == "--depth"    ? o.strDepth
                             : strArg == "--rgbd-out" ? o.strRgbdOut
                                                      : o.strRgbdDepth;
    strTarget = pszName;
    return EExit::Ok;
}

// The values are read in the order fx, fy, cx, cy; only fx and fy are restricted.
EExit ParseIntrinsics(const std::string&, CArgCursor& cursor, WarpArgs& o) {
    for (int k = 0; k < 4; ++k) {
        const char* pszValue = cursor.TakeNext();
        if (!pszValue)
            return BadArguments("--intrinsics needs 4 numbers (fx fy cx cy)");
        if (!ParseNumber(pszValue, &o.intrinsics[k]))
            return BadArguments("--intrinsics: \"" + std::string(pszValue) + "\" is not a number");
    }
    // The warp divides by fx and fy: a value so small that 1/fx overflows is no focal length.
    for (int k = 0; k < 2; ++k)
        if (!(o.intrinsics[k] > 0.0) || !std::isfinite(1.0 / o.intrinsics[k]))
            return BadArguments("--intrinsics: fx and fy must be above 0 (and 1/fx, 1/fy "
                                "finite)");
    // bIntrinsics lets CheckWarpArgs refuse --intrinsics together with --camera FILE or without a
    // colour image.
    o.bIntrinsics = true;
    return EExit::Ok;
}

EExit ParseDepthScale(const std::string&, CArgCursor& cursor, WarpArgs& o) {
    const char* pszValue = cursor.TakeNext();
    // Depths become disparities 1 / (d * scale): a scale whose reciprocal overflows makes every
    // one of them infinite.
    if (!pszValue || !ParseNumber(pszValue, &o.dDepthScale) || !(o.dDepthScale > 0.0) ||
        !std::isfinite(1.0 / o.dDepthScale))
        return BadArguments("--depth-scale needs a number above 0 (and 1/S finite)");
    // bDepthScale records that the option was given, for the colour-image check in CheckWarpArgs.
    o.bDepthScale = true;
    return EExit::Ok;
}

// Only --hint and --json are routed here; any other name would set bJson.
EExit ParseFlag(const std::string& strArg, CArgCursor&, WarpArgs& o) {
    (strArg == "--hint" ? o.bHint : o.bJson) = true;
    return EExit::Ok;
}

struct OptionRow {
    const char* pszName;
    OptionParser parse;
};

// Options are found by their exact name. The --camera row handles both a full camera and a camera
// file, and the three moves share ParseMove.
const OptionRow kOptions[] = {
    {"--source", ParseMove},
    {"--free", ParseMove},
    {"--focus", ParseMove},
    {"--camera", ParseCamera},
    {"--window", ParseWindow},
    {"-o", ParseFileName},
    {"--depth", ParseFileName},
    {"--rgbd-out", ParseFileName},
    {"--rgbd-depth", ParseFileName},
    {"--intrinsics", ParseIntrinsics},
    {"--depth-scale", ParseDepthScale},
    {"--hint", ParseFlag},
    {"--json", ParseFlag},
};

// The checks that need the whole command line.
EExit CheckWarpArgs(const WarpArgs& o) {
    if (o.strData.empty())
        return BadArguments(
            "the source is missing (a data file, a stereo folder or a colour image)");
    // The source counts as a colour image when --depth is given or when its name is an image name;
    // only then are the camera options allowed.
    if (o.strDepth.empty() && !IsImageName(o.strData) &&
        (o.bIntrinsics || o.bDepthScale || !o.strCamera.empty()))
        return BadArguments("--intrinsics, --depth-scale and --camera go with a colour image");
    if (o.bIntrinsics && !o.strCamera.empty())
        return BadArguments("give --intrinsics or --camera, not both");
    if (o.mode == EWarpMode::None)
        return BadArguments("say --source, --free, --focus or --camera");
    if (o.bHint && o.mode == EWarpMode::Source)
        return BadArguments("--hint goes with --free, --focus or --camera");
    // --window picks part of a written image, so it needs a move without --hint.
    if (o.bWindow && (o.mode == EWarpMode::Source || o.bHint))
        return BadArguments("--window goes with a move that writes an image");
    if (o.bHint && !o.strOut.empty())
        return BadArguments("--hint writes no image: leave out -o");
    if (!o.strRgbdDepth.empty() && o.strRgbdOut.empty())
        return BadArguments("--rgbd-depth goes with --rgbd-out");
    if (!o.strRgbdOut.empty() && (o.mode == EWarpMode::Source || o.bHint))
        return BadArguments("--rgbd-out writes the result of --free, --focus or --camera");
    if (!o.strRgbdOut.empty() && o.bWindow)
        return BadArguments("--rgbd-out writes the whole warp: leave out --window");
    // The RGB-D colour image must be a .png; the depth map and the .camera file are named after
    // it.
    if (!o.strRgbdOut.empty() && !IsPngName(o.strRgbdOut))
        return BadArguments("--rgbd-out needs a .png name (the colour image)");
    if (!o.strOut.empty() && !IsWritableColourOutput(o.strOut))
        return BadArguments("-o " + o.strOut +
                            ": the picture is written as .bmp or .png (or a name without an "
                            "extension, a BMP)");
    if (!o.strRgbdDepth.empty() && !IsFloatDepthName(o.strRgbdDepth))
        return BadArguments("--rgbd-depth " + o.strRgbdDepth +
                            ": the depth of a warp is written as .pfm or .exr");
    // A run must produce something: -o, --rgbd-out or --hint.
    if (!o.bHint && o.strOut.empty() && o.strRgbdOut.empty())
        return BadArguments("-o OUT.bmp is missing (a .png name writes a PNG)");
    return EExit::Ok;
}

} // namespace

// --help returns before CheckWarpArgs, so asking for help never fails on a missing source.
EExit ParseWarpArgs(int argc, char** argv, WarpArgs& o) {
    CArgCursor cursor(argc, argv);
    while (cursor.Advance()) {
        const std::string strArg = cursor.Current();
        if (strArg == "--help" || strArg == "-h") {
            o.bHelp = true;
            return EExit::Ok;
        }
        OptionParser parse = nullptr;
        // The loop does not stop at a match; with unique names this makes no difference.
        for (const OptionRow& row : kOptions)
            if (strArg == row.pszName)
                parse = row.parse;
        if (parse) {
            if (const EExit bad = parse(strArg, cursor, o); bad != EExit::Ok)
                return bad;
        } else if (!strArg.empty() && strArg[0] == '-' && strArg != "-") {
            return BadArguments("unknown option \"" + strArg + "\"");
        } else if (o.strData.empty()) {
            o.strData = strArg;
        } else {
            return BadArguments("more than one source (\"" + o.strData + "\", \"" + strArg + "\")");
        }
    }
    // The whole-line checks run only after every option has been read.
    return CheckWarpArgs(o);
}

void PrintWarpHelp() {
    // Prints the usage and then the help, in the same layout as morrow-scene.
    std::printf("%s\n%s", kUsage, kHelp);
}
