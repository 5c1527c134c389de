// CViewImage: one view of a scene, a grid of pixel samples (colour and generalized disparity)
// or, for a warped image that is only shown or written, a grid of colour bytes, with the pinhole
// camera that took it and fourteen scene values. The data-file reader and the BMP writer live
// here; a warped image is a CWarpedImage (warp/WarpedImage.h), whose constructors are the camera
// moves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One pixel: colours on a 0 to 255 scale, then the generalized disparity.
struct PixelSample {
    double red;
    double green;
    double blue;
    double disparity;
};

// Numbers in a complete data file: 26 header values and 40,000 records of six.
constexpr long kDataFileNumbers = 26 + 6L * 200 * 200;

// How a data file was read. The reader only fills this in; telling the user is the caller's job.
struct LoadReport {
    bool bOpened = false;     // the file could be opened for reading
    long nNumbersRead = 0;    // conversions that succeeded, of kDataFileNumbers
    long nRecordsOutside = 0; // complete records whose x or y lay outside 0..199 (not stored)
    bool bBadToken = false;   // reading stopped at a token that is not a number
    bool IsComplete() const { return bOpened && nNumbersRead == kDataFileNumbers; }
};

// What one warp did, for the caller to report (filled by the camera-move constructors).
struct WarpReport {
    int nZone = 0;             // signed zone id used for the traversal
    int nEx = 0, nEy = 0;      // rounded epipole
    double dW = 0.0;           // W value of the epipole
    bool bDegenerate = false;  // |W| <= 1e-20: the fallback order was used
    int nXOff = 0, nYOff = 0;  // new-plane coordinates of column 0 and row 0
    bool bCut = false;         // the grid was cut to its maximum size
    bool bTooCostly = false;   // the fill was over the warp budget: nothing was drawn
    bool bOutOfMemory = false; // the grid could not be allocated: an empty grid, nothing drawn
    long long nCost = 0;       // estimated cost of the fill (0 when nothing was to be filled)
    struct Message {
        std::string strText;
        std::int64_t nCount; // one warp can count a message billions of times
    };
    std::vector<Message> messages; // every message box text met during the warp, with counts
};

// A colour as a display or file byte: truncation toward zero, then the low 8 bits (255.9 gives
// 255, 256.0 gives 0, -1.0 gives 255). Values beyond the int range keep the rule (the low 8 bits
// of the truncated value); NaN and infinities give 0.
unsigned char ColourToByte(double dValue);

// The grid a warp fills. Samples: four doubles per position (PixelSample), as a source holds
// them. Colours: three bytes per position, each exactly ColourToByte of the double the samples
// form would hold (32 bytes become 3: what the display and the image files need).
enum class EWarpGrid { Samples, Colours };

// A colour of the byte grid.
struct ByteColour {
    unsigned char red, green, blue;
};

class CViewImage {
public:
    // Empty file name, no grid, zero size; camera and scene values 0.0.
    CViewImage();
    // Reads a data file. If pReport is given it says how the reading went.
    explicit CViewImage(const char* pszPath, LoadReport* pReport = nullptr);
    virtual ~CViewImage();

    CViewImage(const CViewImage&) = delete;
    CViewImage& operator=(const CViewImage&) = delete;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // An image holds at most one grid: samples, or colour bytes (a warped image built with
    // EWarpGrid::Colours). Sources (data files, imports) always hold samples; an image with
    // colours has GetSamples() null and is no warp source (IsWarpableSource is false).
    //
    // The sample grid (may be null); sample (x, y) is element y * width + x.
    PixelSample* GetSamples() const { return m_pSamples; }
    // The colour grid (may be null): red, green, blue of position (x, y) at (y * width + x) * 3.
    unsigned char* GetColours() const { return m_pColours; }
    // Either grid: something to show or write.
    bool HasGrid() const { return m_pSamples != nullptr || m_pColours != nullptr; }
    void SetWidth(int nWidth) { m_nWidth = nWidth; }
    void SetHeight(int nHeight) { m_nHeight = nHeight; }
    // Frees the current grid (either form) and takes ownership of pSamples (allocated with
    // new[]). No size check.
    void SetSamples(PixelSample* pSamples);
    // Frees the current grid (either form) and takes ownership of pColours (allocated with new[],
    // width * height * 3 bytes). No size check.
    void SetColours(unsigned char* pColours);

    // Writes the colours as an uncompressed 24-bit BMP. A regular file is written through a
    // temporary file in the same folder and renamed over the target only when complete; a
    // device or pipe is written directly. Returns false (and traces) when nothing or not all
    // was written; an image without a grid writes nothing.
    bool WriteBmp(const char* pszPath) const;
    // The same bytes, into memory. False for an image without a grid or a negative size.
    bool EncodeBmp(std::vector<unsigned char>& bytes) const;

    // The display bytes of the image: width x height pixels of red, green, blue (ColourToByte),
    // rows packed without fill bytes, row 0 first; pBytes holds width * height * 3 bytes. The
    // grid is walked in storage order (a colour grid is copied as it is). Needs a grid.
    void WriteDisplayBytes(unsigned char* pBytes) const;

    const std::string& GetFileName() const { return m_strFileName; }
    void SetFileName(const std::string& strName) { m_strFileName = strName; }
    const double* GetCOP() const { return m_COP; }
    const double (*GetP() const)[3] { return m_P; }
    const double* GetSceneBounds() const { return m_SceneBounds; }
    const double* GetSceneExtra() const { return m_SceneExtra; }
    // For tools and tests that build an image in memory.
    void SetCamera(const double cop[3], const double P[3][3]);
    void SetSceneValues(const double bounds[6], const double extra[8]);

    const WarpReport& GetWarpReport() const { return m_WarpReport; }

    // ---- limits of the warp, shared with the importer ----
    // Largest warped grid along each axis for a source of up to 1024 samples a side (a larger
    // source allows twice its larger side, see MaxWarpSide); a larger warped border is cut to
    // it.
    static constexpr int kMaxWarpSide = 2048;
    // The largest source side the warp takes.
    static constexpr int kMaxSourceSide = 4096;
    // The largest window of a windowed warp: each side, and positions in all (512 MB of samples).
    static constexpr int kMaxWindowSide = 8192;
    static constexpr long kMaxWindowArea = 1L << 24;

protected:
    // For the warped image (warp/WarpedImage.h), which fills them in.
    int m_nWidth;
    int m_nHeight;
    PixelSample* m_pSamples;
    unsigned char* m_pColours;
    std::string m_strFileName;
    double m_COP[3];
    double m_P[3][3];
    double m_SceneBounds[6];
    double m_SceneExtra[8];
    WarpReport m_WarpReport;

    void InitFields();
};
