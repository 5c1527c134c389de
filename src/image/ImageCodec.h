// Reading and writing picture files: PNG (libpng), JPEG (libjpeg-turbo), TIFF (libtiff), EXR
// (OpenEXR) and PFM (the project's own code), one file per format behind this interface.
//
// A reader is opened on a byte source and gives the header first (size, channels, sample type)
// without decoding a pixel, so that a caller refuses a picture it cannot take before any memory
// is spent on it. Decode then fills a caller's buffer in the compact form it asks for: 8-bit or
// 16-bit integers or floats, top row first, channels interleaved. The format is told from the
// file's first bytes, never from its name.
//
// Nothing here throws: every fault is a false return with one line of text saying what is
// wrong (without the file's name; callers prefix it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class SampleType { UInt8, UInt16, Half, Float };

// Bytes of one sample of the type (Half: 2).
size_t SampleBytes(SampleType eType);
// "8-bit integer", "16-bit integer", "16-bit float", "32-bit float".
const char* SampleTypeName(SampleType eType);

enum class ImageFormat { Png, Jpeg, Tiff, Exr, Pfm };
const char* ImageFormatName(ImageFormat eFormat);

struct ImageHeader {
    ImageFormat eFormat = ImageFormat::Png;
    int nWidth = 0, nHeight = 0;
    int nChannels = 0;                    // 1 grey/map, 2 grey+alpha, 3 RGB, 4 RGBA
    SampleType eType = SampleType::UInt8; // as stored (what Decode gives without conversion)
    // Bytes of the decoded picture in eType (width * height * channels * sample bytes).
    uint64_t DecodedBytes(SampleType eAs) const;
};

// Where a reader takes its bytes from: a file or a block of memory.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    // Up to nSize bytes at the current position; fewer only at the end or on an error.
    virtual size_t Read(void* pBuffer, size_t nSize) = 0;
    virtual bool Seek(uint64_t nPosition) = 0;
    virtual uint64_t Tell() const = 0;
    virtual uint64_t Size() const = 0;
};

// A regular file, opened without blocking (a FIFO cannot stall the open) and checked through
// its descriptor: a folder, FIFO, device or socket gives null and strFault says which.
std::unique_ptr<CByteSource> OpenFileSource(const std::string& strPath, std::string& strFault);
// The bytes in memory (not copied: they must outlive the source).
std::unique_ptr<CByteSource> MemorySource(const void* pBytes, size_t nSize);
// A whole small text file from a regular file (as OpenFileSource), at most nLimit bytes;
// strFault says why not.
bool ReadSmallTextFile(const std::string& strPath, size_t nLimit, std::string& strText,
                       std::string& strFault);

class CImageReader {
public:
    virtual ~CImageReader() = default;
    const ImageHeader& Header() const { return m_header; }
    // Decodes the whole picture into pPixels, which holds Header().DecodedBytes(eAs) bytes.
    // eAs is the stored type or a wider one: 8-bit integers as 16-bit ones (times 257), any
    // integer or half as float (the same value, not scaled to 0..1). Floats never become
    // integers. False with strFault when the data is damaged or the conversion not allowed.
    virtual bool Decode(SampleType eAs, void* pPixels, std::string& strFault) = 0;

protected:
    ImageHeader m_header;
};

// Whether Decode takes eAs for a picture stored as eStored.
bool CanDecodeAs(SampleType eStored, SampleType eAs);
// Widens nCount samples stored as eFrom into eTo (as CanDecodeAs allows).
void ConvertSamples(SampleType eFrom, const void* pFrom, SampleType eTo, void* pTo, size_t nCount);

// Opens a reader on the source (which it keeps) and reads the header only. Null with strFault
// for a format not read here or a damaged header.
std::unique_ptr<CImageReader> OpenImageReader(std::unique_ptr<CByteSource> pSource,
                                              std::string& strFault);
// OpenFileSource, then OpenImageReader.
std::unique_ptr<CImageReader> OpenImageFile(const std::string& strPath, std::string& strFault);

// Pixels for a writer: top row first, channels interleaved, nWidth * nHeight * nChannels
// samples of eType (UInt8, UInt16 or Float).
struct PixelView {
    int nWidth = 0, nHeight = 0, nChannels = 0;
    SampleType eType = SampleType::UInt8;
    const void* pPixels = nullptr;
};

// Encodes the pixels into the format. What each takes: PNG 1 to 4 channels (grey, grey and alpha,
// RGB, RGBA) of 8 or 16 bits; JPEG 1 or 3 channels of 8 bits; TIFF 1 or 3 channels of 8 or 16 bits
// or floats; EXR and PFM 1 or 3 channels of floats (EXR names one channel "Z", three "R", "G",
// "B"). Same pixels, same bytes: no time stamps. False with strFault for anything else.
bool EncodeImage(ImageFormat eFormat, const PixelView& pixels, std::vector<unsigned char>& bytes,
                 std::string& strFault);
