// CMorrowView: the program's drawing surface. It owns the rendering context and the display
// buffer (the RGB bytes of the image shown) and draws that buffer with OpenGL at the
// bottom-left corner of its client area, one buffer pixel per device pixel, on every paint.
// The five view commands (MorrowViewCommands.cpp) fill the buffer and choose the mode.
//
// Beside them (MorrowViewNavigation.cpp): live navigation, where mouse and keys move a camera
// and a worker thread warps the source for the part of that camera's image plane the view
// shows; a display that can be zoomed and panned (Actual Size, the default, is the 1:1
// bottom-left display); and two teaching overlays (the epipole with the sheet lines over the
// source image, and the disoccluded positions of a live frame in a visible colour).
#pragma once

#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QStringList>

#include "platform/View.h"
#include "ui/CameraBookmarks.h"
#include "ui/CameraHistory.h"
#include "ui/CompareWorker.h"
#include "ui/GLContext.h"
#include "ui/LiveRenderer.h"
#include "ui/ViewPath.h"
#include "warp/Navigation.h"

class QTimer;
class QWindow;
class CImageSlots;
class CViewImage;

class CMorrowView : public CView {
    Q_OBJECT
public:
    // What the view shows (m_nDisplayMode); any other value paints like kDisplayNothing.
    enum EDisplayMode : int { kDisplayNothing = 5, kDisplaySource = 6, kDisplayWarped = 7 };

    // kDisplayNothing, no buffer, 0 x 0; the GL window exists but has no context yet (OnCreate).
    explicit CMorrowView(QWidget* pParent = nullptr);
    // Destroys the context if the window still has one, then frees the display buffer.
    ~CMorrowView() override;

    // The view's document as its image slots (asserted); null when it has none.
    CImageSlots* GetImageSlots() const;

    // Window creation: makes the rendering context on the GL window (its result is not
    // examined: a failed context leaves a window that draws nothing). Returns 0.
    int OnCreate() override;
    // A document has been attached: InitGL, then kDisplayNothing and no buffer.
    void OnInitialUpdate() override;
    // cx, cy: the new client size in device pixels. Sets the viewport to it, unless either is
    // 0 (a minimised window), when the viewport stays.
    void OnSize(unsigned nType, int cx, int cy);
    // Background erase: nothing to erase, the paint covers everything. Returns false.
    bool OnEraseBkgnd();
    // Clears to black, sets the 2-D mapping and, showing the source or the warped image, draws
    // the buffer with its row 0 at the bottom; then presents the frame. Either without a buffer
    // paints black.
    void OnPaint();
    // The drawing of OnPaint without presenting it: the picture is in the back buffer, the
    // context current (when it can be made so).
    void DrawFrame();
    // Window destruction: deletes the rendering context.
    void OnDestroy();
    // Printing draws nothing: printed and previewed pages are blank.
    void OnDraw(QPainter* pPainter) override;
    bool OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(QPainter* pPainter, CPrintInfo* pInfo) override;
    void OnEndPrinting(QPainter* pPainter, CPrintInfo* pInfo) override;

    // Rebuilds the display buffer from image's colours: w * h * 3 bytes, red, green, blue,
    // pixel (x, y) at byte (y * w + x) * 3, each colour through ColourToByte. An image without
    // a grid (or with a non-positive size) leaves no buffer and a 0 x 0 size.
    void RefreshDisplay(const CViewImage& image);
    // An EDisplayMode; other values paint like kDisplayNothing.
    void SetDisplayMode(int nMode) { m_nDisplayMode = nMode; }
    // The document's source image when it has a grid; otherwise tells the user to load image
    // data first and returns null. The moves and their hints start with it.
    const CViewImage* SourceForMove();
    int GetDisplayMode() const { return m_nDisplayMode; }
    const unsigned char* GetDisplayBuffer() const { return m_pDisplayBuffer; }
    int GetDisplayWidth() const { return m_nDisplayWidth; }
    int GetDisplayHeight() const { return m_nDisplayHeight; }
    // Paints now and returns when the frame has been drawn and presented (nothing happens
    // while the window is not on the screen; it is painted when it appears).
    void RepaintNow();

    // The native window drawn into, and the rendering context.
    QWindow* GetGLWindow() const { return m_pGLWindow; }
    CGLContext& GetGLContext() { return m_GLContext; }

    // Standard print commands, the five view commands 32771 to 32775, and the display and
    // camera commands of live navigation.
    bool OnCmdMsg(int nID, bool bExecute) override;

    // ---- live navigation and the display (MorrowViewNavigation.cpp) ----
    // Mouse and keys of the GL window, positions in device pixels from the bottom-left corner.
    // Left drag orbits about the focus point (Ctrl: about the point under the cursor), right or
    // middle drag pans the camera, Shift with any drag pans the shown image; the wheel dollies
    // toward the focus point, with Ctrl it zooms the display about the cursor.
    void OnMouseDown(Qt::MouseButton eButton, Qt::KeyboardModifiers mods, double x, double y);
    void OnMouseMove(double x, double y);
    void OnMouseUp();
    void OnWheel(int nAngleDelta, Qt::KeyboardModifiers mods, double x, double y);
    // Whether the camera of the view has left the pose of the image the commands showed, so that
    // live frames are shown.
    bool IsLive() const { return m_bLive; }
    // The camera of the view (the pose of what is shown, or where navigation took it).
    const CameraPose& GetNavigationPose() const { return m_NavPose; }
    // Display scale (device pixels per image pixel) and the image-plane position shown at the
    // bottom-left corner of the view.
    double GetZoom() const { return m_dZoom; }
    double GetOriginX() const { return m_dOriginX; }
    double GetOriginY() const { return m_dOriginY; }
    // The frame on the screen while live (its window and bytes).
    const LiveFrame& GetLiveFrame() const { return m_LiveFrame; }
    bool HasLiveFrame() const { return m_bHasLiveFrame; }
    // Whether a live frame has been asked for and not yet shown.
    bool IsFramePending() const { return m_nRequested > m_nShownSerial; }
    // The morrow-warp command line that renders the current camera (Camera > Copy Camera).
    QString CameraCommandLine() const;
    bool GetEpipoleOverlay() const { return m_bEpipoleOverlay; }
    bool GetDisocclusionOverlay() const { return m_bDisocclusionOverlay; }

    // ---- the workbench: opening sources, camera history (MorrowViewOpen.cpp, ...) ----
    // File > Open: the open dialog with a filter per kind of source, then OpenSourcePaths.
    void OnOpenSource();
    // Opens what the paths were picked for (a stereo folder by any of its files or the folder, a
    // colour image, asking for its camera when it has no camera file, a data file), names it in
    // the title and the recent-file list and fits a source larger than the view. A failure is
    // shown in a message box and leaves everything as it was. True when the source changed.
    bool OpenSourcePaths(const QStringList& paths);
    // The recent-file list's entry nIndex (0 the newest); a source that has gone leaves the list.
    bool OpenRecentSource(int nIndex);
    // The commands of the workbench (File > Open, the recent files, camera history); false for
    // any other id.
    bool OnWorkbenchCommand(int nID, bool bExecute);
    // The settled cameras (undo and redo), and Camera > Paste Camera on a text: moves to the
    // camera of its --camera line; false (after a message box) when it holds none.
    const CCameraHistory& GetCameraHistory() const { return m_CameraHistory; }
    // The camera of the picture on the screen: the command's image, or the live frame shown; the
    // status bar names this one while a newer camera's frame is drawn.
    const CameraPose& GetShownPose() const { return m_ShownPose; }
    bool PasteCamera(const QString& strText);
    // Whether the display was last placed by Fit to Window (Home keeps that placement).
    bool IsFitted() const { return m_bFitted; }

    // ---- compare with the captured view (MorrowViewCompare.cpp) ----
    // The captured image of each view's camera (0 x 0 for none), kept with the source; the
    // reference that applies is the one of the view whose pose the camera of the picture on the
    // screen has (-1: none).
    int GetCompareReference() const { return m_Compare.nReference; }
    ECompareMode GetCompareMode() const { return m_Compare.eMode; }
    // Flicker: whether the captured view is shown instead of the synthesized one.
    bool ShowsCaptured() const { return m_Compare.bCaptured; }
    // The wipe's handle, a fraction of the view's width from its left edge.
    double GetWipePosition() const { return m_Compare.dWipe; }
    // The scores of the picture on the screen against its reference, once computed (bOk and
    // nId equal to GetShownPictureId()); the status bar shows them.
    const CompareResult& GetCompareResult() const { return m_Compare.result; }
    std::uint64_t GetShownPictureId() const { return m_Compare.nShownId; }
    bool HasCompareResult() const {
        return m_Compare.result.bOk && m_Compare.result.nId == m_Compare.nShownId;
    }
    // ---- bookmarks, messages and progress (MorrowViewBookmarks.cpp, MorrowViewFeedback.cpp) ----
    // The source's named cameras, kept in the settings per source path (reloaded with the
    // source). AddBookmark keeps the current camera as Copy Camera's line under strName (a name
    // in use takes the new camera); GoToBookmark moves there, undoably; false when it cannot.
    const CCameraBookmarks& GetBookmarks() const { return m_Bookmarks; }
    bool AddBookmark(const QString& strName);
    bool GoToBookmark(int nIndex);
    void DeleteBookmark(int nIndex);
    // Adds a line to the frame's message dock (View > Messages), when the view has one.
    void AddMessage(const QString& strText) const;
    // Esc: stops waiting for the live frame being rendered. The picture on the screen stays and
    // the camera becomes its camera again; true when a frame was pending.
    bool CancelFrame();
    // The status bar's progress: strWhat after nDelayMs (live frames), or painted now (0: work
    // the GUI thread does to its end); StopBusy hides it.
    void StartBusy(const QString& strWhat, int nDelayMs) const;
    void StopBusy() const;

    // ---- view sets (MorrowViewSets.cpp) ----
    // Loads paths as one source: a data file, a stereo folder (two views when both disparities
    // are there), or one or more colour images with camera files (a view set). Shows the first
    // view as Load Imagedata shows a source. Returns true when the source changed; a failure is
    // shown in a message box and leaves everything as it was.
    bool LoadSourceFiles(const QStringList& paths);
    // The names of the views of the source (one for a data file or a single view).
    const std::vector<std::string>& GetViewNames() const { return m_ViewNames; }
    // Whether live frames and the dialogs' moves draw the synthesis from every view (an imported
    // source without View > Seed Raster) rather than the seed raster of the source.
    bool UsesSynthesis() const;
    bool IsImportedSource() const { return m_bImportedSource; }
    bool GetViewOverlay() const { return m_bViewOverlay; }
    bool GetSeedRaster() const { return m_bSeedRaster; }
    bool IsWarpedSynthesized() const { return m_bWarpedSynthesized; }
    // The settings of every warp of the seed raster the view starts (dialog moves and live
    // frames): WarpOptions::FromEnvironment() when the view is made.
    const WarpOptions& GetWarpOptions() const { return m_WarpOptions; }
    void SetWarpOptions(const WarpOptions& options) { m_WarpOptions = options; }
    void SetWarpedSynthesized(bool bSynthesized) { m_bWarpedSynthesized = bSynthesized; }

    // ---- camera paths (MorrowViewPath.cpp) ----
    // Camera > Record Path, Play Path and Stop Path; false for any other id.
    bool OnPathCommand(int nID, bool bExecute);
    // Starts a recording: one line for each live frame shown with a new camera, the frame on the
    // screen first when the view is live. Nothing without a source.
    void StartPathRecording();
    // Ends the recording and asks where to save it (the dialog proposes NAME-pathN.csv beside
    // the source); the status bar says where it went. Returns the path written, or empty.
    QString StopPathRecording();
    // Plays a pose-trace file (either layout) as live frames, each shown before the next is
    // asked for; false, after a message box, when it cannot be read or there is no source.
    bool PlayPathFile(const QString& strPath);
    // Stops a playback where it is; the camera shown stays and becomes a settled camera.
    void StopPathPlayback();
    bool IsRecordingPath() const { return m_Path.bRecording; }
    bool IsPlayingPath() const { return m_Path.bPlaying; }
    const CViewPath& GetPath() const { return m_Path; }

public slots:
    // The view commands (MorrowViewCommands.cpp).
    void OnLoadImagedata();
    void OnFreeCameraMove();
    void OnFocusCameraMove();
    void OnSaveSourceFile();
    void OnSaveWarpedFile();
    // The warped image as RGB-D: NAME.png, NAME.pfm (the depth of what was drawn) and
    // NAME.camera, which the open command reads again.
    void OnSaveWarpedRgbd();

public:
    // Load Imagedata on strPath without the file dialog (the --imagedata start-up option).
    // Returns true when the file was opened and became the source image.
    bool LoadImagedataFile(const QString& strPath);

    // After a command showed an image (the source, or a dialog's warp, whose grid's pixel (0, 0)
    // is plane position (nPlaneX0, nPlaneY0)): the camera is that image's, nothing is live, the
    // display origin is the buffer's pixel (0, 0). Waits for a live warp in progress to end.
    void ShowCommandImage(const CViewImage& image, int nPlaneX0, int nPlaneY0);
    // The message pane of the frame's status bar, if the view sits in a frame with one.
    void ShowStatus(const QString& strText) const;
    // The source image's path as it was loaded (for Copy Camera).
    const QString& GetSourcePath() const { return m_strSourcePath; }

private slots:
    void OnFrameReady();

private:
    CGLContext m_GLContext;
    int m_nDisplayMode; // an EDisplayMode (5, 6, 7), or any other value shown as nothing
    unsigned char* m_pDisplayBuffer;
    int m_nDisplayWidth;
    int m_nDisplayHeight;

    QWindow* m_pGLWindow;
    QWidget* m_pContainer;
    bool m_bWindowDestroyed;

    WarpOptions m_WarpOptions = WarpOptions::FromEnvironment();

    // Live navigation and the display.
    CLiveRenderer m_LiveRenderer;
    CameraPose m_NavPose{};
    bool m_bLive = false;
    LiveFrame m_LiveFrame;
    bool m_bHasLiveFrame = false;
    std::uint64_t m_nRequested = 0;
    std::uint64_t m_nShownSerial = 0;
    double m_dZoom = 1.0;
    double m_dOriginX = 0.0, m_dOriginY = 0.0;
    // The plane position of the display buffer's pixel (0, 0): 0 for the source, the warp's
    // offsets for a warped image.
    int m_nBufferX0 = 0, m_nBufferY0 = 0;
    int m_nViewWidth = 0, m_nViewHeight = 0;
    bool m_bEpipoleOverlay = false;
    bool m_bDisocclusionOverlay = false;
    QString m_strSourcePath;
    // The view set: names for the status bar, inputs for Copy Camera, and how it is drawn.
    std::vector<std::string> m_ViewNames;
    std::vector<std::string> m_ViewInputs;
    bool m_bImportedSource = false;
    bool m_bViewOverlay = false;
    bool m_bSeedRaster = false;
    // The warped image is a synthesis (a dialog's move of an imported source), not a seed warp.
    bool m_bWarpedSynthesized = false;
    mutable std::vector<unsigned char> m_SourceBytes; // the source's display bytes, for the inset
    // The drag in progress.
    enum class EDrag { None, Orbit, PanCamera, PanDisplay };
    EDrag m_eDrag = EDrag::None;
    double m_dDragX = 0.0, m_dDragY = 0.0;
    double m_DragPivot[3] = {0.0, 0.0, 0.0};
    long long m_nLastDrawNanoseconds = 0;
    // The status line follows a drag at most ten times a second (each update repaints the bar).
    QElapsedTimer m_StatusClock;
    QTimer* m_pStatusTimer = nullptr;

    bool m_bFitted = false;
    CCameraHistory m_CameraHistory;
    double m_dOrbitDegreesPerPixel = 0.25; // of the drag in progress
    // The orbit of an imported source: the pivot on the ray of the view's centre at the median
    // depth of the source, and 180 degrees across the view's width (MorrowViewPivot.cpp).
    void ImportedOrbit(double pivot[3], double* pdDegreesPerPixel) const;
    CameraPose m_ShownPose{}; // the camera of the picture on the screen (the status bar's)
    // Undo (bRedo false) or redo of the camera: the history's camera, shown live.
    void StepCameraHistory(bool bRedo);

    CCameraBookmarks m_Bookmarks;
    void ReloadBookmarks();
    void StoreBookmarks();
    void UpdateBookmarkMenu();
    void AskAndAddBookmark();
    void AskAndDeleteBookmark();
    bool OnBookmarkCommand(int nID, bool bExecute);
    // Enables and checks the frame's commands anew (after a camera change outside a command: a
    // drag, a wheel notch, Esc), so that their shortcuts (Ctrl+Z) work at once.
    void UpdateFrameCommands() const;
    // Bookmarks, View > Messages aside, and Cancel Frame; false for any other id.
    bool OnFeedbackCommand(int nID, bool bExecute);
    void FreeDisplayBuffer();
    // The loader of OpenSourcePaths, and the fit of a large imported source after it.
    bool LoadPickedSource(const QStringList& paths);
    void FitLargeSource();
    // The source image with a grid, or null (no message).
    const CViewImage* LiveSource() const;
    void SetNavigationPose(const CameraPose& pose);
    void RequestLiveFrame();
    void SetDisplay(double dZoom, double dOriginX, double dOriginY);
    void ZoomAbout(double dFactor, double x, double y);
    void FitToWindow();
    void ToggleEpipoleOverlay();
    void ToggleDisocclusionOverlay();
    void ToggleViewOverlay();
    void ToggleSeedRaster();
    // The views live frames are drawn from (the source first; the source alone for the seed
    // raster), all with grids; empty without a source.
    std::vector<const CViewImage*> LiveViews() const;
    // Copy Camera's inputs (the sources as morrow-warp reads them) and the options that make it
    // draw what the screen shows (the raster, the window of the live frame, unfilled holes).
    QString CommandSources() const;
    QString CommandOptions() const;
    // A dialog's move of an imported source: the synthesis from every view of the whole window
    // of the move, shown and kept as the warped image (a colour grid).
    void ShowSynthesizedMove(const double cop[3], const double P[3][3]);
    // "2 views: im0, im1" for a view set, empty for one view.
    QString ViewSetStatus() const;
    void CameraStep(int nID);
    void CopyCamera();
    void ShowNavigationStatus();
    // Draws bytes (nWidth x nHeight RGB, row 0 first) whose pixel (0, 0) is plane position
    // (nX0, nY0) with the display transform, dShiftX device pixels to the right.
    void DrawPlaneImage(const unsigned char* pBytes, int nWidth, int nHeight, int nX0, int nY0,
                        double dShiftX = 0.0) const;
    void DrawEpipoleOverlay() const;
    // Whether a warped image is shown as a live frame of its own camera: with the disocclusion
    // overlay on, so that the positions nothing was drawn into are marked.
    bool ShowsWarpedAsLiveFrame() const;
    void SetCommandChecked(int nID, bool bChecked);
    // The picture on the screen without the compare modes: the live frame or the buffer.
    void DrawShownPicture(bool bActualSize) const;

    // Compare (MorrowViewCompare.cpp).
    struct CompareState {
        ECompareMode eMode = ECompareMode::Off;
        bool bCaptured = false;
        double dWipe = 0.5;
        bool bWipeDrag = false;
        bool bHandleCursor = false;
        std::vector<std::shared_ptr<const RgbPicture>> references; // a view each, null: none
        std::vector<QString> referenceNames;
        int nReference = -1;
        std::uint64_t nShownId = 0;
        CompareResult result;
        CCompareWorker worker;
    };
    CompareState m_Compare;
    // Takes the references of a loaded source (a picture and a file name each, 0 x 0 for none).
    void SetReferences(std::vector<RgbPicture> references, const std::vector<std::string>& names);
    // The picture on the screen changed: finds the reference of its camera and compares.
    void OnShownPictureChanged();
    void OnCompareReady();
    bool OnCompareCommand(int nID, bool bExecute);
    void SetCompareMode(ECompareMode eMode);
    // Draws the compare mode instead of the plain picture; false (nothing drawn) when it is off
    // or no reference applies.
    bool DrawComparison(bool bActualSize) const;
    void DrawWipeHandle(int nHandleX) const;
    // The compare part of the status line ("" with compare off and no reference).
    QString CompareStatus() const;
    // The wipe's handle under the mouse: true when the compare mode took the event.
    bool CompareMouseDown(Qt::MouseButton eButton, Qt::KeyboardModifiers mods, double x);
    bool CompareMouseMove(double x);
    bool CompareMouseUp();
    // The width Fit to Window fits into: half the view side by side.
    int FitWidth() const;
    // Camera paths: the camera navigation moves to while recording (pose, or the camera its
    // free-move numbers build), the line of a frame just shown, the next camera of a playback,
    // and the status line's part.
    CViewPath m_Path;
    CameraPose RecordablePose(const CameraPose& pose);
    void RecordShownFrame();
    void PlayNextPathFrame();
    QString PathStatus() const;
    friend class CGLWindow;
};
