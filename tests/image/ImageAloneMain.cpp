// Links the image library with nothing above it (no warp engine) and reads a data file: the
// record, its reader and its writer need none of the engine's definitions.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/ViewImage.h"

int main() {
    char szPath[] = "/tmp/morrow-image-alone-XXXXXX";
    const int nFile = mkstemp(szPath);
    if (nFile < 0)
        return 2;
    // A header of 26 values, then one record "x y disparity red green blue" and the file ends.
    std::string strText;
    for (int i = 0; i < 26; ++i)
        strText += std::to_string(i + 1) + "\n";
    strText += "3 4 0.5 10 20 30\n";
    const bool bWritten =
        write(nFile, strText.data(), strText.size()) == static_cast<ssize_t>(strText.size());
    close(nFile);

    LoadReport report;
    CViewImage image(szPath, &report);
    unlink(szPath);
    const PixelSample* pSamples = image.GetSamples();
    const bool bRead = bWritten && report.bOpened && report.nNumbersRead == 32 &&
                       image.GetWidth() == 200 && image.GetHeight() == 200 && pSamples &&
                       pSamples[4 * 200 + 3].red == 10.0 && pSamples[4 * 200 + 3].blue == 30.0 &&
                       pSamples[4 * 200 + 3].disparity == 0.5;
    std::vector<unsigned char> bmp;
    const bool bEncoded = image.EncodeBmp(bmp) && !bmp.empty();
    if (!bRead || !bEncoded)
        std::fprintf(stderr, "the data file was not read back (read %d, encoded %d)\n", bRead,
                     bEncoded);
    return bRead && bEncoded ? 0 : 1;
}
