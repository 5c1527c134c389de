// PFM, the portable float map: "PF" (RGB) or "Pf" (grey), the width and height, a scale whose
// sign gives the byte order (negative: little-endian), one whitespace character, then 32-bit
// floats row by row from the bottom row up.
#include "image/ImageFormats.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Only this many leading bytes are read as the header. A longer header fails the magic or the
// terminator check in Open.
constexpr size_t kMaxHeader = 256;

bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// The next token of the header text from nAt; empty at the end.
std::string Token(const std::string& strText, size_t& nAt) {
    // Skips whitespace, then takes the run of other characters. nAt is left on the whitespace
    // after the token (or at the end), which Open uses to find the single separator.
    while (nAt < strText.size() && IsSpace(strText[nAt]))
        ++nAt;
    const size_t nBegin = nAt;
    while (nAt < strText.size() && !IsSpace(strText[nAt]))
        ++nAt;
    return strText.substr(nBegin, nAt - nBegin);
}

// A whole positive number of at most 9 digits (so it fits an int); 0 otherwise.
int Side(const std::string& str) {
    // Nine digits give at most 999999999, below INT_MAX, so n * 10 cannot overflow. A sign, "0"
    // and an empty token all give 0, which Open refuses.
    if (str.empty() || str.size() > 9)
        return 0;
    int n = 0;
    for (char ch : str) {
        if (ch < '0' || ch > '9')
            return 0;
        n = n * 10 + (ch - '0');
    }
    return n;
}

// Looks at which byte of the value 1 is stored first.
bool LittleEndianMachine() {
    const uint16_t n = 1;
    unsigned char b;
    std::memcpy(&b, &n, 1);
    return b == 1;
}

class CPfmReader final : public CImageReader {
public:
    explicit CPfmReader(std::unique_ptr<CByteSource> pSource) : m_pSource(std::move(pSource)) {}

    bool Open(std::string& strFault) {
        std::string strText(kMaxHeader, '\0');
        // A file shorter than kMaxHeader gives shorter text; a missing token is empty and fails
        // the checks below.
        strText.resize(m_pSource->Read(&strText[0], kMaxHeader));
        size_t nAt = 0;
        const std::string strMagic = Token(strText, nAt);
        const std::string strWidth = Token(strText, nAt), strHeight = Token(strText, nAt);
        const std::string strScale = Token(strText, nAt);
        // One whitespace character ends the header.
        if ((strMagic != "PF" && strMagic != "Pf") || nAt >= strText.size() ||
            !IsSpace(strText[nAt])) {
            strFault = "not a readable PFM: the header is not \"PF|Pf WIDTH HEIGHT SCALE\"";
            return false;
        }
        char* pEnd = nullptr;
        // pEnd must reach the token's end, so "1x" is refused. A scale of 0 is refused because it
        // has no sign to give the byte order.
        const double dScale = std::strtod(strScale.c_str(), &pEnd);
        if (Side(strWidth) == 0 || Side(strHeight) == 0 || strScale.empty() || *pEnd != '\0' ||
            !std::isfinite(dScale) || dScale == 0.0) {
            strFault = "not a readable PFM: the size or the scale is not a number (\"" + strWidth +
                       " " + strHeight + " " + strScale + "\")";
            return false;
        }
        m_header.eFormat = ImageFormat::Pfm;
        m_header.nWidth = Side(strWidth);
        m_header.nHeight = Side(strHeight);
        m_header.nChannels = strMagic == "PF" ? 3 : 1;
        m_header.eType = SampleType::Float;
        // Example: a scale of -1 on a little-endian machine means no swap, while +1 on the same
        // machine means a swap.
        m_bSwap = (dScale < 0.0) != LittleEndianMachine();
        // Data starts after the one whitespace character. Example: "Pf\n2 2\n-1\n" leaves nAt at
        // 9, on the last '\n', so the data starts at 10.
        m_nData = nAt + 1;
        // The pixels must be there: a header alone never makes anything allocate.
        const uint64_t nNeeded = m_header.DecodedBytes(SampleType::Float);
        // Compared in this order so Size() - m_nData never wraps; bytes beyond the needed ones are
        // ignored.
        if (m_pSource->Size() < m_nData || m_pSource->Size() - m_nData < nNeeded) {
            strFault =
                "the file ends early: " + std::to_string(m_header.nWidth) + " x " +
                std::to_string(m_header.nHeight) + " pixels need " + std::to_string(nNeeded) +
                " bytes of floats, it holds " +
                std::to_string(m_pSource->Size() > m_nData ? m_pSource->Size() - m_nData : 0);
            return false;
        }
        return true;
    }

    bool Decode(SampleType eAs, void* pPixels, std::string& strFault) override {
        // No conversion: only floats are read.
        if (eAs != SampleType::Float) {
            strFault = std::string("32-bit float samples cannot be read as ") +
                       SampleTypeName(eAs) + " ones";
            return false;
        }
        const size_t nRow = static_cast<size_t>(m_header.nWidth) *
                            static_cast<size_t>(m_header.nChannels) * sizeof(float);
        unsigned char* pOut = static_cast<unsigned char*>(pPixels);
        m_pSource->Seek(m_nData);
        for (int y = m_header.nHeight - 1; y >= 0; --y) { // the file's first row is the bottom
            // Example: with a height of 3, the file's first row goes to row 2 of the buffer, so
            // the buffer is top first.
            unsigned char* pRow = pOut + static_cast<size_t>(y) * nRow;
            if (m_pSource->Read(pRow, nRow) != nRow) {
                strFault = "the file ends early";
                return false;
            }
            if (m_bSwap)
                for (size_t i = 0; i < nRow; i += 4) {
                    std::swap(pRow[i], pRow[i + 3]);
                    std::swap(pRow[i + 1], pRow[i + 2]);
                }
        }
        return true;
    }

private:
    std::unique_ptr<CByteSource> m_pSource;
    bool m_bSwap = false;
    uint64_t m_nData = 0;
};

} // namespace

std::unique_ptr<CImageReader> OpenPfmReader(std::unique_ptr<CByteSource> pSource,
                                            std::string& strFault) {
    auto pReader = std::make_unique<CPfmReader>(std::move(pSource));
    if (!pReader->Open(strFault))
        return nullptr;
    return pReader;
}

bool EncodePfmPixels(const PixelView& pixels, std::vector<unsigned char>& bytes,
                     std::string& strFault) {
    // Nothing is checked about the sides; a zero height writes only the header.
    if ((pixels.nChannels != 1 && pixels.nChannels != 3) || pixels.eType != SampleType::Float) {
        strFault = "PFM holds 1 or 3 channels of floats";
        return false;
    }
    // The scale -1 says little-endian; a big-endian machine writes +1.
    const std::string strHeader =
        std::string(pixels.nChannels == 3 ? "PF\n" : "Pf\n") + std::to_string(pixels.nWidth) + " " +
        std::to_string(pixels.nHeight) + "\n" + (LittleEndianMachine() ? "-1\n" : "1\n");
    const size_t nRow =
        static_cast<size_t>(pixels.nWidth) * static_cast<size_t>(pixels.nChannels) * sizeof(float);
    bytes.assign(strHeader.begin(), strHeader.end());
    bytes.reserve(bytes.size() + nRow * static_cast<size_t>(pixels.nHeight));
    const unsigned char* pIn = static_cast<const unsigned char*>(pixels.pPixels);
    // The buffer's last row is written first, mirroring Decode, so encoding and decoding give back
    // the same buffer.
    for (int y = pixels.nHeight - 1; y >= 0; --y)
        bytes.insert(bytes.end(), pIn + static_cast<size_t>(y) * nRow,
                     pIn + static_cast<size_t>(y + 1) * nRow);
    return true;
}
