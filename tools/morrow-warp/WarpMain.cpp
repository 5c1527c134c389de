// morrow-warp: loads a source view and writes it, or the view of a camera move, as a 24-bit BMP
// or an 8-bit PNG (the output name's extension chooses).
//
//   morrow-warp SOURCE --source -o OUT.(bmp|png)
//   morrow-warp SOURCE --free RX RY RZ PX PY PZ (-o OUT.(bmp|png) | --hint) [--json]
//   morrow-warp SOURCE --focus RX RY RZ ZOOM (-o OUT.(bmp|png) | --hint) [--json]
//   morrow-warp SOURCE --camera CX CY CZ C0 C1 C2 A0 A1 A2 B0 B1 B2 (-o OUT | --hint) [--json]
//   ... [--window X0 Y0 W H] with any move: only that window of the new image plane
//   morrow-warp SOURCE (--free ... | --focus ...) --rgbd-out OUT.png [--rgbd-depth D.(pfm|exr)]
//
// SOURCE is a data file, a stereo folder (im0.png, disp0.pfm, calib.txt), or a colour image
// (.png, .jpg, .jpeg, .tif, .tiff) with --depth FILE and either --intrinsics FX FY CX CY
// [--depth-scale S] or a camera file (--camera FILE, by default the colour image's name with
// the extension .camera), which may also name the depth map.
// Angles are in degrees; the --free position is the absolute new centre of projection; --camera
// gives the new camera in full (the centre, then the matrix columns c, a, b as a data file
// holds them). --camera followed by a name that is not a number is the colour image's camera
// file instead.
// Exit codes (EExit): 0 done, 1 bad arguments, 2 a source that cannot be read or is not complete
// (what was read of a data file is still used; a failed import writes nothing), 3 an output that
// cannot be written, 4 a move too costly to render.
//
// The steps live apart: WarpArgs.cpp parses, WarpLoad.cpp loads the source, WarpRun.cpp warps,
// WarpWrite.cpp writes and reports; WarpTool.h holds what passes between them.
#include "ToolText.h"
#include "WarpTool.h"

int main(int argc, char** argv) {
    InstallToolSinks("morrow-warp");

    WarpArgs args;
    if (const EExit parsed = ParseWarpArgs(argc, argv, args); parsed != EExit::Ok)
        return ExitCode(parsed);
    if (args.bHelp) {
        PrintWarpHelp();
        return ExitCode(EExit::Ok);
    }

    WarpRun run;
    if (const EExit loaded = LoadWarpSource(args, run); loaded != EExit::Ok)
        return ExitCode(loaded);
    if (args.bHint)
        return ExitCode(RunWarpHint(args, run));
    if (const EExit clash = CheckWarpOutputs(args, run); clash != EExit::Ok)
        return ExitCode(clash);
    if (const EExit warped = RunWarpMove(args, run); warped != EExit::Ok)
        return ExitCode(warped);
    return ExitCode(WriteWarpOutputs(args, run));
}
