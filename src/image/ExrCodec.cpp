// OpenEXR files through the OpenEXR library: one channel (any name), or R, G, B with or without
// A; half, float or unsigned integer samples, all given as floats (half also as half). The
// library reports faults by exceptions; none leaves this file.
#include "image/ImageFormats.h"
#include "image/ViewImage.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>

#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

namespace {

// The library's own limit, far above what the callers take, so that a header asking for more
// is refused before the library allocates its tables for it; callers check the size they take.
void LimitImageSizes() {
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::Header::setMaxImageSize(1 << 15, 1 << 15);
        Imf::Header::setMaxTileSize(1 << 15, 1 << 15);
    });
}

// The largest side the EXR reader passes to the library (the warp's own limit: no caller takes
// more), and the most tiles a level may have: the library sizes its offset tables and line
// buffers (up to 256 rows of every channel) from the header when it opens a file.
constexpr int64_t kMaxExrSide = CViewImage::kMaxSourceSide;
constexpr int64_t kMaxExrTiles = 1 << 16;

uint32_t U32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The values of the attributes that size the library's tables: the data window's sides and
// the tile size. False with strFault when they ask for too much.
struct Layout {
    int64_t nWidth = 0, nHeight = 0, nTileWidth = 0, nTileHeight = 0;
    bool Check(std::string& strFault) const {
        if (nWidth > kMaxExrSide || nHeight > kMaxExrSide) {
            strFault = "a picture of " + std::to_string(nWidth) + " x " + std::to_string(nHeight) +
                       " pixels; EXR is read up to " + std::to_string(kMaxExrSide) + " a side";
            return false;
        }
        if (nTileWidth > 0 && nTileHeight > 0 &&
            ((nWidth + nTileWidth - 1) / nTileWidth) * ((nHeight + nTileHeight - 1) / nTileHeight) >
                kMaxExrTiles) {
            strFault = "tiles of " + std::to_string(nTileWidth) + " x " +
                       std::to_string(nTileHeight) + " pixels: too many for the picture";
            return false;
        }
        return true;
    }
};

void ReadLayout(const std::string& strName, const unsigned char* p, uint32_t nBytes,
                Layout& layout) {
    if (strName == "dataWindow" && nBytes == 16) {
        const int64_t x0 = static_cast<int32_t>(U32(p)), y0 = static_cast<int32_t>(U32(p + 4));
        const int64_t x1 = static_cast<int32_t>(U32(p + 8)), y1 = static_cast<int32_t>(U32(p + 12));
        layout.nWidth = x1 - x0 + 1;
        layout.nHeight = y1 - y0 + 1;
    } else if (strName == "tiles" && nBytes == 9) {
        layout.nTileWidth = U32(p);
        layout.nTileHeight = U32(p + 4);
    }
}

// Whether an attribute's value holds exactly the bytes its size says, as the library reads it:
// values of a fixed type are read in their own size whatever the file says, a channel list up
// to its empty name, a preview by its width and height; a mismatch would make the library read
// the following attributes from the wrong places.
bool ValueMatchesSize(const std::string& strType, const std::vector<unsigned char>& value) {
    static const struct {
        const char* pszType;
        size_t nBytes;
    } kFixed[] = {{"box2i", 16},
                  {"box2f", 16},
                  {"v2i", 8},
                  {"v2f", 8},
                  {"v2d", 16},
                  {"v3i", 12},
                  {"v3f", 12},
                  {"v3d", 24},
                  {"int", 4},
                  {"float", 4},
                  {"double", 8},
                  {"compression", 1},
                  {"lineOrder", 1},
                  {"envmap", 1},
                  {"deepImageState", 1},
                  {"tiledesc", 9},
                  {"rational", 8},
                  {"timecode", 8},
                  {"keycode", 28},
                  {"chromaticities", 32},
                  {"m33f", 36},
                  {"m44f", 64},
                  {"m33d", 72},
                  {"m44d", 128}};
    for (const auto& fixed : kFixed)
        if (strType == fixed.pszType)
            return value.size() == fixed.nBytes;
    const size_t n = value.size();
    if (strType == "chlist") { // name, then 16 bytes per channel; an empty name ends the list
        size_t i = 0;
        while (i < n && value[i] != 0) {
            while (i < n && value[i] != 0)
                ++i;
            i += 1 + 16;
        }
        return i + 1 == n;
    }
    if (strType == "preview")
        return n >= 8 &&
               (n - 8) / 4 == static_cast<uint64_t>(U32(value.data())) * U32(value.data() + 4) &&
               (n - 8) % 4 == 0;
    if (strType == "stringvector") { // a length, then that many bytes, to the end
        size_t i = 0;
        while (i + 4 <= n) {
            const uint32_t nLength = U32(value.data() + i);
            if (nLength > n - i - 4)
                return false;
            i += 4 + nLength;
        }
        return i == n;
    }
    return true; // strings, float vectors and types the library does not know: by the size
}

// Walks the header's attributes (name, type, size, value) before the library reads them: an
// attribute may not claim more bytes than the file holds, since the library allocates what it
// claims, and the data window and tiles may not ask for huge tables. Multi-part files hold one
// header per part, the last followed by an empty one.
bool CheckAttributes(CByteSource& source, std::string& strFault) {
    const uint64_t nSize = source.Size();
    unsigned char version[4];
    source.Seek(4);
    if (source.Read(version, 4) != 4) {
        strFault = "not a readable EXR: the file ends in its header";
        return false;
    }
    const bool bMultiPart = (version[1] & 0x10) != 0;
    auto readName = [&](std::string& strName) {
        strName.clear();
        char ch = 0;
        while (source.Read(&ch, 1) == 1) {
            if (ch == '\0')
                return true;
            if (strName.size() >= 255)
                return false;
            strName += ch;
        }
        return false;
    };
    std::string strName, strType;
    for (int nParts = 0; nParts < 1024; ++nParts) {
        int nAttributes = 0;
        Layout layout;
        for (;; ++nAttributes) {
            if (!readName(strName)) {
                strFault = "not a readable EXR: a damaged attribute name";
                return false;
            }
            if (strName.empty())
                break;
            unsigned char size[4];
            if (!readName(strType) || source.Read(size, 4) != 4) {
                strFault = "not a readable EXR: the attribute " + strName + " is damaged";
                return false;
            }
            const uint32_t nBytes = U32(size);
            if (nBytes > nSize - source.Tell()) {
                strFault = "not a readable EXR: the attribute " + strName + " claims " +
                           std::to_string(nBytes) + " bytes, more than the file holds";
                return false;
            }
            std::vector<unsigned char> value(nBytes);
            if (source.Read(value.data(), nBytes) != nBytes || !ValueMatchesSize(strType, value)) {
                strFault = "not a readable EXR: the attribute " + strName + " (" + strType +
                           ") does not hold the " + std::to_string(nBytes) + " bytes it claims";
                return false;
            }
            ReadLayout(strName, value.data(), nBytes, layout);
        }
        if (!layout.Check(strFault))
            return false;
        // A single-part file has one header; a multi-part one ends with an empty header.
        if (!bMultiPart || nAttributes == 0) {
            source.Seek(0);
            return true;
        }
    }
    strFault = "not a readable EXR: too many parts";
    return false;
}

class CSourceStream final : public Imf::IStream {
public:
    explicit CSourceStream(CByteSource& source) : Imf::IStream("image"), m_source(source) {}
    bool read(char c[], int n) override {
        if (n < 0 || m_source.Read(c, static_cast<size_t>(n)) != static_cast<size_t>(n))
            throw Iex::InputExc("the file ends early");
        return m_source.Tell() < m_source.Size();
    }
    uint64_t tellg() override { return m_source.Tell(); }
    void seekg(uint64_t nPosition) override { m_source.Seek(nPosition); }

private:
    CByteSource& m_source;
};

class CExrReader final : public CImageReader {
public:
    explicit CExrReader(std::unique_ptr<CByteSource> pSource)
        : m_pSource(std::move(pSource)), m_stream(*m_pSource) {}

    bool Open(std::string& strFault) {
        LimitImageSizes();
        if (!CheckAttributes(*m_pSource, strFault))
            return false;
        try {
            m_pFile = std::make_unique<Imf::InputFile>(m_stream, 0);
            return ReadHeader(strFault);
        } catch (const std::exception& error) {
            strFault = std::string("not a readable EXR: ") + error.what();
        } catch (...) {
            strFault = "not a readable EXR";
        }
        return false;
    }

    bool Decode(SampleType eAs, void* pPixels, std::string& strFault) override {
        if (!CanDecodeAs(m_header.eType, eAs) ||
            (eAs != SampleType::Float && eAs != SampleType::Half)) {
            strFault = std::string(SampleTypeName(m_header.eType)) + " samples cannot be read as " +
                       SampleTypeName(eAs) + " ones";
            return false;
        }
        const Imf::PixelType eType = eAs == SampleType::Half ? Imf::HALF : Imf::FLOAT;
        const size_t nSample = SampleBytes(eAs);
        const size_t nX = static_cast<size_t>(m_header.nChannels) * nSample;
        const size_t nY = nX * static_cast<size_t>(m_header.nWidth);
        try {
            const Imath::Box2i window = m_pFile->header().dataWindow();
            Imf::FrameBuffer frame;
            for (size_t k = 0; k < m_channels.size(); ++k)
                frame.insert(m_channels[k],
                             Imf::Slice::Make(eType, static_cast<char*>(pPixels) + k * nSample,
                                              window, nX, nY));
            m_pFile->setFrameBuffer(frame);
            m_pFile->readPixels(window.min.y, window.max.y);
            return true;
        } catch (const std::exception& error) {
            strFault = std::string("damaged EXR data: ") + error.what();
        } catch (...) {
            strFault = "damaged EXR data";
        }
        return false;
    }

private:
    bool ReadHeader(std::string& strFault) {
        const Imf::Header& header = m_pFile->header();
        const Imath::Box2i window = header.dataWindow();
        const int64_t nWidth = static_cast<int64_t>(window.max.x) - window.min.x + 1;
        const int64_t nHeight = static_cast<int64_t>(window.max.y) - window.min.y + 1;
        const Imf::ChannelList& channels = header.channels();
        std::string strNames;
        int nCount = 0;
        bool bAllHalf = true;
        for (Imf::ChannelList::ConstIterator it = channels.begin(); it != channels.end(); ++it) {
            strNames += std::string(nCount++ ? ", " : "") + it.name();
            bAllHalf = bAllHalf && it.channel().type == Imf::HALF;
            if (it.channel().xSampling != 1 || it.channel().ySampling != 1) {
                strFault = std::string("the channel ") + it.name() + " is subsampled";
                return false;
            }
        }
        if (channels.findChannel("R") && channels.findChannel("G") && channels.findChannel("B")) {
            m_channels = {"R", "G", "B"};
            if (channels.findChannel("A"))
                m_channels.push_back("A");
        } else if (nCount == 1)
            m_channels = {channels.begin().name()};
        else {
            strFault = std::to_string(nCount) + " channels (" + strNames +
                       "); EXR is read with one channel or R, G, B";
            return false;
        }
        m_header.eFormat = ImageFormat::Exr;
        m_header.nWidth = static_cast<int>(nWidth);
        m_header.nHeight = static_cast<int>(nHeight);
        m_header.nChannels = static_cast<int>(m_channels.size());
        m_header.eType = bAllHalf ? SampleType::Half : SampleType::Float;
        return true;
    }

    std::unique_ptr<CByteSource> m_pSource;
    CSourceStream m_stream;
    std::unique_ptr<Imf::InputFile> m_pFile;
    std::vector<std::string> m_channels;
};

class CMemoryStream final : public Imf::OStream {
public:
    explicit CMemoryStream(std::vector<unsigned char>& bytes)
        : Imf::OStream("memory"), m_bytes(bytes) {}
    void write(const char c[], int n) override {
        const size_t nEnd = static_cast<size_t>(m_nPosition) + static_cast<size_t>(n);
        if (m_bytes.size() < nEnd)
            m_bytes.resize(nEnd);
        std::memcpy(m_bytes.data() + m_nPosition, c, static_cast<size_t>(n));
        m_nPosition = nEnd;
    }
    uint64_t tellp() override { return m_nPosition; }
    void seekp(uint64_t nPosition) override { m_nPosition = nPosition; }

private:
    std::vector<unsigned char>& m_bytes;
    uint64_t m_nPosition = 0;
};

} // namespace

std::unique_ptr<CImageReader> OpenExrReader(std::unique_ptr<CByteSource> pSource,
                                            std::string& strFault) {
    auto pReader = std::make_unique<CExrReader>(std::move(pSource));
    if (!pReader->Open(strFault))
        return nullptr;
    return pReader;
}

bool EncodeExrPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                     std::string& strFault) {
    if ((pixels.nChannels != 1 && pixels.nChannels != 3) || pixels.eType != SampleType::Float) {
        strFault = "EXR is written with 1 or 3 channels of floats";
        return false;
    }
    bytes.clear();
    try {
        Imf::Header header(pixels.nWidth, pixels.nHeight);
        header.compression() = Imf::ZIP_COMPRESSION;
        const std::vector<std::string> names = pixels.nChannels == 1
                                                   ? std::vector<std::string>{"Z"}
                                                   : std::vector<std::string>{"R", "G", "B"};
        const size_t nX = static_cast<size_t>(pixels.nChannels) * sizeof(float);
        const size_t nY = nX * static_cast<size_t>(pixels.nWidth);
        Imf::FrameBuffer frame;
        for (size_t k = 0; k < names.size(); ++k) {
            header.channels().insert(names[k], Imf::Channel(Imf::FLOAT));
            frame.insert(names[k],
                         Imf::Slice(Imf::FLOAT,
                                    const_cast<char*>(static_cast<const char*>(pixels.pPixels)) +
                                        k * sizeof(float),
                                    nX, nY));
        }
        CMemoryStream stream(bytes);
        Imf::OutputFile file(stream, header, 0);
        file.setFrameBuffer(frame);
        file.writePixels(pixels.nHeight);
        return true;
    } catch (const std::exception& error) {
        strFault = std::string("the EXR encoder failed: ") + error.what();
    } catch (...) {
        strFault = "the EXR encoder failed";
    }
    bytes.clear();
    return false;
}
