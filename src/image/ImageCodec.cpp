// The format-independent half of ImageCodec.h: byte sources, sample conversion, the format
// told from the first bytes, and the dispatch to the format files.
#include "image/ImageCodec.h"

#include "image/ImageFormats.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads go through pread at m_nPosition, so the descriptor's own offset is never used. The
// destructor closes the descriptor, and copying is deleted so it is closed only once.
class CFileSource final : public CByteSource {
public:
    CFileSource(int nFd, uint64_t nSize) : m_nFd(nFd), m_nSize(nSize) {}
    ~CFileSource() override { ::close(m_nFd); }
    CFileSource(const CFileSource&) = delete;
    CFileSource& operator=(const CFileSource&) = delete;

    // The loop is needed because pread may return fewer bytes than asked. An interrupted call is
    // retried, while end of file (0) or any other error stops the loop. The position then advances
    // by what was actually read.
    size_t Read(void* pBuffer, size_t nSize) override {
        size_t nDone = 0;
        unsigned char* p = static_cast<unsigned char*>(pBuffer);
        while (nDone < nSize) {
            const ssize_t n =
                ::pread(m_nFd, p + nDone, nSize - nDone, static_cast<off_t>(m_nPosition + nDone));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            nDone += static_cast<size_t>(n);
        }
        m_nPosition += nDone;
        return nDone;
    }
    // Any position is accepted, even one past Size(); a later Read there returns 0.
    bool Seek(uint64_t nPosition) override {
        m_nPosition = nPosition;
        return true;
    }
    uint64_t Tell() const override { return m_nPosition; }
    uint64_t Size() const override { return m_nSize; }

private:
    int m_nFd;
    uint64_t m_nSize, m_nPosition = 0;
};

class CMemorySource final : public CByteSource {
public:
    CMemorySource(const void* pBytes, size_t nSize)
        : m_pBytes(static_cast<const unsigned char*>(pBytes)), m_nSize(nSize) {}
    size_t Read(void* pBuffer, size_t nSize) override {
        // A position at or past the end leaves nothing to copy, so Read returns 0 without touching
        // pBuffer.
        const size_t nLeft = m_nPosition < m_nSize ? m_nSize - static_cast<size_t>(m_nPosition) : 0;
        const size_t n = nSize < nLeft ? nSize : nLeft;
        if (n > 0)
            std::memcpy(pBuffer, m_pBytes + m_nPosition, n);
        m_nPosition += n;
        return n;
    }
    bool Seek(uint64_t nPosition) override {
        m_nPosition = nPosition;
        return true;
    }
    uint64_t Tell() const override { return m_nPosition; }
    uint64_t Size() const override { return m_nSize; }

private:
    const unsigned char* m_pBytes;
    size_t m_nSize;
    uint64_t m_nPosition = 0;
};

// Called only for a mode that already failed S_ISREG; the last text covers every other kind.
const char* KindOfNode(mode_t nMode) {
    if (S_ISDIR(nMode))
        return "is a folder, not a file";
    if (S_ISFIFO(nMode))
        return "is a FIFO (named pipe), not a regular file";
    if (S_ISCHR(nMode) || S_ISBLK(nMode))
        return "is a device, not a regular file";
    if (S_ISSOCK(nMode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

// Opens a regular file for reading; -1 with strFault otherwise. O_NONBLOCK keeps the open of
// a FIFO from waiting for a writer; the descriptor's own type is checked, so nothing can swap
// the file between a check and the open.
int OpenRegularFile(const std::string& strPath, uint64_t& nSize, std::string& strFault) {
    const int nFd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (nFd < 0) {
        strFault = "cannot open the file (" + std::string(std::strerror(errno)) + ")";
        return -1;
    }
    struct stat info;
    if (::fstat(nFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // A failed fstat gives a generic text. Otherwise the text names the kind of node, and the
        // descriptor is closed in both cases.
        strFault = ::fstat(nFd, &info) != 0 ? "cannot read the file" : KindOfNode(info.st_mode);
        ::close(nFd);
        return -1;
    }
    // O_NONBLOCK is cleared once the file is known to be regular, so reads block as usual. If
    // F_GETFL fails, the flags are left as they are.
    const int nFlags = ::fcntl(nFd, F_GETFL);
    if (nFlags >= 0)
        (void)::fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK);
    nSize = static_cast<uint64_t>(info.st_size);
    return nFd;
}

float HalfToFloat(uint16_t nHalf) {
    // The 16 bits split into sign (bit 15), a 5-bit exponent and a 10-bit mantissa.
    const int nExponent = (nHalf >> 10) & 0x1f, nMantissa = nHalf & 0x3ff;
    float f;
    // Exponent 0 means zero or a subnormal: the mantissa times 2^-24, so mantissa 1 gives 2^-24.
    if (nExponent == 0)
        f = std::ldexp(static_cast<float>(nMantissa), -24);
    else if (nExponent == 31) { // infinity, or NaN with its payload kept
        const uint32_t nBits = 0x7f800000u | (static_cast<uint32_t>(nMantissa) << 13);
        std::memcpy(&f, &nBits, sizeof f);
    } else
        f = std::ldexp(static_cast<float>(nMantissa + 1024), nExponent - 25);
    // The sign is applied last, so 0x8000 gives -0.0.
    return (nHalf & 0x8000) ? -f : f;
}

} // namespace

size_t SampleBytes(SampleType eType) {
    // Half and UInt16 both take 2 bytes.
    return eType == SampleType::UInt8 ? 1 : eType == SampleType::Float ? 4 : 2;
}

const char* SampleTypeName(SampleType eType) {
    switch (eType) {
    case SampleType::UInt8:
        return "8-bit integer";
    case SampleType::UInt16:
        return "16-bit integer";
    case SampleType::Half:
        return "16-bit float";
    case SampleType::Float:
        return "32-bit float";
    }
    return "?";
}

const char* ImageFormatName(ImageFormat eFormat) {
    switch (eFormat) {
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Tiff:
        return "TIFF";
    case ImageFormat::Exr:
        return "EXR";
    case ImageFormat::Pfm:
        return "PFM";
    }
    return "?";
}

uint64_t ImageHeader::DecodedBytes(SampleType eAs) const {
    // Returns 0 for any size or channel count at or below 0. The factors are widened to 64 bits
    // first, so 40000 x 40000 pixels with 4 float channels (25.6e9 bytes) does not overflow.
    if (nWidth <= 0 || nHeight <= 0 || nChannels <= 0)
        return 0;
    return static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nHeight) *
           static_cast<uint64_t>(nChannels) * SampleBytes(eAs);
}

std::unique_ptr<CByteSource> OpenFileSource(const std::string& strPath, std::string& strFault) {
    uint64_t nSize = 0;
    const int nFd = OpenRegularFile(strPath, nSize, strFault);
    if (nFd < 0)
        return nullptr;
    return std::make_unique<CFileSource>(nFd, nSize);
}

std::unique_ptr<CByteSource> MemorySource(const void* pBytes, size_t nSize) {
    return std::make_unique<CMemorySource>(pBytes, nSize);
}

bool ReadSmallTextFile(const std::string& strPath, size_t nLimit, std::string& strText,
                       std::string& strFault) {
    std::unique_ptr<CByteSource> pSource = OpenFileSource(strPath, strFault);
    if (!pSource)
        return false;
    // The size is checked before the buffer is allocated, so a large file is never read into
    // memory.
    if (pSource->Size() > nLimit) {
        strFault = "longer than " + std::to_string(nLimit) + " bytes: not a text file of this kind";
        return false;
    }
    strText.assign(static_cast<size_t>(pSource->Size()), '\0');
    // An empty file skips the read and succeeds with empty text. A short read fails, for example
    // when the file shrank after the open.
    const size_t nGot = strText.empty() ? 0 : pSource->Read(&strText[0], strText.size());
    if (nGot != strText.size()) {
        strFault = "cannot read the file";
        return false;
    }
    return true;
}

bool CanDecodeAs(SampleType eStored, SampleType eAs) {
    // Float accepts every stored type, and every type can be read as itself. The only other
    // widening is 8 to 16 bits, so Half to UInt16 or Float to Half is refused.
    if (eAs == eStored || eAs == SampleType::Float)
        return true;
    return eStored == SampleType::UInt8 && eAs == SampleType::UInt16;
}

void ConvertSamples(SampleType eFrom, const void* pFrom, SampleType eTo, void* pTo, size_t nCount) {
    // The same type is a plain copy of nCount samples.
    if (eFrom == eTo) {
        std::memcpy(pTo, pFrom, nCount * SampleBytes(eFrom));
        return;
    }
    const unsigned char* p8 = static_cast<const unsigned char*>(pFrom);
    const uint16_t* p16 = static_cast<const uint16_t*>(pFrom);
    // As CanDecodeAs allows, only UInt8 reaches here. Times 257 repeats the byte in both halves:
    // 128 becomes 32896.
    if (eTo == SampleType::UInt16) { // from 8 bits: 255 becomes 65535
        uint16_t* pOut = static_cast<uint16_t*>(pTo);
        for (size_t i = 0; i < nCount; ++i)
            pOut[i] = static_cast<uint16_t>(p8[i] * 257);
        return;
    }
    // Integers keep their value (255 stays 255.0f). UInt16 and Half input are both read through
    // the 16-bit view p16.
    float* pOut = static_cast<float*>(pTo);
    for (size_t i = 0; i < nCount; ++i)
        pOut[i] = eFrom == SampleType::UInt8    ? static_cast<float>(p8[i])
                  : eFrom == SampleType::UInt16 ? static_cast<float>(p16[i])
                                                : HalfToFloat(p16[i]);
}

std::unique_ptr<CImageReader> OpenImageReader(std::unique_ptr<CByteSource> pSource,
                                              std::string& strFault) {
    unsigned char magic[8] = {};
    // At most 8 bytes are read. starts() refuses any signature longer than nGot, so the
    // zero-filled rest of magic is never matched for a short file.
    const size_t nGot = pSource->Read(magic, sizeof magic);
    // Rewinds so the format reader sees the source from its first byte.
    pSource->Seek(0);
    const auto starts = [&](const char* pszMagic, size_t nLength) {
        return nGot >= nLength && std::memcmp(magic, pszMagic, nLength) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return OpenPngReader(std::move(pSource), strFault);
    if (starts("\xff\xd8\xff", 3))
        return OpenJpegReader(std::move(pSource), strFault);
    // Two byte orders, each with two header variants.
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return OpenTiffReader(std::move(pSource), strFault);
    if (starts("\x76\x2f\x31\x01", 4))
        return OpenExrReader(std::move(pSource), strFault);
    if (starts("PF", 2) || starts("Pf", 2))
        return OpenPfmReader(std::move(pSource), strFault);
    // nGot of 0 separates an empty file from unknown content.
    strFault = nGot == 0 ? "an empty file, not an image"
                         : "not a readable image (neither PNG, JPEG, TIFF, EXR nor PFM)";
    return nullptr;
}

std::unique_ptr<CImageReader> OpenImageFile(const std::string& strPath, std::string& strFault) {
    std::unique_ptr<CByteSource> pSource = OpenFileSource(strPath, strFault);
    return pSource ? OpenImageReader(std::move(pSource), strFault) : nullptr;
}

bool EncodeImage(ImageFormat eFormat, const PixelView& pixels, std::vector<unsigned char>& bytes,
                 std::string& strFault) {
    // bytes is cleared before the checks, so a call refused here leaves it empty.
    bytes.clear();
    if (pixels.nWidth < 1 || pixels.nHeight < 1 || !pixels.pPixels) {
        strFault = "no pixels to write";
        return false;
    }
    switch (eFormat) {
    case ImageFormat::Png:
        return EncodePngPixels(pixels, bytes, strFault);
    case ImageFormat::Jpeg:
        return EncodeJpegPixels(pixels, bytes, strFault);
    case ImageFormat::Tiff:
        return EncodeTiffPixels(pixels, bytes, strFault);
    case ImageFormat::Exr:
        return EncodeExrPixels(pixels, bytes, strFault);
    case ImageFormat::Pfm:
        return EncodePfmPixels(pixels, bytes, strFault);
    }
    // Reached only for a value outside the listed enumerators.
    strFault = "unknown format";
    return false;
}
