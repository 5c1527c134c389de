/*
 * Forwards the native GL window's paint, size, mouse, wheel and key events to the view, with
 * positions turned into device pixels from the bottom-left corner. The view owns the display
 * buffer and draws each paint through DrawFrame: a comparison when one applies, otherwise the live
 * frame or the buffer, then the epipole overlay, and finally it swaps buffers. Live frames come
 * back from the worker thread through a queued FrameReady, and compare results through a queued
 * Ready. OnCmdMsg routes command ids to the view's own handlers first, then to the workbench,
 * compare, feedback and path handlers, and then to the base view.
 */
#include "ui/MorrowView.h"

#include <cmath>
#include <cstddef>
#include <new>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <GL/gl.h>
#include <GL/glu.h>

#include "framework/Services.h"
#include "image/ViewImage.h"
#include "platform/Document.h"
#include "platform/FrameWnd.h"
#include "ui/ImageSlots.h"
#include "ui/Resource.h"

// The native window the view draws into. Its events become the view's paint and size
// handlers.
class CGLWindow : public QWindow {
public:
    explicit CGLWindow(CMorrowView* pView) : m_pView(pView) {
        // Qt needs the surface type chosen before the native window is created, so it is set here
        // rather than later.
        setSurfaceType(QSurface::OpenGLSurface);
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        if (isExposed())
            m_pView->OnPaint();
    }
    void resizeEvent(QResizeEvent* pEvent) override {
        // The viewport is in device pixels, so a buffer pixel is a screen pixel also on a
        // high-density screen.
        const qreal dRatio = devicePixelRatio();
        // The size is turned into device pixels: a window of 800 x 600 at ratio 1.5 reaches OnSize
        // as 1200 x 900.
        m_pView->OnSize(0, qRound(pEvent->size().width() * dRatio),
                        qRound(pEvent->size().height() * dRatio));
    }
    // Mouse positions in device pixels from the bottom-left corner, as the display is drawn.
    QPointF DevicePoint(const QPointF& pos) const {
        const qreal dRatio = devicePixelRatio();
        // Qt measures y from the top, so it is flipped. With height 600, y 100 and ratio 2, the
        // point becomes (x * 2, 1000).
        return QPointF(pos.x() * dRatio, (height() - pos.y()) * dRatio);
    }
    void mousePressEvent(QMouseEvent* pEvent) override {
        const QPointF p = DevicePoint(pEvent->position());
        m_pView->OnMouseDown(pEvent->button(), pEvent->modifiers(), p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* pEvent) override {
        const QPointF p = DevicePoint(pEvent->position());
        m_pView->OnMouseMove(p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_pView->OnMouseUp(); }
    void wheelEvent(QWheelEvent* pEvent) override {
        const QPointF p = DevicePoint(pEvent->position());
        m_pView->OnWheel(pEvent->angleDelta().y(), pEvent->modifiers(), p.x(), p.y());
    }
    // Keys that reach the window itself (the menu's shortcuts did not take them).
    void keyPressEvent(QKeyEvent* pEvent) override {
        static const struct {
            int nKey;
            int nID;
        } s_Keys[] = {
            {Qt::Key_Left, ID_CAMERA_ORBIT_LEFT}, {Qt::Key_Right, ID_CAMERA_ORBIT_RIGHT},
            {Qt::Key_Up, ID_CAMERA_ORBIT_UP},     {Qt::Key_Down, ID_CAMERA_ORBIT_DOWN},
            {Qt::Key_W, ID_CAMERA_FORWARD},       {Qt::Key_S, ID_CAMERA_BACK},
            {Qt::Key_A, ID_CAMERA_PAN_LEFT},      {Qt::Key_D, ID_CAMERA_PAN_RIGHT},
            {Qt::Key_Home, ID_CAMERA_HOME},       {Qt::Key_Escape, ID_CAMERA_CANCEL_FRAME}};
        // The keypad modifier is accepted so that the keypad's arrow and Home keys step the camera
        // as the plain keys do.
        if (pEvent->modifiers() == Qt::NoModifier || pEvent->modifiers() == Qt::KeypadModifier) {
            for (const auto& key : s_Keys) {
                if (key.nKey == pEvent->key()) {
                    // Through the frame, which refreshes the commands' states afterwards.
                    if (CFrameWnd* pFrame = m_pView->GetParentFrame())
                        pFrame->ExecuteCommand(key.nID);
                    else
                        m_pView->OnCmdMsg(key.nID, true);
                    // A key that was handled is not passed on to QWindow.
                    return;
                }
            }
        }
        QWindow::keyPressEvent(pEvent);
    }
    bool event(QEvent* pEvent) override {
        // Update requests paint straight away. Returning true keeps the base class from handling
        // them as well.
        if (pEvent->type() == QEvent::UpdateRequest) {
            if (isExposed())
                m_pView->OnPaint();
            return true;
        }
        return QWindow::event(pEvent);
    }

private:
    CMorrowView* m_pView;
};

CMorrowView::CMorrowView(QWidget* pParent)
    : CView(pParent), m_nDisplayMode(kDisplayNothing), m_pDisplayBuffer(nullptr),
      m_nDisplayWidth(0), m_nDisplayHeight(0), m_pGLWindow(nullptr), m_pContainer(nullptr),
      m_bWindowDestroyed(false) {
    m_pGLWindow = new CGLWindow(this);
    // createWindowContainer takes ownership of the GL window, so the view never deletes it.
    m_pContainer = QWidget::createWindowContainer(m_pGLWindow, this);
    m_pContainer->setFocusPolicy(Qt::NoFocus);
    QVBoxLayout* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pContainer);
    setMinimumSize(1, 1);
    // FrameReady is emitted on the worker thread. The queued connection runs OnFrameReady on the
    // GUI thread, where the GL context and m_LiveFrame are used.
    connect(&m_LiveRenderer, &CLiveRenderer::FrameReady, this, &CMorrowView::OnFrameReady,
            Qt::QueuedConnection);
    m_pStatusTimer = new QTimer(this);
    // A single-shot timer lets a status update that was held back by the ten-per-second limit
    // still be shown once.
    m_pStatusTimer->setSingleShot(true);
    connect(m_pStatusTimer, &QTimer::timeout, this, [this] { ShowNavigationStatus(); });
    connect(
        &m_Compare.worker, &CCompareWorker::Ready, this, [this] { OnCompareReady(); },
        Qt::QueuedConnection);
}

CMorrowView::~CMorrowView() {
    // No warp may outlive the source it reads.
    m_LiveRenderer.Stop();
    // m_bWindowDestroyed is set by OnDestroy, which keeps the context from being destroyed twice.
    if (!m_bWindowDestroyed)
        OnDestroy();
    FreeDisplayBuffer();
}

CImageSlots* CMorrowView::GetImageSlots() const {
    CDocument* pDoc = CView::GetDocument();
    CImageSlots* pSlots = dynamic_cast<CImageSlots*>(pDoc);
    // A view may have no document. A document that is not image slots trips the assertion and
    // still returns null.
    MORROW_ASSERT(pDoc == nullptr || pSlots != nullptr);
    return pSlots;
}

int CMorrowView::OnCreate() {
    if (CView::OnCreate() == -1)
        return -1;
    m_GLContext.CreateContext(m_pGLWindow);
    return 0;
}

void CMorrowView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    m_GLContext.InitGL();
    FreeDisplayBuffer();
    m_nDisplayMode = kDisplayNothing;
    m_LiveRenderer.Stop();
    m_bLive = false;
    m_bHasLiveFrame = false;
    // Setting the shown serial to the last request makes IsFramePending false, so a request made
    // before the reset never counts as outstanding.
    m_nShownSerial = m_nRequested;
}

void CMorrowView::OnSize(unsigned nType, int cx, int cy) {
    (void)nType;
    // The viewport is set only when the context can be made current. The size is recorded either
    // way.
    if (cx > 0 && cy > 0 && m_GLContext.MakeCurrent())
        glViewport(0, 0, cx, cy);
    // A zero size, as for a minimised window, keeps the last size, so the live window is not asked
    // for as 0 x 0.
    if (cx > 0 && cy > 0) {
        m_nViewWidth = cx;
        m_nViewHeight = cy;
        RequestLiveFrame(); // a larger window shows more of the plane
    }
}

bool CMorrowView::OnEraseBkgnd() {
    return false;
}

void CMorrowView::OnPaint() {
    DrawFrame();
    m_GLContext.SwapGLBuffers();
}

void CMorrowView::DrawFrame() {
    if (m_GLContext.MakeCurrent()) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glShadeModel(GL_FLAT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLint viewport[4] = {0, 0, 0, 0};
        // The viewport is read back so that the orthographic mapping gives one unit per device
        // pixel, with (0, 0) at the bottom-left corner.
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The 2-D mapping sits on the model-view matrix; the projection stays the identity.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluOrtho2D(0.0, viewport[2], 0.0, viewport[3]);
        if (m_nDisplayMode == kDisplaySource || m_nDisplayMode == kDisplayWarped) {
            MORROW_ASSERT(m_pDisplayBuffer != nullptr);
            QElapsedTimer timer;
            timer.start();
            // glDrawPixels at (0, 0) is unscaled, so this path is taken only when nothing shifts
            // or scales the picture. A warped buffer at offsets (-40, 12) is drawn this way when
            // zoom is 1 and the origin is exactly (-40, 12).
            const bool bActualSize =
                m_dZoom == 1.0 && m_dOriginX == m_nBufferX0 && m_dOriginY == m_nBufferY0;
            if (!DrawComparison(bActualSize))
                DrawShownPicture(bActualSize);
            if (m_bEpipoleOverlay)
                DrawEpipoleOverlay();
            // The time covers the comparison or picture and the overlay, not the buffer swap.
            m_nLastDrawNanoseconds = timer.nsecsElapsed();
        }
    }
}

void CMorrowView::DrawShownPicture(bool bActualSize) const {
    // Until the first live frame arrives, the command's buffer stays on the screen.
    if (m_bLive && m_bHasLiveFrame) {
        // A finished live warp of the window the view shows.
        DrawPlaneImage(m_LiveFrame.bytes.data(), m_LiveFrame.request.nWidth,
                       m_LiveFrame.request.nHeight, m_LiveFrame.request.nX0,
                       m_LiveFrame.request.nY0);
    } else if (m_pDisplayBuffer && m_nDisplayWidth > 0 && m_nDisplayHeight > 0) {
        // Without a buffer the cleared, black window is what is shown.
        if (bActualSize) {
            // Row 0 of the buffer lands at the bottom of the view, matching the bottom-left
            // mapping.
            glRasterPos2i(0, 0);
            glDrawPixels(m_nDisplayWidth, m_nDisplayHeight, GL_RGB, GL_UNSIGNED_BYTE,
                         m_pDisplayBuffer);
        } else {
            DrawPlaneImage(m_pDisplayBuffer, m_nDisplayWidth, m_nDisplayHeight, m_nBufferX0,
                           m_nBufferY0);
        }
    }
}

void CMorrowView::OnDestroy() {
    m_bWindowDestroyed = true;
    m_GLContext.DestroyContext();
}

void CMorrowView::OnDraw(QPainter* pPainter) {
    (void)pPainter;
}

bool CMorrowView::OnPreparePrinting(CPrintInfo* pInfo) {
    return DoPreparePrinting(pInfo);
}

void CMorrowView::OnBeginPrinting(QPainter* pPainter, CPrintInfo* pInfo) {
    (void)pPainter;
    (void)pInfo;
}

void CMorrowView::OnEndPrinting(QPainter* pPainter, CPrintInfo* pInfo) {
    (void)pPainter;
    (void)pInfo;
}

void CMorrowView::FreeDisplayBuffer() {
    // delete[] on null does nothing, so freeing twice is harmless. The size is zeroed with the
    // pointer so that the drawing checks see no image.
    delete[] m_pDisplayBuffer;
    m_pDisplayBuffer = nullptr;
    m_nDisplayWidth = 0;
    m_nDisplayHeight = 0;
}

void CMorrowView::RefreshDisplay(const CViewImage& image) {
    FreeDisplayBuffer();
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    if (!image.HasGrid() || w <= 0 || h <= 0)
        return;
    // The product is taken in size_t, because 40000 x 40000 x 3 is 4.8e9, which does not fit in an
    // int.
    const std::size_t nBytes = std::size_t(w) * std::size_t(h) * 3u;
    // The nothrow allocation makes a failure leave no buffer and a 0 x 0 size instead of throwing.
    m_pDisplayBuffer = new (std::nothrow) unsigned char[nBytes];
    if (!m_pDisplayBuffer)
        return;
    // The size is recorded only once the allocation has succeeded.
    m_nDisplayWidth = w;
    m_nDisplayHeight = h;
    image.WriteDisplayBytes(m_pDisplayBuffer);
}

void CMorrowView::ShowStatus(const QString& strText) const {
    CFrameWnd* pFrame = GetParentFrame();
    // The findChild check keeps statusBar() from being asked for when the frame has no status bar
    // child.
    if (pFrame && pFrame->findChild<QStatusBar*>())
        pFrame->statusBar()->showMessage(strText);
}

void CMorrowView::RepaintNow() {
    // Nothing is drawn while the window is not exposed.
    if (m_pGLWindow && m_pGLWindow->isExposed())
        OnPaint();
}

bool CMorrowView::OnCmdMsg(int nID, bool bExecute) {
    // A known id returns true whether or not bExecute is set, so a query with false only reports
    // that the view handles it.
    switch (nID) {
    case ID_LOAD_IMAGEDATA:
        if (bExecute)
            OnLoadImagedata();
        return true;
    case ID_FREE_CAMERA_MOVE:
        if (bExecute)
            OnFreeCameraMove();
        return true;
    case ID_FOCUS_CAMERA_MOVE:
        if (bExecute)
            OnFocusCameraMove();
        return true;
    case ID_SAVE_SOURCE_FILE:
        if (bExecute)
            OnSaveSourceFile();
        return true;
    case ID_SAVE_WARPED_FILE:
        if (bExecute)
            OnSaveWarpedFile();
        return true;
    case ID_SAVE_WARPED_RGBD:
        if (bExecute)
            OnSaveWarpedRgbd();
        return true;
    case ID_VIEW_ACTUAL_SIZE:
        // Live, the origin is floored to a whole plane position. Otherwise it snaps to the
        // buffer's origin, which makes DrawFrame's actual-size test hold.
        if (bExecute)
            SetDisplay(1.0, m_bLive ? std::floor(m_dOriginX) : m_nBufferX0,
                       m_bLive ? std::floor(m_dOriginY) : m_nBufferY0);
        return true;
    case ID_VIEW_FIT_TO_WINDOW:
        if (bExecute)
            FitToWindow();
        return true;
    case ID_VIEW_ZOOM_IN:
    case ID_VIEW_ZOOM_OUT:
        // Zooms about the view's centre, doubling or halving the scale.
        if (bExecute)
            ZoomAbout(nID == ID_VIEW_ZOOM_IN ? 2.0 : 0.5, m_nViewWidth / 2.0, m_nViewHeight / 2.0);
        return true;
    case ID_VIEW_EPIPOLE_OVERLAY:
        if (bExecute)
            ToggleEpipoleOverlay();
        return true;
    case ID_VIEW_DISOCCLUSION_OVERLAY:
        if (bExecute)
            ToggleDisocclusionOverlay();
        return true;
    case ID_VIEW_VIEW_OVERLAY:
        if (bExecute)
            ToggleViewOverlay();
        return true;
    case ID_VIEW_SEED_RASTER:
        if (bExecute)
            ToggleSeedRaster();
        return true;
    case ID_CAMERA_ORBIT_LEFT:
    case ID_CAMERA_ORBIT_RIGHT:
    case ID_CAMERA_ORBIT_UP:
    case ID_CAMERA_ORBIT_DOWN:
    case ID_CAMERA_FORWARD:
    case ID_CAMERA_BACK:
    case ID_CAMERA_PAN_LEFT:
    case ID_CAMERA_PAN_RIGHT:
    case ID_CAMERA_HOME:
        if (bExecute)
            CameraStep(nID);
        return true;
    case ID_CAMERA_COPY:
        if (bExecute)
            CopyCamera();
        return true;
    default:
        // The first handler that claims the id wins, in the order workbench, compare, feedback,
        // path; unclaimed ids go to the base view.
        if (OnWorkbenchCommand(nID, bExecute) || OnCompareCommand(nID, bExecute) ||
            OnFeedbackCommand(nID, bExecute) || OnPathCommand(nID, bExecute))
            return true;
        return CView::OnCmdMsg(nID, bExecute);
    }
}
