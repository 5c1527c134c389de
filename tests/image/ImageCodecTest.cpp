// The picture readers and encoders of ImageCodec.h: every format round-trips its layouts, reads
// widen as documented, damaged files fail with a message; and the hostile inputs of the
// importers (decompression bombs, sizes the warp cannot take, FIFOs and devices, numbers whose
// reciprocals are not finite) are refused from the header or the numbers, before any pixel is
// decoded. The bomb fixtures hold a header and no pixel data at all: a reader that went on to
// decode would fail with another message.
#include "image/ImageCodec.h"
#include "image/ImageFiles.h"
#include "image/RgbdImport.h"
#include "image/ViewImage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Samples of a layout as bytes: a pattern with both ends of the range (JPEG gets a smooth one).
std::vector<unsigned char> Pattern(int nWidth, int nHeight, int nChannels, SampleType eType,
                                   bool bSmooth) {
    const size_t nCount = static_cast<size_t>(nWidth) * nHeight * nChannels;
    std::vector<unsigned char> bytes(nCount * SampleBytes(eType));
    for (size_t i = 0; i < nCount; ++i) {
        const size_t nPixel = i / nChannels;
        const double dRamp = bSmooth ? 4.0 * (nPixel % nWidth) + 2.0 * (nPixel / nWidth)
                                     : static_cast<double>((i * 7919) % 256);
        if (eType == SampleType::UInt8)
            bytes[i] = static_cast<unsigned char>(i == 0 && !bSmooth ? 255 : dRamp);
        else if (eType == SampleType::UInt16) {
            const uint16_t n = static_cast<uint16_t>(i == 0 ? 65535 : dRamp * 251);
            std::memcpy(&bytes[i * 2], &n, 2);
        } else {
            const float f = i == 0 ? 3.4e38f : i == 1 ? -1e-30f : static_cast<float>(dRamp / 3.0);
            std::memcpy(&bytes[i * 4], &f, 4);
        }
    }
    return bytes;
}

std::unique_ptr<CImageReader> ReaderOf(const std::vector<unsigned char>& bytes,
                                       std::string& strFault) {
    return OpenImageReader(MemorySource(bytes.data(), bytes.size()), strFault);
}

// A PNG of the given header and a few bytes of IDAT that hold no picture.
std::string PngHeaderOnly(uint32_t nWidth, uint32_t nHeight, int nBits, int nColourType) {
    auto u32 = [](uint32_t n) {
        return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    };
    auto chunk = [&](const std::string& strType, const std::string& strData) {
        const std::string strBody = strType + strData;
        uint32_t nCrc = 0xffffffffu;
        for (unsigned char ch : strBody) {
            nCrc ^= ch;
            for (int k = 0; k < 8; ++k)
                nCrc = (nCrc >> 1) ^ (0xedb88320u & (0u - (nCrc & 1u)));
        }
        return u32(static_cast<uint32_t>(strData.size())) + strBody + u32(~nCrc);
    };
    const std::string strHeader =
        u32(nWidth) + u32(nHeight) + char(nBits) + char(nColourType) + std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", strHeader) +
           chunk("IDAT", std::string("\x78\x9c\x03\x00", 4)) + chunk("IEND", "");
}

// A little-endian TIFF of one float channel with one tile, its data a few bytes.
std::string TiledTiff(uint32_t nWidth, uint32_t nHeight, uint32_t nTile) {
    std::string str("II*\0\x08\0\0\0", 8);
    auto put = [&](uint32_t n, int nBytes) {
        for (int k = 0; k < nBytes; ++k)
            str += char((n >> (8 * k)) & 0xff);
    };
    const uint32_t entries[][3] = {
        {256, 4, nWidth}, {257, 4, nHeight}, {258, 3, 32},  {259, 3, 8},  {262, 3, 1}, {277, 3, 1},
        {322, 4, nTile},  {323, 4, nTile},   {324, 4, 200}, {325, 4, 16}, {339, 3, 3}};
    put(sizeof entries / sizeof entries[0], 2);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(1, 4);
        put(e[2], 4);
    }
    put(0, 4);
    str.resize(216, '\x55');
    return str;
}

} // namespace

TEST(ImageCodec, EveryFormatRoundTripsItsLayouts) {
    const struct {
        ImageFormat eFormat;
        int nChannels;
        SampleType eType;
    } cases[] = {
        {ImageFormat::Png, 1, SampleType::UInt8},   {ImageFormat::Png, 3, SampleType::UInt8},
        {ImageFormat::Png, 4, SampleType::UInt8},   {ImageFormat::Png, 1, SampleType::UInt16},
        {ImageFormat::Png, 3, SampleType::UInt16},  {ImageFormat::Jpeg, 1, SampleType::UInt8},
        {ImageFormat::Jpeg, 3, SampleType::UInt8},  {ImageFormat::Tiff, 1, SampleType::UInt8},
        {ImageFormat::Tiff, 3, SampleType::UInt16}, {ImageFormat::Tiff, 1, SampleType::Float},
        {ImageFormat::Tiff, 3, SampleType::Float},  {ImageFormat::Exr, 1, SampleType::Float},
        {ImageFormat::Exr, 3, SampleType::Float},   {ImageFormat::Pfm, 1, SampleType::Float},
        {ImageFormat::Pfm, 3, SampleType::Float},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ImageFormatName(c.eFormat)) + " " + SampleTypeName(c.eType) +
                     " x" + std::to_string(c.nChannels));
        const bool bJpeg = c.eFormat == ImageFormat::Jpeg;
        const int nW = 37, nH = 21; // odd sizes: no row or strip comes out even
        const std::vector<unsigned char> pixels = Pattern(nW, nH, c.nChannels, c.eType, bJpeg);
        std::vector<unsigned char> bytes, again;
        std::string strFault;
        ASSERT_TRUE(
            EncodeImage(c.eFormat, {nW, nH, c.nChannels, c.eType, pixels.data()}, bytes, strFault))
            << strFault;
        ASSERT_TRUE(
            EncodeImage(c.eFormat, {nW, nH, c.nChannels, c.eType, pixels.data()}, again, strFault));
        EXPECT_TRUE(bytes == again) << "the same pixels give the same bytes";
        std::unique_ptr<CImageReader> pReader = ReaderOf(bytes, strFault);
        ASSERT_TRUE(pReader) << strFault;
        const ImageHeader& header = pReader->Header();
        EXPECT_EQ(header.eFormat, c.eFormat);
        EXPECT_EQ(header.nWidth, nW);
        EXPECT_EQ(header.nHeight, nH);
        EXPECT_EQ(header.nChannels, c.nChannels);
        EXPECT_EQ(header.eType, c.eType);
        std::vector<unsigned char> read(pixels.size());
        ASSERT_TRUE(pReader->Decode(c.eType, read.data(), strFault)) << strFault;
        if (!bJpeg) {
            EXPECT_TRUE(read == pixels);
            continue;
        }
        int nWorst = 0;
        for (size_t i = 0; i < read.size(); ++i)
            nWorst = std::max(nWorst, std::abs(int(read[i]) - int(pixels[i])));
        EXPECT_LE(nWorst, 6);
    }
}

TEST(ImageCodec, ReadsWidenAsDocumentedAndDamagedFilesFailWithAMessage) {
    const std::vector<unsigned char> grey = {0, 1, 128, 255};
    std::vector<unsigned char> png;
    std::string strFault;
    ASSERT_TRUE(
        EncodeImage(ImageFormat::Png, {2, 2, 1, SampleType::UInt8, grey.data()}, png, strFault));
    uint16_t wide[4];
    float floats[4];
    ASSERT_TRUE(ReaderOf(png, strFault)->Decode(SampleType::UInt16, wide, strFault));
    ASSERT_TRUE(ReaderOf(png, strFault)->Decode(SampleType::Float, floats, strFault));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wide[i], grey[i] * 257);
        EXPECT_EQ(floats[i], grey[i]); // the value, not scaled to 0..1
    }
    const std::vector<float> values = {1.5f, -2.0f, 0.0f, 7.0f};
    std::vector<unsigned char> pfm;
    ASSERT_TRUE(
        EncodeImage(ImageFormat::Pfm, {2, 2, 1, SampleType::Float, values.data()}, pfm, strFault));
    unsigned char narrow[4];
    EXPECT_FALSE(ReaderOf(pfm, strFault)->Decode(SampleType::UInt8, narrow, strFault));
    EXPECT_NE(strFault.find("cannot be read as 8-bit"), std::string::npos) << strFault;

    // Each format cut short: refused when opened or when decoded, always with a message.
    const std::vector<unsigned char> pixels = Pattern(40, 30, 3, SampleType::UInt8, true);
    const std::vector<float> depth(40 * 30, 2.5f);
    for (ImageFormat eFormat : {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff,
                                ImageFormat::Exr, ImageFormat::Pfm}) {
        SCOPED_TRACE(ImageFormatName(eFormat));
        const bool bFloat = eFormat == ImageFormat::Exr || eFormat == ImageFormat::Pfm;
        const PixelView view = bFloat ? PixelView{40, 30, 1, SampleType::Float, depth.data()}
                                      : PixelView{40, 30, 3, SampleType::UInt8, pixels.data()};
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(EncodeImage(eFormat, view, bytes, strFault)) << strFault;
        for (size_t nKeep : {bytes.size() / 2, size_t(24), size_t(3)}) {
            const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + nKeep);
            strFault.clear();
            std::unique_ptr<CImageReader> pReader = ReaderOf(cut, strFault);
            std::vector<unsigned char> out(bFloat ? 40 * 30 * 4 : 40 * 30 * 3);
            const bool bDecoded =
                pReader && pReader->Decode(pReader->Header().eType, out.data(), strFault);
            // JPEG pads a cut stream as its library does: the picture is grey below the cut.
            if (!(eFormat == ImageFormat::Jpeg && bDecoded)) {
                EXPECT_FALSE(bDecoded) << nKeep;
            }
            if (!bDecoded) {
                EXPECT_FALSE(strFault.empty());
            }
        }
    }
    EXPECT_FALSE(ReaderOf(std::vector<unsigned char>(100, 'x'), strFault));
    EXPECT_NE(strFault.find("not a readable image"), std::string::npos);
}

TEST(ImageFiles, ColourAndDepthNamesByExtension) {
    for (const char* psz : {"a.png", "a.PNG", "a.bmp", "a.jpg", "a.JPEG", "a.tif", "a.tiff", "out",
                            "/dev/null", "x.y/out"})
        EXPECT_TRUE(IsWritableColourName(psz)) << psz;
    for (const char* psz : {"a.gif", "a.pfm", "a.exr", "a.png.txt"})
        EXPECT_FALSE(IsWritableColourName(psz)) << psz;
    for (const char* psz : {"d.pfm", "d.exr", "d.tif", "d.TIFF", "d.png"})
        EXPECT_TRUE(IsWritableDepthName(psz)) << psz;
    for (const char* psz : {"d.jpg", "d.bmp", "d", "d.txt"})
        EXPECT_FALSE(IsWritableDepthName(psz)) << psz;

    // Each colour format holds the image's colours (JPEG nearly); an unknown one writes nothing.
    CScratchDir dir;
    CViewImage image;
    PixelSample* pSamples = new PixelSample[8 * 6];
    for (int i = 0; i < 48; ++i)
        pSamples[i] = {100.0, 150.0, 200.0, 1.0};
    image.SetSamples(pSamples);
    image.SetWidth(8);
    image.SetHeight(6);
    for (const char* pszName : {"c.jpg", "c.tif"}) {
        ASSERT_TRUE(WriteImageFile(image, dir.File(pszName).c_str())) << pszName;
        std::string strFault;
        std::unique_ptr<CImageReader> pReader = OpenImageFile(dir.File(pszName), strFault);
        ASSERT_TRUE(pReader) << strFault;
        std::vector<unsigned char> rgb(8 * 6 * 3);
        ASSERT_TRUE(pReader->Decode(SampleType::UInt8, rgb.data(), strFault));
        EXPECT_NEAR(rgb[0], 100, 2);
        EXPECT_NEAR(rgb[1], 150, 2);
        EXPECT_NEAR(rgb[2], 200, 2);
    }
    EXPECT_FALSE(WriteImageFile(image, dir.File("c.gif").c_str()));
    struct stat info;
    EXPECT_NE(::stat(dir.File("c.gif").c_str(), &info), 0);
}

TEST(HostileImport, BombsAndOversizedPicturesAreRefusedFromTheHeader) {
    CScratchDir dir;
    // A real 6 x 5 colour image and depth, to pair with each hostile file.
    const std::vector<unsigned char> rgb = Pattern(6, 5, 3, SampleType::UInt8, true);
    const std::vector<float> depth(30, 2.0f);
    std::vector<unsigned char> bytes;
    std::string strFault;
    ASSERT_TRUE(
        EncodeImage(ImageFormat::Png, {6, 5, 3, SampleType::UInt8, rgb.data()}, bytes, strFault));
    WriteFileBytes(dir.File("c.png"), std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(
        EncodeImage(ImageFormat::Pfm, {6, 5, 1, SampleType::Float, depth.data()}, bytes, strFault));
    WriteFileBytes(dir.File("d.pfm"), std::string(bytes.begin(), bytes.end()));
    WriteFileBytes(dir.File("bomb.png"), PngHeaderOnly(8192, 8192, 8, 2));
    WriteFileBytes(dir.File("bomb16.png"), PngHeaderOnly(8192, 8192, 16, 0));
    WriteFileBytes(dir.File("wide.png"), PngHeaderOnly(4000, 3000, 16, 0));
    WriteFileBytes(dir.File("tile.tif"), TiledTiff(16384, 16384, 16384));
    WriteFileBytes(dir.File("bigtile.tif"), TiledTiff(64, 64, 16384));
    WriteFileBytes(dir.File("bomb.pfm"), "Pf\n16384 4096\n-1\n" + std::string(1000, '\0'));
    std::vector<float> line(5000 * 2, 1.0f);
    ASSERT_TRUE(EncodeImage(ImageFormat::Pfm, {5000, 2, 1, SampleType::Float, line.data()}, bytes,
                            strFault));
    WriteFileBytes(dir.File("line.pfm"), std::string(bytes.begin(), bytes.end()));

    const struct {
        const char *pszColour, *pszDepth, *pszFile, *pszFault;
    } cases[] = {
        {"bomb.png", "d.pfm", "bomb.png", "8192 x 8192 pixels; the warp takes 2 to 4096"},
        {"c.png", "bomb16.png", "bomb16.png", "8192 x 8192 pixels; the warp takes 2 to 4096"},
        {"c.png", "tile.tif", "tile.tif", "16384 x 16384 pixels; the warp takes"},
        {"c.png", "bigtile.tif", "bigtile.tif", "tiles of 16384 x 16384 pixels for a picture"},
        {"c.png", "bomb.pfm", "bomb.pfm", "16384 x 4096 pixels need"},
        {"c.png", "line.pfm", "line.pfm", "5000 x 2 pixels; the warp takes 2 to 4096"},
        // Sizes are compared before either picture is decoded.
        {"c.png", "wide.png", "wide.png", "4000 x 3000 pixels, but the colour image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszFault);
        RgbdInput input;
        input.strColour = dir.File(c.pszColour);
        input.strDepth = dir.File(c.pszDepth);
        input.intrinsics = {4.0, 4.0, 2.5, 2.0};
        CViewImage target;
        ImportReport report;
        EXPECT_FALSE(ImportRgbd(input, target, report));
        EXPECT_EQ(report.strError.rfind(dir.File(c.pszFile) + ": ", 0), 0u) << report.strError;
        EXPECT_NE(report.strError.find(c.pszFault), std::string::npos) << report.strError;
        EXPECT_EQ(target.GetSamples(), nullptr);
    }
}

TEST(HostileImport, OnlyRegularFilesAreReadAndNumbersMustGiveAUsableCamera) {
    CScratchDir dir;
    const std::vector<unsigned char> rgb = Pattern(6, 5, 3, SampleType::UInt8, true);
    const std::vector<float> depth(30, 2.0f);
    std::vector<unsigned char> bytes;
    std::string strFault;
    ASSERT_TRUE(
        EncodeImage(ImageFormat::Png, {6, 5, 3, SampleType::UInt8, rgb.data()}, bytes, strFault));
    WriteFileBytes(dir.File("c.png"), std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(
        EncodeImage(ImageFormat::Pfm, {6, 5, 1, SampleType::Float, depth.data()}, bytes, strFault));
    WriteFileBytes(dir.File("d.pfm"), std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);

    // A FIFO (no writer: an open that waited would hang the test) and a device, wherever a file
    // is read.
    const struct {
        std::string strColour, strDepth, strFault;
        PinholeIntrinsics intrinsics;
        double dScale;
    } cases[] = {
        {dir.File("fifo"), dir.File("d.pfm"), "fifo: is a FIFO", {4, 4, 2.5, 2}, 1.0},
        {dir.File("c.png"), dir.File("fifo"), "fifo: is a FIFO", {4, 4, 2.5, 2}, 1.0},
        {"/dev/zero", dir.File("d.pfm"), "/dev/zero: is a device", {4, 4, 2.5, 2}, 1.0},
        {dir.File("c.png"), dir.File("d.pfm"), "c.png: the intrinsics", {1e-320, 4, 2.5, 2}, 1.0},
        {dir.File("c.png"), dir.File("d.pfm"), "c.png: the intrinsics", {4, 1e-320, 2.5, 2}, 1.0},
        {dir.File("c.png"),
         dir.File("d.pfm"),
         "c.png: the intrinsics",
         {1e200, 1e200, 2.5, 2},
         1.0},
        {dir.File("c.png"), dir.File("d.pfm"), "c.png: the intrinsics", {0.5, 4, 1e308, 2}, 1.0},
        {dir.File("c.png"), dir.File("d.pfm"), "d.pfm: the depth scale", {4, 4, 2.5, 2}, 1e-310},
        {dir.File("c.png"), dir.File("d.pfm"), "d.pfm: no usable depth", {4, 4, 2.5, 2}, 1e308},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strFault);
        RgbdInput input;
        input.strColour = c.strColour;
        input.strDepth = c.strDepth;
        input.intrinsics = c.intrinsics;
        input.dDepthScale = c.dScale;
        CViewImage target;
        ImportReport report;
        EXPECT_FALSE(ImportRgbd(input, target, report));
        EXPECT_NE(report.strError.find(c.strFault), std::string::npos) << report.strError;
        EXPECT_EQ(target.GetSamples(), nullptr);
    }

    // The text files: calib.txt and the camera file as FIFOs, and calibrations whose numbers
    // give no depth.
    const std::string strFolder = dir.File("pair");
    ASSERT_EQ(::mkdir(strFolder.c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo((strFolder + "/calib.txt").c_str(), 0600), 0);
    CViewImage target;
    ImportReport report;
    EXPECT_FALSE(ImportStereoFolder(strFolder, target, report));
    EXPECT_NE(report.strError.find("calib.txt: is a FIFO"), std::string::npos) << report.strError;
    CameraSidecar sidecar;
    std::string strError;
    EXPECT_FALSE(ReadCameraSidecar(dir.File("fifo"), sidecar, strError));
    EXPECT_NE(strError.find("is a FIFO"), std::string::npos) << strError;
    for (const char* pszCalib : {"cam0=[1e-320 0 2; 0 1e-320 2; 0 0 1]\nbaseline=1\n",
                                 "cam0=[1 0 2; 0 1 2; 0 0 1]\nbaseline=1e-320\n",
                                 "cam0=[1e300 0 2; 0 1e300 2; 0 0 1]\nbaseline=1e300\n"}) {
        SCOPED_TRACE(pszCalib);
        StereoCalib calib;
        WriteFileBytes(dir.File("calib.txt"), pszCalib);
        EXPECT_FALSE(ReadStereoCalib(dir.File("calib.txt"), calib, strError));
        EXPECT_NE(strError.find("give no usable depth"), std::string::npos) << strError;
    }
}
