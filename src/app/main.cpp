// morrow: the desktop application.
#include <cstdio>
#include <cstring>

#include "app/Morrow.h"
#include "platform/QtSinks.h"

namespace {

void PrintUsage() {
    std::printf("Usage: morrow [OPTION]... [SOURCE]\n"
                "A viewer for image-based rendering by 3D image warping.\n"
                "SOURCE opens as File > Open opens it: a data file, a colour image with its\n"
                "camera file, or a stereo folder (the folder or any of calib.txt, im0.png,\n"
                "im1.png, disp0.pfm, disp1.pfm).\n"
                "\n"
                "  --imagedata FILE  load the data file FILE once the window is up\n"
                "  --help            show this help and exit\n"
                "  --version         show the version and exit\n");
}

} // namespace

int main(int argc, char** argv) {
    // Answered before any window-system connection, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        // Every argument is scanned, so --version or --help anywhere, even after SOURCE, ends the
        // run; whichever comes first wins.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Morrow %s\n", kMorrowVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage();
            return 0;
        }
    }

    // argc goes by reference to the application, which lets Qt take out its own options before
    // InitInstance checks the rest.
    CMorrowApp theApp(argc, argv);
    InstallQtSinks();
    // A refused option or a failed open ends with status 1 without entering the event loop.
    if (!theApp.InitInstance())
        return 1;
    // Run's return value becomes the process's exit status.
    return theApp.Run();
}
