// Camera paths in the view: Camera > Record Path writes the cameras of the live frames as a
// pose trace that morrow-warp --path renders frame for frame, Camera > Play Path shows the
// cameras of a pose-trace file as live frames, and Stop Path (or Esc) ends either.
//
// The free-move numbers are the one link between the two: a recorded line is
// FreeMoveOfCamera of the camera, and the camera shown while recording is the one those numbers
// build with BuildPoseTraceCamera, the function morrow-warp --path builds its frames with. So the
// file and the screen agree bit for bit, not merely to rounding.

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "framework/Services.h"
#include "image/SafeFile.h"
#include "platform/FileDialog.h"
#include "platform/FrameWnd.h"
#include "ui/CameraFreeMoveDialog.h"
#include "ui/ImageSlots.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/PoseTrace.h"

namespace {

// A playback asks for the next camera at most this often (and only once the last one is shown).
constexpr int kPlayIntervalMs = 40;
// The cameras built from free-move numbers that are kept to find a shown frame's numbers by: far
// more than the requests a frame can be overtaken by.
constexpr size_t kBuiltKept = 64;

const char* const kPoseTraceFilter = "Pose traces (*.csv *.txt);;All files (*)";

// NAME-pathN.csv beside the source (a folder's name for a stereo folder), N the first number free.
QString NumberedPathName(const QString& strSourcePath) {
    const QFileInfo source(strSourcePath);
    const QString strBase = source.isDir() ? source.fileName() : source.completeBaseName();
    const QDir folder = source.absoluteDir();
    for (int n = 1;; ++n) {
        const QString strPath =
            folder.filePath(QStringLiteral("%1-path%2.csv").arg(strBase).arg(n));
        if (!QFileInfo::exists(strPath) || n >= 9999)
            return strPath;
    }
}

} // namespace

bool CMorrowView::OnPathCommand(int nID, bool bExecute) {
    switch (nID) {
    case ID_CAMERA_RECORD_PATH:
        if (bExecute) {
            if (m_Path.bRecording)
                StopPathRecording();
            else if (!LiveSource())
                ShowMessageBox(kLoadImageDataFirstText);
            else
                StartPathRecording();
        }
        return true;
    case ID_CAMERA_PLAY_PATH:
        if (bExecute) {
            if (m_Path.bPlaying) {
                StopPathPlayback();
            } else if (!LiveSource()) {
                ShowMessageBox(kLoadImageDataFirstText);
            } else {
                CFileDialog dlg(true, QString(), QString(), OFN_HIDEREADONLY,
                                QString::fromLatin1(kPoseTraceFilter), this);
                if (dlg.DoModal())
                    PlayPathFile(dlg.GetPathName());
            }
            SetCommandChecked(ID_CAMERA_PLAY_PATH, m_Path.bPlaying);
            UpdateFrameCommands(); // Stop Path is enabled while either runs
        }
        return true;
    case ID_CAMERA_STOP_PATH:
        if (!m_Path.bPlaying && !m_Path.bRecording)
            return false;
        if (bExecute) {
            if (m_Path.bPlaying)
                StopPathPlayback();
            else
                StopPathRecording();
        }
        return true;
    default:
        return false;
    }
}

void CMorrowView::StartPathRecording() {
    const CViewImage* pSource = LiveSource();
    if (!pSource || m_Path.bRecording)
        return;
    m_Path.bRecording = true;
    m_Path.pRecordSource = pSource;
    m_Path.rows.clear();
    m_Path.built.clear();
    m_Path.bHasLastRecorded = false;
    m_Path.nLeftOut = 0;
    SetCommandChecked(ID_CAMERA_RECORD_PATH, true);
    UpdateFrameCommands(); // Stop Path is enabled while either runs
    // A live camera becomes the recordable one, and its frame the first line.
    if (m_bLive)
        SetNavigationPose(m_NavPose);
    ShowNavigationStatus();
}

CameraPose CMorrowView::RecordablePose(const CameraPose& pose) {
    const CViewImage* pSource = LiveSource();
    CViewPath::Built built;
    if (!m_Path.bRecording || !pSource || pSource != m_Path.pRecordSource ||
        !FreeMoveOfCamera(*pSource, pose.cop, pose.P, built.values.data()))
        return pose;
    BuildPoseTraceCamera(EPoseLayout::FreeMove, built.values.data(), *pSource, built.pose.cop,
                         built.pose.P);
    if (m_Path.built.size() >= kBuiltKept)
        m_Path.built.erase(m_Path.built.begin());
    m_Path.built.push_back(built);
    return built.pose;
}

void CMorrowView::RecordShownFrame() {
    if (!m_Path.bRecording)
        return;
    if (LiveSource() != m_Path.pRecordSource) {
        // Another source: its cameras are not relative to the recorded one's.
        StopPathRecording();
        return;
    }
    const CameraPose& pose = m_LiveFrame.request.pose;
    if (m_Path.bHasLastRecorded && SamePose(pose, m_Path.lastRecorded))
        return; // the same camera again (a zoom or a pan of the display)
    m_Path.lastRecorded = pose;
    m_Path.bHasLastRecorded = true;
    // Only a camera built from its numbers renders from the file as it was shown (a camera with
    // other intrinsics is none, nor a dialog's move shown live with the disocclusion overlay).
    for (auto it = m_Path.built.rbegin(); it != m_Path.built.rend(); ++it)
        if (SamePose(it->pose, pose)) {
            m_Path.rows.push_back(it->values);
            return;
        }
    ++m_Path.nLeftOut;
}

QString CMorrowView::StopPathRecording() {
    if (!m_Path.bRecording)
        return QString();
    m_Path.bRecording = false;
    SetCommandChecked(ID_CAMERA_RECORD_PATH, false);
    UpdateFrameCommands(); // Stop Path is enabled while either runs
    const int nFrames = int(m_Path.rows.size());
    QString strNote;
    if (m_Path.nLeftOut > 0)
        strNote = QStringLiteral(" (%1 left out: their cameras are no free move of the "
                                 "source's, as with other intrinsics)")
                      .arg(m_Path.nLeftOut);
    if (nFrames == 0) {
        ShowStatus(QStringLiteral("Recording stopped: no frame was recorded") + strNote);
        return QString();
    }
    std::string strText = std::string(kFreeMoveTraceHeader) + "\n";
    for (const auto& row : m_Path.rows)
        strText += FormatPoseTraceRow(row.data()) + "\n";
    QString strPath = NumberedPathName(m_strSourcePath);
    for (;;) {
        CFileDialog dlg(false, QStringLiteral("csv"), strPath,
                        OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        QString::fromLatin1(kPoseTraceFilter), this);
        if (!dlg.DoModal()) {
            ShowStatus(QStringLiteral("Recording of %1 frames not saved").arg(nFrames));
            return QString();
        }
        strPath = dlg.GetPathName();
        if (WriteFileSafely(strPath.toStdString(), strText.data(), strText.size(), "pose trace"))
            break;
        ShowMessageBox(
            ("Cannot write the path to " + strPath.toStdString() + "; choose another place.")
                .c_str());
    }
    m_pStatusTimer->stop(); // the navigation line would cover the message
    ShowStatus(QStringLiteral("Recorded %1 frames to %2").arg(nFrames).arg(strPath) + strNote);
    return strPath;
}

bool CMorrowView::PlayPathFile(const QString& strPath) {
    const CViewImage* pSource = LiveSource();
    if (!pSource) {
        ShowMessageBox(kLoadImageDataFirstText);
        return false;
    }
    PoseTrace trace;
    std::string strError;
    if (!ReadPoseTrace(strPath.toStdString(), trace, strError)) {
        ShowMessageBox(strError.c_str());
        return false;
    }
    if (trace.rows.empty()) {
        ShowMessageBox((strPath.toStdString() + " holds no camera.").c_str());
        return false;
    }
    StopPathPlayback();
    m_Path.cameras.clear();
    for (const PoseTrace::Row& row : trace.rows) {
        CameraPose pose;
        BuildPoseTraceCamera(trace.eLayout, row.values, *pSource, pose.cop, pose.P);
        m_Path.cameras.push_back(pose);
    }
    m_Path.bPlaying = true;
    m_Path.pPlaySource = pSource;
    m_Path.strPlayName = QFileInfo(strPath).fileName();
    m_Path.nNext = 0;
    if (!m_Path.pTimer) {
        m_Path.pTimer = new QTimer(this);
        m_Path.pTimer->setInterval(kPlayIntervalMs);
        connect(m_Path.pTimer, &QTimer::timeout, this, [this] { PlayNextPathFrame(); });
    }
    m_Path.pTimer->start();
    SetCommandChecked(ID_CAMERA_PLAY_PATH, true);
    UpdateFrameCommands(); // Stop Path is enabled while either runs
    PlayNextPathFrame();
    return true;
}

void CMorrowView::PlayNextPathFrame() {
    if (!m_Path.bPlaying)
        return;
    if (LiveSource() != m_Path.pPlaySource) {
        StopPathPlayback();
        return;
    }
    // Every camera is shown: the next is asked for once the last one's frame is on the screen.
    if (IsFramePending())
        return;
    if (m_Path.nNext >= m_Path.cameras.size()) {
        const size_t nFrames = m_Path.cameras.size();
        StopPathPlayback();
        ShowStatus(QStringLiteral("Played %1 frames of %2").arg(nFrames).arg(m_Path.strPlayName));
        return;
    }
    const CameraPose pose = m_Path.cameras[m_Path.nNext++];
    SetNavigationPose(pose);
}

void CMorrowView::StopPathPlayback() {
    if (!m_Path.bPlaying)
        return;
    m_Path.bPlaying = false;
    if (m_Path.pTimer)
        m_Path.pTimer->stop();
    m_pStatusTimer->stop();
    SetCommandChecked(ID_CAMERA_PLAY_PATH, false);
    UpdateFrameCommands(); // Stop Path is enabled while either runs
    if (const CViewImage* pSource = LiveSource())
        m_CameraHistory.Settle(pSource, m_NavPose);
    if (CFrameWnd* pFrame = GetParentFrame())
        pFrame->UpdateCommandUI();
}

QString CMorrowView::PathStatus() const {
    QString strText;
    if (m_Path.bPlaying)
        strText += QStringLiteral("  frame %1 / %2").arg(m_Path.nNext).arg(m_Path.cameras.size());
    if (m_Path.bRecording)
        strText += QStringLiteral("  recording: %1 frames").arg(m_Path.rows.size());
    return strText;
}
