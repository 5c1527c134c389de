// OpenEXR files through the OpenEXR library: one channel (any name), or R, G, B with or without
// A; half, float or unsigned integer samples, all given as floats (half also as half). The
// library reports faults by exceptions; none leaves this file.
#include "image/ImageFormats.h"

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
    // The limits are library-wide settings, so call_once sets them once, however many readers open
    // and from whichever thread.
    static std::once_flag once;
    std::call_once(once, [] {
        // 32768 pixels a side, for images and for tiles.
        Imf::Header::setMaxImageSize(1 << 15, 1 << 15);
        Imf::Header::setMaxTileSize(1 << 15, 1 << 15);
    });
}

class CSourceStream final : public Imf::IStream {
public:
    explicit CSourceStream(CByteSource& source) : Imf::IStream("image"), m_source(source) {}
    // Reads exactly n bytes or throws; a short read becomes an InputExc that Open or Decode
    // catches and turns into a fault.
    bool read(char c[], int n) override {
        if (n < 0 || m_source.Read(c, static_cast<size_t>(n)) != static_cast<size_t>(n))
            throw Iex::InputExc("the file ends early");
        // The result tells the library whether bytes remain after this read.
        return m_source.Tell() < m_source.Size();
    }
    uint64_t tellg() override { return m_source.Tell(); }
    void seekg(uint64_t nPosition) override { m_source.Seek(nPosition); }

private:
    CByteSource& m_source;
};

class CExrReader final : public CImageReader {
public:
    // m_pSource is declared before m_stream, so it is set before m_stream takes a reference to its
    // source; reordering the members would bind the stream to a null pointer.
    explicit CExrReader(std::unique_ptr<CByteSource> pSource)
        : m_pSource(std::move(pSource)), m_stream(*m_pSource) {}

    bool Open(std::string& strFault) {
        LimitImageSizes();
        try {
            // The 0 asks for no worker threads; any throw while the file opens or its header is
            // read ends in the catches below.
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
        // Only Float and Half buffers are filled, and only when CanDecodeAs allows the file's type
        // to be read as the one asked for.
        if (!CanDecodeAs(m_header.eType, eAs) ||
            (eAs != SampleType::Float && eAs != SampleType::Half)) {
            strFault = std::string(SampleTypeName(m_header.eType)) + " samples cannot be read as " +
                       SampleTypeName(eAs) + " ones";
            return false;
        }
        const Imf::PixelType eType = eAs == SampleType::Half ? Imf::HALF : Imf::FLOAT;
        const size_t nSample = SampleBytes(eAs);
        // Samples are interleaved, channel k sitting k samples into each pixel: for RGBA floats
        // 100 wide, nX is 16 bytes per pixel and nY 1600 per row.
        const size_t nX = static_cast<size_t>(m_header.nChannels) * nSample;
        const size_t nY = nX * static_cast<size_t>(m_header.nWidth);
        try {
            const Imath::Box2i window = m_pFile->header().dataWindow();
            Imf::FrameBuffer frame;
            // Slice::Make shifts the base by the data window's minimum, so the window's first
            // pixel lands at pPixels even when the window does not start at 0, 0.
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
        // 64-bit so that extreme window corners cannot overflow; the bounds are inclusive, so min
        // 0 and max 99 give 100.
        const int64_t nWidth = static_cast<int64_t>(window.max.x) - window.min.x + 1;
        const int64_t nHeight = static_cast<int64_t>(window.max.y) - window.min.y + 1;
        const Imf::ChannelList& channels = header.channels();
        std::string strNames;
        int nCount = 0;
        bool bAllHalf = true;
        for (Imf::ChannelList::ConstIterator it = channels.begin(); it != channels.end(); ++it) {
            strNames += std::string(nCount++ ? ", " : "") + it.name();
            // The type is Half only if every channel in the file is half, including ones not read;
            // any mix is reported as Float.
            bAllHalf = bAllHalf && it.channel().type == Imf::HALF;
            // Subsampled channels are refused, since the buffer holds one sample per pixel for
            // each channel.
            if (it.channel().xSampling != 1 || it.channel().ySampling != 1) {
                strFault = std::string("the channel ") + it.name() + " is subsampled";
                return false;
            }
        }
        // R, G and B win whenever all three are present, with A added if present; any other
        // channels are then left unread.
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
    // Writes at the current position and grows the vector when the write passes its end; a seek
    // backwards followed by a write overwrites bytes already there.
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
    // A reader is handed out only after its header was read; on failure the source is freed along
    // with the reader.
    auto pReader = std::make_unique<CExrReader>(std::move(pSource));
    if (!pReader->Open(strFault))
        return nullptr;
    return pReader;
}

bool EncodeExrPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                     std::string& strFault) {
    // Only float pixels with one or three channels are encoded; a single channel is stored as Z,
    // three as R, G, B.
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
        // The pixels are taken interleaved, with the same stride scheme as Decode, from a window
        // starting at 0, 0.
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
        // The stream is declared before the file, so the file is destroyed first and finishes its
        // output into bytes while the stream still exists.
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
    // Any failure leaves bytes empty rather than holding a partial file.
    bytes.clear();
    return false;
}
