// morrow-scene: writes the data file of a sample scene, or the ray-cast ground truth of a
// camera move over exactly the window that the warp of that move fills.
//
//   morrow-scene --list
//   morrow-scene [--preset NAME] -o FILE [--shuffle] [--one-line] [--seed N]
//   morrow-scene [--preset NAME] --free RX RY RZ PX PY PZ -o TRUTH.bmp [--mask MASK.bmp]
//   morrow-scene [--preset NAME] --focus RX RY RZ ZOOM -o TRUTH.bmp [--mask MASK.bmp]
//   morrow-scene [--preset NAME] [--size W H] --rgbd COLOUR.png DEPTH.(pfm|exr|png)
//                [--depth-scale S] [--camera FILE]
//   morrow-scene [--preset NAME] [--size W H] --stereo FOLDER [--baseline B]
//
// A ground truth or mask is a BMP or a PNG as its name says. Exit codes (EExit): 0 done, 1 bad
// arguments, 3 an output that cannot be written.
//
// main runs the steps in turn: parse the arguments, check them together, then write the one
// kind of output they ask for.
#include "Scene.h"

#include "ToolArgs.h"
#include "ToolExit.h"
#include "ToolOutput.h"
#include "ToolText.h"
#include "framework/Services.h"
#include "image/ImageFiles.h"
#include "image/ViewImage.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Printed under every argument error by BadArguments, and ahead of kHelp when --help is given.
const char* const kUsage =
    "usage: morrow-scene --list\n"
    "       morrow-scene [--preset NAME] -o DATAFILE [--shuffle] [--one-line] [--seed N]\n"
    "       morrow-scene [--preset NAME] (--free RX RY RZ PX PY PZ | --focus RX RY RZ ZOOM)"
    " -o TRUTH.(bmp|png) [--mask MASK.(bmp|png)]\n"
    "       morrow-scene [--preset NAME] [--size W H] --rgbd COLOUR.png DEPTH.(pfm|exr|png)"
    " [--depth-scale S] [--camera FILE]\n"
    "       morrow-scene [--preset NAME] [--size W H] --stereo FOLDER [--baseline B]";

// Shown only for --help; the exit codes it lists are the values that main passes through ExitCode.
const char* const kHelp =
    "Writes a sample scene, ray-cast from its reference camera:\n"
    "  -o DATAFILE     the 200 x 200 data file\n"
    "  --free/--focus  the ground truth of a camera move over the warp's window (and --mask,\n"
    "                  white where the scene has geometry)\n"
    "  --rgbd          a colour PNG and its depth map along the optical axis (PFM or EXR\n"
    "                  floats, infinity for the sky; or a 16-bit PNG in units of --depth-scale,\n"
    "                  default 0.001, 0 for the sky), and a camera file with the intrinsics\n"
    "                  (--camera, default COLOUR with the extension .camera)\n"
    "  --stereo        a stereo folder: im0.png, im1.png (the second camera, moved by the\n"
    "                  baseline, default 0.3, to the right), disp0.pfm, calib.txt\n"
    "  --size W H      the picture's size for --rgbd and --stereo (default 200 200)\n"
    "A ground truth or mask is .bmp or .png (or a name without an extension, a BMP); no two\n"
    "outputs may be the same file.\n"
    "Exit codes: 0 done, 1 bad arguments (nothing is written), 3 an output that cannot be\n"
    "written. (2, a bad source, and 4, a move too costly, are morrow-warp's; this tool reads no\n"
    "source.)\n";

// Prints the problem and then the usage to stderr, and returns the exit code 1. Every check can
// therefore end with a single return BadArguments(...).
EExit BadArguments(const std::string& strProblem) {
    std::fprintf(stderr, "morrow-scene: %s\n%s\n", strProblem.c_str(), kUsage);
    return EExit::BadArguments;
}

// std::from_chars for an unsigned type accepts digits only, with no sign or spaces, so "-1" fails.
// A value above 4294967295 gives result_out_of_range. The end-pointer test rejects trailing text
// such as "12x", and the first test rejects "".
bool ParseSeed(const char* pszText, unsigned* pnSeed) {
    const char* pEnd = pszText + std::strlen(pszText);
    const std::from_chars_result result = std::from_chars(pszText, pEnd, *pnSeed);
    return *pszText != '\0' && result.ec == std::errc() && result.ptr == pEnd;
}

// Joins the preset names with ", " for the unknown-preset message; for example, the names a and b
// give "a, b".
std::string PresetList() {
    std::string str;
    for (const std::string& strName : ScenePresetNames())
        str += (str.empty() ? "" : ", ") + strName;
    return str;
}

// None means no move was asked for, so the output is a data file or the --rgbd or --stereo views.
enum class ESceneMove { None, Free, Focus };

// Everything the command line says.
struct SceneArgs {
    // With no --preset, the scene is the first name that ScenePresetNames returns.
    std::string strPreset = ScenePresetNames().front();
    std::string strOut, strMask, strRgbdColour, strRgbdDepth, strCamera, strStereo;
    // These defaults are the ones kHelp states; they are used only when the matching option is
    // absent.
    double dDepthScale = 0.001, dBaseline = 0.3;
    // These flags record that an option was given at all. CheckSceneArgs can then reject it with
    // the wrong kind of output even when its value equals the default.
    bool bSize = false, bDepthScale = false, bBaseline = false;
    int nWidth = 200, nHeight = 200;
    SceneOptions options;
    bool bList = false, bHelp = false;
    ESceneMove move = ESceneMove::None;
    // These are the numbers of --free (RX RY RZ PX PY PZ) or of --focus (RX RY RZ ZOOM, which
    // fills only the first four).
    double values[6] = {0, 0, 0, 0, 0, 0};
};

// Both values are taken before any check. They are read as doubles, so "200.0" passes but "200.5"
// fails the floor test. The range 2 to 4096 is checked before the int casts below, so the casts
// cannot overflow.
EExit ParseSize(CArgCursor& cursor, SceneArgs& a) {
    double dW = 0.0, dH = 0.0;
    const char* pszW = cursor.TakeNext();
    const char* pszH = cursor.TakeNext();
    if (!pszH || !ParseNumber(pszW, &dW) || !ParseNumber(pszH, &dH) || dW != std::floor(dW) ||
        dH != std::floor(dH) || dW < 2 || dH < 2 || dW > 4096 || dH > 4096)
        return BadArguments("--size needs two whole numbers from 2 to 4096");
    a.nWidth = static_cast<int>(dW);
    a.nHeight = static_cast<int>(dH);
    a.bSize = true;
    return EExit::Ok;
}

EExit ParseMove(const std::string& strArg, CArgCursor& cursor, SceneArgs& a) {
    // A second move is rejected even when it repeats the first option.
    if (a.move != ESceneMove::None)
        return BadArguments("only one of --free and --focus");
    a.move = strArg == "--free" ? ESceneMove::Free : ESceneMove::Focus;
    // --free fills values[0..5]; --focus fills values[0..3].
    const int nCount = a.move == ESceneMove::Free ? 6 : 4;
    for (int k = 0; k < nCount; ++k) {
        const char* pszValue = cursor.TakeNext();
        if (!pszValue)
            return BadArguments(strArg + " needs " + std::to_string(nCount) + " numbers");
        // The first value that is not a number stops parsing with exit 1.
        if (!ParseNumber(pszValue, &a.values[k]))
            return BadArguments(strArg + ": \"" + pszValue + "\" is not a number");
    }
    return EExit::Ok;
}

// The options with one value: a name, a number above 0, or the seed.
EExit ParseValue(const std::string& strArg, CArgCursor& cursor, SceneArgs& a) {
    // Every option routed here takes exactly one value, so the value is taken before branching on
    // the name.
    const char* pszValue = cursor.TakeNext();
    if (strArg == "--depth-scale" || strArg == "--baseline") {
        double dValue = 0.0;
        // The test !(dValue > 0.0) also rejects a NaN, because every comparison with NaN is false.
        if (!pszValue || !ParseNumber(pszValue, &dValue) || !(dValue > 0.0))
            return BadArguments(strArg + " needs a number above 0");
        (strArg == "--baseline" ? a.dBaseline : a.dDepthScale) = dValue;
        (strArg == "--baseline" ? a.bBaseline : a.bDepthScale) = true;
        return EExit::Ok;
    }
    // This test comes after the numeric branch, because that branch reports a missing value with
    // its own message.
    if (!pszValue)
        return BadArguments(strArg + " needs a value");
    if (strArg == "--seed") {
        if (!ParseSeed(pszValue, &a.options.nSeed))
            return BadArguments(std::string("--seed needs a whole number from 0 to "
                                            "4294967295, not \"") +
                                pszValue + "\"");
        return EExit::Ok;
    }
    // Only the names in IsValueOption reach this point, so anything not matched above is --camera.
    // A name added to IsValueOption without its own branch here would silently fill strCamera.
    std::string& strTarget = strArg == "--preset"   ? a.strPreset
                             : strArg == "-o"       ? a.strOut
                             : strArg == "--mask"   ? a.strMask
                             : strArg == "--stereo" ? a.strStereo
                                                    : a.strCamera;
    strTarget = pszValue;
    return EExit::Ok;
}

// This list must hold exactly the names that ParseValue handles.
bool IsValueOption(const std::string& strArg) {
    for (const char* pszName : {"--preset", "-o", "--mask", "--seed", "--stereo", "--camera",
                                "--depth-scale", "--baseline"})
        if (strArg == pszName)
            return true;
    return false;
}

// The arguments one by one; --help stops at once with bHelp set.
EExit ParseSceneArgs(int argc, char** argv, SceneArgs& a) {
    // Each pass takes one option, and its parser consumes that option's values from the same
    // cursor.
    CArgCursor cursor(argc, argv);
    while (cursor.Advance()) {
        const std::string strArg = cursor.Current();
        EExit result = EExit::Ok;
        // Returns at once, so arguments after --help are never checked and no preset is built.
        if (strArg == "--help" || strArg == "-h") {
            a.bHelp = true;
            return EExit::Ok;
        } else if (strArg == "--list") {
            a.bList = true;
        } else if (strArg == "--size") {
            result = ParseSize(cursor, a);
        } else if (strArg == "--rgbd") {
            const char* pszColour = cursor.TakeNext();
            const char* pszDepth = cursor.TakeNext();
            if (!pszDepth)
                return BadArguments("--rgbd needs COLOUR.png and DEPTH.(pfm|exr|png)");
            a.strRgbdColour = pszColour;
            a.strRgbdDepth = pszDepth;
        } else if (IsValueOption(strArg)) {
            result = ParseValue(strArg, cursor, a);
        } else if (strArg == "--shuffle") {
            a.options.bShuffle = true;
        } else if (strArg == "--one-line") {
            a.options.bOneLine = true;
        } else if (strArg == "--free" || strArg == "--focus") {
            result = ParseMove(strArg, cursor, a);
        } else {
            // Any other word is rejected, a bare file name included: this tool takes no positional
            // argument.
            return BadArguments("unknown argument \"" + strArg + "\"");
        }
        // A sub-parser that fails has already printed its message, so its code is passed up
        // unchanged.
        if (result != EExit::Ok)
            return result;
    }
    return EExit::Ok;
}

// The colour image's name with the extension .camera (or added, when it has none).
std::string DefaultCameraPath(const std::string& strColour) {
    const size_t nSlash = strColour.rfind('/');
    const size_t nDot = strColour.rfind('.');
    return (nDot != std::string::npos && (nSlash == std::string::npos || nDot > nSlash)
                ? strColour.substr(0, nDot)
                : strColour) +
           ".camera";
}

// Only str is lower-cased, so pszEnd must be given in lower case; for example, "A.PNG" ends with
// ".png".
bool EndsWithNoCase(const std::string& str, const char* pszEnd) {
    const size_t nEnd = std::strlen(pszEnd);
    if (str.size() < nEnd)
        return false;
    for (size_t i = 0; i < nEnd; ++i)
        if (std::tolower(static_cast<unsigned char>(str[str.size() - nEnd + i])) != pszEnd[i])
            return false;
    return true;
}

// The names of the outputs: formats the writers know, and no two of them the same file.
EExit CheckSceneOutputs(const SceneArgs& a) {
    // For a data file or --stereo this list stays empty.
    std::vector<std::string> outputs;
    if (!a.strRgbdColour.empty()) {
        if (!EndsWithNoCase(a.strRgbdColour, ".png"))
            return BadArguments("--rgbd " + a.strRgbdColour + ": the colour image is a .png");
        if (!EndsWithNoCase(a.strRgbdDepth, ".pfm") && !EndsWithNoCase(a.strRgbdDepth, ".exr") &&
            !EndsWithNoCase(a.strRgbdDepth, ".png"))
            return BadArguments("--rgbd " + a.strRgbdDepth +
                                ": the depth map is a .pfm, .exr or 16-bit .png");
        // The camera file is listed too, so it may not share a name with the colour image or the
        // depth map. It uses the same default as WriteRgbdOrStereo.
        outputs = {a.strRgbdColour, a.strRgbdDepth,
                   a.strCamera.empty() ? DefaultCameraPath(a.strRgbdColour) : a.strCamera};
    } else if (a.move != ESceneMove::None) {
        // An empty --mask is skipped here, since no mask was asked for.
        for (const std::string& strName : {a.strOut, a.strMask})
            if (!strName.empty() && !IsWritableColourOutput(strName))
                return BadArguments(strName + ": a ground truth or mask is written as .bmp or "
                                              ".png (or a name without an extension, a BMP)");
        outputs = {a.strOut, a.strMask};
    }
    std::string strProblem;
    // The check runs with an empty second list. On failure it prints its own message, without the
    // usage, and exits 1 before anything is written.
    if (!CheckOutputsApart(outputs, {}, &strProblem)) {
        std::fprintf(stderr, "morrow-scene: %s (nothing was written)\n", strProblem.c_str());
        return EExit::BadArguments;
    }
    return EExit::Ok;
}

// The checks that need the whole command line (after the preset is known to exist).
EExit CheckSceneArgs(const SceneArgs& a) {
    // The bools add as 0 or 1 to count how many output kinds were named; for example, -o together
    // with --stereo gives 2.
    const int nKinds = !a.strOut.empty() + !a.strRgbdColour.empty() + !a.strStereo.empty();
    if (nKinds > 1)
        return BadArguments("only one of -o, --rgbd and --stereo");
    // --size with a data file or a move is rejected, because those are always 200 x 200.
    if (a.bSize && a.strRgbdColour.empty() && a.strStereo.empty())
        return BadArguments("--size goes with --rgbd or --stereo (a data file is 200 x 200)");
    if ((a.bDepthScale || !a.strCamera.empty()) && a.strRgbdColour.empty())
        return BadArguments("--depth-scale and --camera go with --rgbd");
    if (a.bBaseline && a.strStereo.empty())
        return BadArguments("--baseline goes with --stereo");
    // The RGB-D and stereo writers take no move and no data-file options, so any of these with
    // them is an error.
    if ((!a.strRgbdColour.empty() || !a.strStereo.empty()) &&
        (a.move != ESceneMove::None || !a.strMask.empty() || a.options.bShuffle ||
         a.options.bOneLine))
        return BadArguments("--rgbd and --stereo write the reference view: no move, --mask, "
                            "--shuffle or --one-line");
    // The name checks come last, so a wrong combination, such as --rgbd with --mask, is reported
    // before any problem with a file name.
    return CheckSceneOutputs(a);
}

// CheckSceneArgs has already ensured that exactly one of --rgbd and --stereo is set. A write
// failure prints the writer's own error and exits 3.
EExit WriteRgbdOrStereo(const SceneArgs& a) {
    std::string strError;
    bool bWritten;
    if (!a.strRgbdColour.empty()) {
        // This repeats the default that CheckSceneOutputs checked, so the name that was checked is
        // the name that is written.
        const std::string strCamera =
            a.strCamera.empty() ? DefaultCameraPath(a.strRgbdColour) : a.strCamera;
        bWritten = WriteSceneRgbd(a.strPreset, a.nWidth, a.nHeight, a.strRgbdColour, a.strRgbdDepth,
                                  strCamera, a.dDepthScale, &strError);
    } else {
        bWritten =
            WriteSceneStereo(a.strPreset, a.nWidth, a.nHeight, a.dBaseline, a.strStereo, &strError);
    }
    if (!bWritten) {
        std::fprintf(stderr, "morrow-scene: %s\n", strError.c_str());
        return EExit::CannotWrite;
    }
    return EExit::Ok;
}

// The ray-cast ground truth of the move over the window its warp fills, and its mask.
EExit WriteTruth(const SceneArgs& a, const CViewImage& probe) {
    // The real move gives the moved camera and the window the warp fills.
    std::unique_ptr<CViewImage> pMoved;
    // --free turns the camera by three angles and places its centre at PX PY PZ. --focus passes
    // the fourth value as the zoom. Both moves start from the reference image, probe.
    if (a.move == ESceneMove::Free) {
        const double position[3] = {a.values[3], a.values[4], a.values[5]};
        pMoved =
            std::make_unique<CViewImage>(a.values[0], a.values[1], a.values[2], position, probe);
    } else {
        pMoved =
            std::make_unique<CViewImage>(a.values[0], a.values[1], a.values[2], a.values[3], probe);
    }
    // Only messages that occurred more than once are reported here, each with its count.
    const WarpReport& report = pMoved->GetWarpReport();
    for (const WarpReport::Message& message : report.messages)
        if (message.nCount > 1)
            std::fprintf(stderr, "morrow-scene: message \"%s\" occurred %lld times in the warp\n",
                         message.strText.c_str(), static_cast<long long>(message.nCount));
    SceneTruth truth;
    // The window's offset comes from the warp report and its size from the moved image, so the
    // truth covers exactly the window the warp fills. A window that cannot be cast comes from the
    // move on the command line, hence exit 1 rather than 3.
    if (!RayCastScene(a.strPreset, pMoved->GetCOP(), pMoved->GetP(), report.nXOff, report.nYOff,
                      pMoved->GetWidth(), pMoved->GetHeight(), truth)) {
        std::fprintf(stderr, "morrow-scene: the window of this move (%d x %d) cannot be ray-cast\n",
                     pMoved->GetWidth(), pMoved->GetHeight());
        return EExit::BadArguments;
    }
    // The mask is read with the same index below, one entry per sample.
    const size_t nCount = truth.samples.size();
    // This image only carries the cast samples to WriteImageFile, with the size RayCastScene
    // reports.
    CViewImage image;
    image.SetWidth(truth.nWidth);
    image.SetHeight(truth.nHeight);
    PixelSample* pSamples = new PixelSample[nCount];
    std::copy(truth.samples.begin(), truth.samples.end(), pSamples);
    image.SetSamples(pSamples);
    // The truth is written before the mask, so a mask that cannot be written leaves the truth
    // already on disk, and the exit code is 3.
    if (!WriteImageFile(image, a.strOut.c_str())) {
        std::fprintf(stderr, "morrow-scene: %s: cannot write the image\n", a.strOut.c_str());
        return EExit::CannotWrite;
    }
    if (!a.strMask.empty()) {
        PixelSample* pMask = new PixelSample[nCount];
        for (size_t i = 0; i < nCount; ++i) {
            const double d = truth.mask[i] ? 255.0 : 0.0;
            // White (255) marks geometry and black (0) marks none; the fourth component is 0.
            pMask[i] = {d, d, d, 0.0};
        }
        // The same image keeps its size and gets the mask's samples in place of the truth.
        image.SetSamples(pMask);
        if (!WriteImageFile(image, a.strMask.c_str())) {
            std::fprintf(stderr, "morrow-scene: %s: cannot write the mask\n", a.strMask.c_str());
            return EExit::CannotWrite;
        }
    }
    return EExit::Ok;
}

// The data file, or the ground truth of a move, to -o.
EExit WriteOutput(const SceneArgs& a, const CViewImage& probe) {
    // -o is required only on this path, which is reached after the --rgbd and --stereo outputs
    // have been handled.
    if (a.strOut.empty())
        return BadArguments("-o FILE is missing");
    if (a.move == ESceneMove::None) {
        // A mask is written only alongside a move's ground truth.
        if (!a.strMask.empty())
            return BadArguments("--mask goes with --free or --focus");
        if (!WriteSceneDataFile(a.strPreset, a.strOut, a.options)) {
            std::fprintf(stderr, "morrow-scene: %s: cannot write the data file\n",
                         a.strOut.c_str());
            return EExit::CannotWrite;
        }
        return EExit::Ok;
    }
    // --shuffle and --one-line shape only the data file, so they are refused when a move is given.
    if (a.options.bShuffle || a.options.bOneLine)
        return BadArguments("--shuffle and --one-line go with a data file, not with a move");
    return WriteTruth(a, probe);
}

// The order matters. --help and --list return before any preset is built, so --list works even
// with an unknown --preset. The preset is checked before CheckSceneArgs, and the probe built here
// is the reference view that a move starts from.
EExit RunScene(int argc, char** argv) {
    SceneArgs a;
    if (const EExit bad = ParseSceneArgs(argc, argv, a); bad != EExit::Ok)
        return bad;
    if (a.bHelp) {
        std::printf("%s\n%s", kUsage, kHelp);
        return EExit::Ok;
    }
    if (a.bList) {
        for (const std::string& strName : ScenePresetNames())
            std::printf("%s\n", strName.c_str());
        return EExit::Ok;
    }
    CViewImage probe;
    if (!BuildSceneImage(a.strPreset, probe))
        return BadArguments("unknown preset \"" + a.strPreset + "\" (presets: " + PresetList() +
                            ")");
    if (const EExit bad = CheckSceneArgs(a); bad != EExit::Ok)
        return bad;
    if (!a.strRgbdColour.empty() || !a.strStereo.empty())
        return WriteRgbdOrStereo(a);
    return WriteOutput(a, probe);
}

} // namespace

int main(int argc, char** argv) {
    // Messages (from the warp that sizes the window) go to stderr; traces only on request.
    InstallToolSinks("morrow-scene");
    // ExitCode turns the EExit into main's return value: 0, 1 or 3 for this tool.
    return ExitCode(RunScene(argc, argv));
}
