// CWarpedImage: a view formed by warping a source view (CViewImage) to a new camera. Its
// constructors are the camera moves (free, focus, pose, windowed pose); its members are the warp
// itself and the single steps of it that tests drive. The result is an ordinary CViewImage: its
// grid, camera, scene values and warp report are read through the base class.
#pragma once

#include <vector>

#include "image/ViewImage.h"

struct EpipoleInfo;
struct WarpSheet;
struct WarpClip;
// The settings of a warp (warp/WarpOptions.h). Every constructor and setup that warps takes them
// as pOptions; null is WarpOptions::FromEnvironment().
struct WarpOptions;

class CWarpedImage : public CViewImage {
public:
    // Empty, as CViewImage(): for tests that drive SetupWarp or the single steps themselves.
    CWarpedImage() = default;
    // Free move: the source camera turned by the three angles (degrees) and moved to the
    // absolute position, then the whole warp of the source image.
    CWarpedImage(double rotX, double rotY, double rotZ, const double position[3],
                 const CViewImage& source, const WarpOptions* pOptions = nullptr);
    // Focus move: the centre of projection turned about the centre of the scene bounds and its
    // distance scaled by zoom, then the whole warp of the source image.
    CWarpedImage(double rotX, double rotY, double rotZ, double zoom, const CViewImage& source,
                 const WarpOptions* pOptions = nullptr);
    // Pose move: exactly this camera (centre of projection, matrix with the columns a, b, c),
    // then the whole warp of the source image. A pose built by BuildFreeMoveCamera or
    // BuildFocusMoveCamera gives the very grid and report of that move.
    // With eGrid Colours the image holds the bytes of that grid instead (GetColours), formed
    // directly by the warp.
    CWarpedImage(const double cop[3], const double P[3][3], const CViewImage& source,
                 EWarpGrid eGrid = EWarpGrid::Samples, const WarpOptions* pOptions = nullptr);
    // Windowed pose move, for live views: the camera as above, warped into the window of the new
    // image plane with the columns nX0..nX0 + nWidth - 1 and rows nY0..nY0 + nHeight - 1 (plane
    // coordinates as WarpReport's nXOff and nYOff: column i of the whole warp's grid is plane
    // column nXOff + i). The grid is nWidth x nHeight, and the report says nXOff = nX0, nYOff =
    // nY0 and otherwise what the whole warp's says.
    // - A position inside both the window and the whole warp's window (the one SetupWarp sizes,
    //   cut included) has the whole warp's colours bit for bit, except that where no triangle
    //   wrote, red, green and blue are NaN (ColourToByte gives 0, the whole warp's black): the
    //   disocclusions. Positions outside the whole warp's window stay 0.0, 0.0, 0.0. The
    //   disparity is 1.0 everywhere.
    // - Only the positions of the window are filled and counted: "Too TINY" counts and the
    //   budget estimate are those of the triangles' boxes clipped to it.
    // - nWidth or nHeight <= 0, a side over kMaxWindowSide or an area over kMaxWindowArea is
    //   refused: the grid stays empty (0 x 0, nothing allocated), nothing is warped and a
    //   message says why.
    // - With eGrid Colours the image holds bytes (GetColours): where the samples form has NaN
    //   (no triangle wrote) they are unwritten, elsewhere ColourToByte of the samples form's
    //   colours (black outside the whole warp's window). Black as unwritten gives the whole
    //   warp's bytes; a viewer can pass an overlay colour for the disocclusions. unwritten is
    //   not used for the samples form.
    // Runs on any thread, also beside other warps; run it inside a CQuietScope on a worker
    // thread so that its messages are only counted.
    CWarpedImage(const double cop[3], const double P[3][3], const CViewImage& source, int nX0,
                 int nY0, int nWidth, int nHeight, EWarpGrid eGrid = EWarpGrid::Samples,
                 ByteColour unwritten = ByteColour{0, 0, 0}, const WarpOptions* pOptions = nullptr);

    // ---- the warping engine ----
    // The warping equation for one reference pixel. Returns false (and *outX, *outY are NaN)
    // when the point is unusable: |D| <= 1e-20, or the point is not in front of the new camera.
    static bool WarpPixel(double u, double v, const double refP[3][3], const double desP[3][3],
                          const double refCOP[3], const double desCOP[3], double disparity,
                          double* outX, double* outY);
    // Runs the sheets of one zone row; an id outside +-1..9 shows "Wrong Zone id".
    void TraverseZone(const CViewImage& source, int nZone, int ex, int ey, int xOff, int yOff);
    // Box spanned by the usable warped border pixels of a source grid of nSrcWidth x
    // nSrcHeight, always containing (0, 0).
    static void ComputeWarpBounds(const double srcP[3][3], const double newP[3][3],
                                  const double srcCOP[3], const double newCOP[3],
                                  const PixelSample* pSource, double* minX, double* maxX,
                                  double* minY, double* maxY, int nSrcWidth, int nSrcHeight);
    // The window of the new grid from the box of the warped border (which holds the origin):
    // xOff = trunc(minX - 1), xHi = trunc(maxX + 1), width = xHi - xOff + 1, likewise for y.
    // Bounds beyond the range nCentre - (nMaxSide / 2 - 1)..nCentre + nMaxSide / 2 - 2 (per axis)
    // are clamped into it first so that neither side exceeds nMaxSide; returns true when that
    // cut the window. The range is centred on the plane origin (nCentre 0) unless the source is
    // too large to fit it with room around (see WarpRangeCentre).
    static bool WarpWindow(double minX, double maxX, double minY, double maxY, int* xOff, int* yOff,
                           int* nWidth, int* nHeight, int nMaxSide = kMaxWarpSide, int nCentreX = 0,
                           int nCentreY = 0);
    // Sizes, allocates, clears and fills the grid of this (new) image from the source, whose
    // grid must be usable (IsWarpableSource; otherwise the new image gets a cleared 3 x 3 grid
    // and nothing is drawn). Bounds beyond MaxWarpSide are cut, with one message box. Fills the
    // zone, ex, ey, offsets and bCut of the warp report; runs in the caller's message scope.
    // eGrid chooses the grid formed (the bytes of a Colours grid are those of the samples).
    void SetupWarp(const CViewImage& source, int nZone, int ex, int ey,
                   EWarpGrid eGrid = EWarpGrid::Samples, const WarpOptions* pOptions = nullptr);
    // SetupWarp into the window nX0, nY0, nWidth x nHeight of the new plane (see the windowed
    // pose move, also for eGrid and unwritten); a refused window leaves an empty grid.
    void SetupWindowWarp(const CViewImage& source, int nZone, int ex, int ey, int nX0, int nY0,
                         int nWidth, int nHeight, EWarpGrid eGrid = EWarpGrid::Samples,
                         ByteColour unwritten = ByteColour{0, 0, 0},
                         const WarpOptions* pOptions = nullptr);

    // ---- test seams of the warping engine ----
    // The warp itself draws through TraverseZone; these single steps of it are public so that
    // tests can drive them one by one. WarpTriangle draws into a sample grid only (on an image
    // with colours it draws nothing), and so do the sheet traversals whenever they fall back to
    // it (sheets reaching beyond the source grid); on the source grid they draw either form.
    //
    // The smallest and largest x and y of three points (pairwise extremes, points 1 and 2
    // first).
    static void TriangleBounds(double x1, double y1, double x2, double y2, double x3, double y3,
                               double* minX, double* maxX, double* minY, double* maxY);
    // One triangle of three source pixels warped and drawn into this image's grid.
    void WarpTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int xOff, int yOff,
                      const CViewImage& reference);
    // One sheet traversal over the source rectangle (x0, y0)..(x1, y1).
    void TraverseXIncYInc(const CViewImage& source, int x0, int y0, int x1, int y1, int xOff,
                          int yOff);
    void TraverseXDecYInc(const CViewImage& source, int x0, int y0, int x1, int y1, int xOff,
                          int yOff);
    void TraverseXDecYDec(const CViewImage& source, int x0, int y0, int x1, int y1, int xOff,
                          int yOff);
    void TraverseXIncYDec(const CViewImage& source, int x0, int y0, int x1, int y1, int xOff,
                          int yOff);
    // While a recorder is set, the sheet traversals append every triangle call (vertices in
    // the order passed) to it instead of drawing the triangle.
    struct TriangleCall {
        int x1, y1, x2, y2, x3, y3;
    };
    void SetTriangleRecorder(std::vector<TriangleCall>* pCalls) { m_pTriangleRecorder = pCalls; }

private:
    std::vector<TriangleCall>* m_pTriangleRecorder = nullptr;

    // Last steps of every move: scene values copied, report filled, SetupWarp run (or
    // SetupWindowWarp for the window *pWindow: x0, y0, width, height).
    void FinishMove(const CViewImage& source, const EpipoleInfo& info, const WarpOptions* pOptions,
                    const int* pWindow = nullptr, EWarpGrid eGrid = EWarpGrid::Samples,
                    ByteColour unwritten = ByteColour{0, 0, 0});
    // The free and focus moves: one message scope, the epipole of newCOP classified, the camera
    // built by buildCamera(cop, P) (after the classification, so that the messages come in the
    // order of the computation), then FinishMove.
    template <class FBuildCamera>
    void RunMove(const double newCOP[3], const CViewImage& source, const WarpOptions* pOptions,
                 const FBuildCamera& buildCamera);
    // The steps of the pose moves before FinishMove: camera taken, epipole classified.
    EpipoleInfo StartPoseMove(const double cop[3], const double P[3][3], const CViewImage& source);
    // Sheets in order: their triangles recorded when a recorder is set, drawn otherwise (every
    // source pixel warped once for all of them) at the positions of *pClip (the whole grid when
    // null). bClearedClip: every position of the clip holds the value the grid was cleared to.
    void DrawSheets(const CViewImage& source, const WarpSheet* pSheets, int nSheets, int xOff,
                    int yOff, const WarpOptions& options, const WarpClip* pClip = nullptr,
                    bool bClearedClip = false);
    // TraverseZone into a grid that is (bClearedGrid) or may not be just cleared.
    void DrawZone(const CViewImage& source, int nZone, int ex, int ey, int xOff, int yOff,
                  bool bClearedGrid, const WarpOptions& options);
};
