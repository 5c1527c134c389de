// The hostile table: each case runs morrow-warp or morrow-scene as a process on files made here,
// within 5 seconds and 1 GiB of address space, and checks the exit code, that a failure names
// the file and the fault on stderr, that the files it must not touch are byte for byte as they
// were, and that no picture is written under a name of another format.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataFiles.h"
#include "HostileFiles.h"
#include "RunTool.h"
#include "TestSupport.h"

namespace {

// The bound is processor time (SIGXCPU past it); a process that blocks uses none, so a wall-clock
// limit, generous enough for a loaded machine, catches it instead.
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves terabytes of address space and runs several times slower.
constexpr int kSeconds = 20;
constexpr bool kLimitAddressSpace = false;
#else
constexpr int kSeconds = 5;
constexpr bool kLimitAddressSpace = true;
#endif
constexpr int kWallSeconds = 6 * kSeconds;
constexpr rlim_t kAddressSpace = rlim_t(1) << 30;

struct Step {
    std::vector<std::string> argv; // "@warp", "@scene" for the tools; "%/" starts a scratch path
    std::vector<int> exits;        // the exit codes allowed
};

struct HostileCase {
    const char* pszName;
    std::function<void(const std::string& strDir)> prepare; // makes the inputs
    std::vector<Step> steps;
    // On a non-zero exit of the last step, stderr must name the file and the fault: each
    // "; "-separated part must occur (any case), a part "a|b" as a or as b.
    std::string strMessage = {};
    std::vector<std::string> survivors = {}; // files that must keep their bytes
    std::vector<std::string> absent = {};    // files that must not exist afterwards
    std::vector<std::string> notBmp = {};    // files that, when written, must not be a BMP
};

std::string ToolPath(const std::string& strName) {
#if defined(MORROW_WARP_PATH) && defined(MORROW_SCENE_PATH)
    return strName == "@warp" ? MORROW_WARP_PATH : MORROW_SCENE_PATH;
#else
    (void)strName;
    return std::string();
#endif
}

// Runs morrow-scene for a fixture; the test stops when it fails.
void Scene(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ToolPath("@scene")};
    argv.insert(argv.end(), args.begin(), args.end());
    const ToolResult r = RunTool(argv, 120);
    ASSERT_EQ(r.nExitCode, 0) << r.Describe();
}

// A 16 x 16 RGB-D set: small.png, small.pfm (floats), small.camera naming small.pfm.
void SmallRgbd(const std::string& strDir) {
    Scene({"--size", "16", "16", "--rgbd", strDir + "/small.png", strDir + "/small.pfm"});
}

void Copy(const std::string& strFrom, const std::string& strTo) {
    WriteFileBytes(strTo, ReadFileBytes(strFrom));
}

const std::vector<std::string> kFree = {"--free", "0", "0", "0", "0", "0", "0.01"};

std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The small colour image with this depth map and its intrinsics on the command line, a small
// move, written to strOut.
std::vector<std::string> WarpSmallDepth(const std::string& strDepth,
                                        const std::string& strOut = "%/out.png") {
    return Args({"@warp", "%/small.png", "--depth", strDepth, "--intrinsics", "14", "14", "8", "8",
                 "-o", strOut},
                kFree);
}

// Stereo folder of 16 x 16 in %/st, then calib.txt replaced by strCalib (when not empty).
void StereoWithCalib(const std::string& strDir, const std::string& strCalib) {
    Scene({"--size", "16", "16", "--stereo", strDir + "/st"});
    if (!strCalib.empty())
        WriteFileBytes(strDir + "/st/calib.txt", strCalib);
}

void MakeFifo(const std::string& strPath) {
    unlink(strPath.c_str());
    ASSERT_EQ(mkfifo(strPath.c_str(), 0644), 0) << strPath;
}

// Outputs that would destroy inputs, sets that must be written whole, names of other formats.
void AddOutputCases(std::vector<HostileCase>& cases) {
    const std::vector<int> kBadArguments = {1};
    const std::vector<std::string> kSmallSet = {"%/small.png", "%/small.pfm", "%/small.camera"};
    cases.push_back(
        {"OutputOverTheColourImage",
         SmallRgbd,
         {{Args({"@warp", "%/small.png"}, Args(kFree, {"-o", "%/small.png"})), kBadArguments}},
         "small.png; input",
         kSmallSet});
    cases.push_back({"RgbdOutOverTheSource",
                     SmallRgbd,
                     {{Args({"@warp", "%/small.png"}, Args(kFree, {"--rgbd-out", "%/small.png"})),
                       kBadArguments}},
                     "small.png|small.pfm|small.camera; input",
                     kSmallSet});
    cases.push_back({"RgbdDepthOverTheInputThroughALink",
                     [](const std::string& d) {
                         SmallRgbd(d);
                         ASSERT_EQ(symlink((d + "/small.pfm").c_str(), (d + "/link.pfm").c_str()),
                                   0);
                     },
                     {{Args({"@warp", "%/small.png"},
                            Args(kFree, {"--rgbd-out", "%/new.png", "--rgbd-depth", "%/link.pfm"})),
                       kBadArguments}},
                     "link.pfm; input",
                     kSmallSet,
                     {"%/new.png", "%/new.camera"}});
    cases.push_back({"DataFileOverItselfThroughAnotherPath",
                     [](const std::string& d) {
                         WriteFileBytes(d + "/scene.txt", JoinTokens(SceneTokens(), "\n"));
                         ASSERT_EQ(link((d + "/scene.txt").c_str(), (d + "/hard.bmp").c_str()), 0);
                     },
                     {{{"@warp", "%/scene.txt", "--source", "-o", "%/hard.bmp"}, kBadArguments}},
                     "hard.bmp; input",
                     {"%/scene.txt"}});
    // A folder where the camera file goes: the colour and depth already there stay as they were.
    cases.push_back(
        {"RgbdSetIsWrittenWholeOrNotAtAll",
         [](const std::string& d) {
             SmallRgbd(d);
             Copy(d + "/small.png", d + "/keep.png");
             Copy(d + "/small.pfm", d + "/keep.pfm");
             ASSERT_EQ(mkdir((d + "/keep.camera").c_str(), 0755), 0);
         },
         {{Args({"@warp", "%/small.png"}, Args(kFree, {"--rgbd-out", "%/keep.png"})), {3}}},
         "keep.camera",
         {"%/keep.png", "%/keep.pfm"}});
    cases.push_back({"SceneDepthOverItsColour",
                     [](const std::string& d) { WriteFileBytes(d + "/a.png", "keep me"); },
                     {{{"@scene", "--rgbd", "%/a.png", "%/a.png"}, kBadArguments}},
                     "a.png",
                     {"%/a.png"}});
    cases.push_back(
        {"SceneCameraFileOverItsColour",
         [](const std::string& d) { WriteFileBytes(d + "/a.png", "keep me"); },
         {{{"@scene", "--rgbd", "%/a.png", "%/a.pfm", "--camera", "%/a.png"}, kBadArguments}},
         "a.png",
         {"%/a.png"},
         {"%/a.pfm"}});
    // The writer's own output imports again, whatever its name holds.
    cases.push_back(
        {"HashInTheNameRoundTrips",
         SmallRgbd,
         {{Args({"@warp", "%/small.png"}, Args(kFree, {"--rgbd-out", "%/shot#1.png"})), {0}},
          {{"@warp", "%/shot#1.png", "--source", "-o", "%/back.png"}, {0}}},
         "",
         kSmallSet,
         {},
         {}});
    cases.push_back({"UnknownExtensionIsRefused",
                     SmallRgbd,
                     {{WarpSmallDepth("%/small.pfm", "%/x.gif"), kBadArguments}},
                     "x.gif",
                     {},
                     {"%/x.gif"}});
    // JPEG is written once a writer knows it; until then refused. Never a BMP named .jpg.
    cases.push_back({"JpegNameIsNeverABmp",
                     SmallRgbd,
                     {{WarpSmallDepth("%/small.pfm", "%/x.jpg"), {0, 1}}},
                     "x.jpg",
                     {},
                     {},
                     {"%/x.jpg"}});
    // Disparity 1 on every third diagonal, 0 elsewhere, seen from an epipole at infinity.
    cases.push_back({"DenseDiagonalsAreBounded",
                     [](const std::string& d) {
                         WriteFileBytes(d + "/diag.txt",
                                        JoinTokens(DiagonalStepTokens(3, 1000000, 0.0, 1.0), "\n"));
                     },
                     {{{"@warp", "%/diag.txt", "--free", "0", "0", "0", "1e90", "-1e90", "0", "-o",
                        "%/out.bmp"},
                       {0, 4}}},
                     "too costly",
                     {"%/diag.txt"},
                     {},
                     {}});
}

std::vector<HostileCase> HostileCases() {
    const std::vector<int> kBadInput = {2}, kBadArguments = {1};
    std::vector<HostileCase> cases;
    // Decompression bombs: a few hundred kilobytes that declare 8192 x 8192.
    cases.push_back({"PngColourBomb",
                     [](const std::string& d) {
                         SmallRgbd(d);
                         ASSERT_TRUE(WriteZeroPng(d + "/bomb.png", 8192, 8192, false, 200));
                     },
                     {{Args({"@warp", "%/bomb.png", "--depth", "%/small.pfm", "--intrinsics", "14",
                             "14", "8", "8", "-o", "%/out.png"},
                            kFree),
                       kBadInput}},
                     "bomb.png; 8192",
                     {"%/bomb.png"},
                     {},
                     {}});
    cases.push_back({"PngDepthBomb",
                     [](const std::string& d) {
                         SmallRgbd(d);
                         ASSERT_TRUE(WriteZeroPng(d + "/bomb16.png", 8192, 8192, true, 1000));
                     },
                     {{Args({"@warp", "%/small.png", "--depth", "%/bomb16.png", "--intrinsics",
                             "14", "14", "8", "8", "--depth-scale", "0.001", "-o", "%/out.png"},
                            kFree),
                       kBadInput}},
                     "bomb16.png",
                     {},
                     {},
                     {}});
    cases.push_back({"TiffOneHugeTile",
                     [](const std::string& d) {
                         SmallRgbd(d);
                         ASSERT_TRUE(WriteOneTileFloatTiff(d + "/tile.tif", 16384));
                     },
                     {{WarpSmallDepth("%/tile.tif"), kBadInput}},
                     "tile.tif",
                     {},
                     {},
                     {}});
    cases.push_back({"PfmDeclaringTooMuch",
                     [](const std::string& d) {
                         SmallRgbd(d);
                         ASSERT_TRUE(WritePfm(d + "/huge.pfm", 16384, 4096, 16, 1.0f));
                     },
                     {{WarpSmallDepth("%/huge.pfm"), kBadInput}},
                     "huge.pfm",
                     {},
                     {},
                     {}});
    // A source the warp cannot take: never a black 3 x 3 picture and exit 0.
    cases.push_back({"SourceTooWide",
                     [](const std::string& d) {
                         ASSERT_TRUE(WriteZeroPng(d + "/wide.png", 5000, 2, false, 90));
                         ASSERT_TRUE(WritePfm(d + "/wide.pfm", 5000, 2, 10000, 2.0f));
                     },
                     {{Args({"@warp", "%/wide.png", "--depth", "%/wide.pfm", "--intrinsics", "100",
                             "100", "2500", "1", "-o", "%/out.png"},
                            kFree),
                       kBadInput}},
                     "wide.png|wide.pfm; 5000",
                     {},
                     {"%/out.png"},
                     {}});
    // Numbers above 0 whose reciprocals overflow.
    cases.push_back({"IntrinsicsTooSmall",
                     SmallRgbd,
                     {{Args({"@warp", "%/small.png", "--depth", "%/small.pfm", "--intrinsics",
                             "1e-320", "1e-320", "8", "8", "-o", "%/out.png"},
                            kFree),
                       {1, 2}}},
                     "intrinsics|fx",
                     {},
                     {"%/out.png"}});
    cases.push_back(
        {"DepthScaleTooSmall",
         [](const std::string& d) {
             Scene({"--size", "16", "16", "--rgbd", d + "/s16.png", d + "/s16d.png"});
         },
         {{Args({"@warp", "%/s16.png", "--depth-scale", "1e-310", "-o", "%/out.png"}, kFree),
           {1, 2}}},
         "depth-scale|depth scale",
         {},
         {"%/out.png"}});
    cases.push_back({"CalibFocalTooSmall",
                     [](const std::string& d) {
                         StereoWithCalib(d, "cam0=[1e-320 0 8; 0 1e-320 8; 0 0 1]\n"
                                            "cam1=[1e-320 0 8; 0 1e-320 8; 0 0 1]\n"
                                            "doffs=0\nbaseline=300\nwidth=16\nheight=16\n");
                     },
                     {{Args({"@warp", "%/st", "-o", "%/out.png"}, kFree), kBadInput}},
                     "calib.txt",
                     {},
                     {"%/out.png"},
                     {}});
    // Inputs that never end or block: refused at once, not read.
    cases.push_back({"CalibIsAFifo",
                     [](const std::string& d) {
                         StereoWithCalib(d, "");
                         MakeFifo(d + "/st/calib.txt");
                     },
                     {{Args({"@warp", "%/st", "-o", "%/out.png"}, kFree), kBadInput}},
                     "calib.txt",
                     {},
                     {"%/out.png"},
                     {}});
    cases.push_back({"CameraFileNamesAFifo",
                     [](const std::string& d) {
                         SmallRgbd(d);
                         MakeFifo(d + "/pipe.pfm");
                         WriteFileBytes(d + "/small.camera",
                                        "fx 14\nfy 14\ncx 8\ncy 8\ndepth pipe.pfm\n");
                     },
                     {{Args({"@warp", "%/small.png", "-o", "%/out.png"}, kFree), kBadInput}},
                     "pipe.pfm",
                     {},
                     {"%/out.png"},
                     {}});
    cases.push_back({"EndlessDeviceAsColour",
                     SmallRgbd,
                     {{Args({"@warp", "/dev/urandom", "--depth", "%/small.pfm", "--intrinsics",
                             "14", "14", "8", "8", "-o", "%/out.png"},
                            kFree),
                       kBadInput}},
                     "/dev/urandom",
                     {},
                     {"%/out.png"},
                     {}});
    cases.push_back({"EndlessDeviceAsDataFile",
                     [](const std::string&) {},
                     {{{"@warp", "/dev/urandom", "--source", "-o", "%/out.bmp"}, kBadInput}},
                     "/dev/urandom"});
    AddOutputCases(cases);
    return cases;
}

std::string Expand(const std::string& strArg, const std::string& strDir) {
    if (strArg == "@warp" || strArg == "@scene")
        return ToolPath(strArg);
    return strArg.rfind("%/", 0) == 0 ? strDir + strArg.substr(1) : strArg;
}

std::string Lower(std::string str) {
    for (char& ch : str)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return str;
}

// Whether the text holds every "; "-separated part of strSpec, a part "a|b" as a or as b.
bool Mentions(const std::string& strText, const std::string& strSpec) {
    const std::string strLower = Lower(strText);
    size_t nPart = 0;
    while (nPart <= strSpec.size()) {
        const size_t nEnd = std::min(strSpec.find("; ", nPart), strSpec.size());
        const std::string strPart = strSpec.substr(nPart, nEnd - nPart);
        bool bFound = false;
        size_t nAlt = 0;
        while (nAlt <= strPart.size() && !bFound) {
            const size_t nBar = std::min(strPart.find('|', nAlt), strPart.size());
            bFound = strLower.find(Lower(strPart.substr(nAlt, nBar - nAlt))) != std::string::npos;
            nAlt = nBar + 1;
        }
        if (!bFound)
            return false;
        nPart = nEnd + 2;
    }
    return true;
}

bool Exists(const std::string& strPath) {
    struct stat info;
    return lstat(strPath.c_str(), &info) == 0;
}

// The case's name in gtest's messages, instead of its bytes.
void PrintTo(const HostileCase& c, std::ostream* pStream) {
    *pStream << c.pszName;
}

class HostileTable : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTable, StaysWithinBoundsAndKeepsFiles) {
    const HostileCase& c = GetParam();
    if (ToolPath("@warp").empty())
        GTEST_SKIP() << "morrow-warp or morrow-scene is not part of this build";
    CScratchDir dir;
    c.prepare(dir.Path());
    if (HasFatalFailure())
        return;
    std::map<std::string, std::string> before;
    for (const std::string& strName : c.survivors)
        before[strName] = ReadFileBytes(Expand(strName, dir.Path()));

    const auto bound = [] {
        const rlimit cpu = {kSeconds, kSeconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        if (kLimitAddressSpace) {
            const rlimit memory = {kAddressSpace, kAddressSpace};
            setrlimit(RLIMIT_AS, &memory);
        }
    };
    ToolResult r;
    for (const Step& step : c.steps) {
        std::vector<std::string> argv;
        for (const std::string& strArg : step.argv)
            argv.push_back(Expand(strArg, dir.Path()));
        r = RunTool(argv, kWallSeconds, bound);
        ASSERT_TRUE(r.EndedCleanly()) << r.Describe();
        ASSERT_NE(std::find(step.exits.begin(), step.exits.end(), r.nExitCode), step.exits.end())
            << r.Describe();
    }
    if (r.nExitCode != 0 && !c.strMessage.empty()) {
        EXPECT_TRUE(Mentions(r.strStderr, c.strMessage))
            << "stderr does not mention \"" << c.strMessage << "\": " << r.strStderr;
    }
    for (const std::string& strName : c.survivors)
        EXPECT_EQ(ReadFileBytes(Expand(strName, dir.Path())), before[strName])
            << strName << " was changed";
    for (const std::string& strName : c.absent)
        EXPECT_FALSE(Exists(Expand(strName, dir.Path()))) << strName << " was written";
    // A write that failed or was refused leaves no temporary file behind.
    if (DIR* pDir = opendir(dir.Path().c_str())) {
        while (const dirent* pEntry = readdir(pDir)) {
            const std::string strName = pEntry->d_name;
            EXPECT_FALSE(strName[0] == '.' && strName.find(".tmp") != std::string::npos)
                << strName << " was left behind";
        }
        closedir(pDir);
    }
    for (const std::string& strName : c.notBmp) {
        const std::string strBytes = ReadFileBytes(Expand(strName, dir.Path()));
        EXPECT_NE(strBytes.rfind("BM", 0), 0u) << strName << " is a BMP under another name";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTable, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                             return std::string(param.param.pszName);
                         });

} // namespace
