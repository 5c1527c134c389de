/*
 * Turns a path the user picked into what it opens, and asks for a colour image's missing camera
 * file. ResolvePick sorts the path into a stereo folder, a colour image with or without its camera
 * file, or a data file, and gives the absolute path the loader takes. For a colour image without a
 * camera file, AskForCameraFile runs CIntrinsicsDialog, which fills in defaults from the image
 * size and a depth map guessed by GuessDepthMap. Its accept rejects fields that CameraFileText
 * cannot turn into text. That text is then written beside the image as its camera file.
 */
#include "ui/OpenSources.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <cmath>
#include <string>

#include "framework/Services.h"
#include "image/RgbdImport.h"

namespace {

// The files of a stereo folder a user may pick to open it.
bool IsStereoFolderFile(const QString& strName) {
    // The names are compared exactly and with case, so "IM0.PNG" does not count as a stereo folder
    // file.
    static const char* const s_Names[] = {"calib.txt", "im0.png", "im1.png", "disp0.pfm",
                                          "disp1.pfm"};
    for (const char* pszName : s_Names) {
        if (strName == QLatin1String(pszName))
            return true;
    }
    return false;
}

// Paths go to the std::string functions in the platform's file name encoding, and come back
// through QFile::decodeName.
std::string Local(const QString& strPath) {
    return QFile::encodeName(strPath).toStdString();
}

// A field's number in the C locale; false when it is none or not finite.
bool ReadNumber(const QLineEdit* pEdit, double& dValue) {
    bool bOk = false;
    // The C locale makes "1.5" read the same whatever the user's locale is; "inf" or "nan" parse
    // but fail the finiteness test.
    dValue = QLocale::c().toDouble(pEdit->text().trimmed(), &bOk);
    return bOk && std::isfinite(dValue);
}

} // namespace

SourcePick ResolvePick(const QString& strPath) {
    SourcePick pick;
    const QFileInfo info(strPath);
    // A path that does not exist is kMissing, with empty strOpen and strTitle.
    if (!info.exists())
        return pick;
    const QString strAbsolute = info.absoluteFilePath();
    if (info.isDir()) {
        const QDir dir(strAbsolute);
        if (dir.exists(QStringLiteral("calib.txt"))) {
            pick.eKind = SourcePick::kStereoFolder;
            pick.strOpen = dir.filePath(QStringLiteral("calib.txt"));
            pick.strTitle = dir.dirName();
        }
        return pick; // a folder without calib.txt opens nothing
    }
    const QDir folder = info.absoluteDir();
    // This runs before the image test, so an im0.png or im1.png next to a calib.txt opens the
    // whole folder rather than the single image.
    if (IsStereoFolderFile(info.fileName()) && folder.exists(QStringLiteral("calib.txt"))) {
        pick.eKind = SourcePick::kStereoFolder;
        pick.strOpen = folder.filePath(QStringLiteral("calib.txt"));
        pick.strTitle = folder.dirName();
        return pick;
    }
    pick.strOpen = strAbsolute;
    pick.strTitle = info.fileName();
    // The kind depends on whether the camera file exists next to the image, not on whether it can
    // be read.
    if (IsImageName(Local(strAbsolute))) {
        const bool bCamera =
            QFileInfo::exists(QFile::decodeName(SidecarPathOf(Local(strAbsolute)).c_str()));
        pick.eKind = bCamera ? SourcePick::kColourImage : SourcePick::kColourNoCamera;
    } else {
        pick.eKind = SourcePick::kDataFile;
    }
    return pick;
}

bool IsImportedSourcePath(const QString& strPath) {
    return QFileInfo(strPath).fileName() == QLatin1String("calib.txt") ||
           IsImageName(Local(strPath));
}

QString OpenSourceFilters() {
    return QStringLiteral(
        "All sources (calib.txt im0.png im1.png disp0.pfm disp1.pfm *.png *.jpg *.jpeg *.tif "
        "*.tiff *.txt *.dat);;"
        "Stereo folder (calib.txt im0.png im1.png disp0.pfm disp1.pfm);;"
        "RGB-D image with camera file (*.png *.jpg *.jpeg *.tif *.tiff);;"
        "Data file (*.txt *.dat);;"
        "All files (*)");
}

QString GuessDepthMap(const QString& strImage) {
    const QFileInfo info(strImage);
    // completeBaseName drops only the last suffix, so "a.b.png" gives the candidates "a.b.pfm",
    // "a.b.exr" and so on.
    const QString strBase = info.absoluteDir().filePath(info.completeBaseName());
    for (const char* pszSuffix :
         {".pfm", ".exr", "_depth.png", ".depth.png", "_depth.pfm", "_depth.exr"}) {
        const QString strCandidate = strBase + QLatin1String(pszSuffix);
        // This skips the image itself, for example an image "x.pfm" whose first candidate would be
        // its own path.
        if (strCandidate != info.absoluteFilePath() && QFileInfo::exists(strCandidate))
            return strCandidate;
    }
    return QString();
}

CIntrinsicsDialog::CIntrinsicsDialog(const QString& strImage, int nWidth, int nHeight,
                                     QWidget* pParent)
    : QDialog(pParent), m_strImage(strImage) {
    setWindowTitle(QStringLiteral("Camera of %1").arg(QFileInfo(strImage).fileName()));
    QVBoxLayout* pLayout = new QVBoxLayout(this);
    QLabel* pText = new QLabel(
        QStringLiteral("%1 has no camera file. Give its intrinsics in pixels (the principal point "
                       "counted from the centre of the top-left pixel) and its depth map; they "
                       "are saved as %2 beside it.")
            .arg(QFileInfo(strImage).fileName(),
                 QFileInfo(QFile::decodeName(SidecarPathOf(Local(strImage)).c_str())).fileName()),
        this);
    pText->setWordWrap(true);
    pLayout->addWidget(pText);
    QFormLayout* pForm = new QFormLayout();
    // A 60 degree horizontal field of view, square pixels, the principal point in the middle.
    const double dF =
        nWidth > 0 ? nWidth / (2.0 * std::tan(30.0 * 3.14159265358979323846 / 180.0)) : 500.0;
    auto number = [this](double d) {
        QLineEdit* pEdit = new QLineEdit(QLocale::c().toString(d, 'g', 10), this);
        return pEdit;
    };
    m_pFx = number(std::round(dF * 10.0) / 10.0);
    m_pFy = number(std::round(dF * 10.0) / 10.0);
    // Counted from the top-left pixel's centre, the middle of 640 pixels is (640 - 1) / 2 = 319.5.
    m_pCx = number(nWidth > 0 ? (nWidth - 1) / 2.0 : 0.0);
    m_pCy = number(nHeight > 0 ? (nHeight - 1) / 2.0 : 0.0);
    m_pDepth = new QLineEdit(GuessDepthMap(strImage), this);
    m_pDepthScale = number(1.0);
    m_pFx->setObjectName(QStringLiteral("fx"));
    m_pFy->setObjectName(QStringLiteral("fy"));
    m_pCx->setObjectName(QStringLiteral("cx"));
    m_pCy->setObjectName(QStringLiteral("cy"));
    m_pDepth->setObjectName(QStringLiteral("depth"));
    m_pDepthScale->setObjectName(QStringLiteral("depth_scale"));
    pForm->addRow(QStringLiteral("Focal length &x (fx):"), m_pFx);
    pForm->addRow(QStringLiteral("Focal length &y (fy):"), m_pFy);
    pForm->addRow(QStringLiteral("Principal point x (c&x):"), m_pCx);
    pForm->addRow(QStringLiteral("Principal point y (c&y):"), m_pCy);
    pForm->addRow(QStringLiteral("&Depth map:"), m_pDepth);
    pForm->addRow(QStringLiteral("Depth &scale (units per value):"), m_pDepthScale);
    pLayout->addLayout(pForm);
    QDialogButtonBox* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

QString CIntrinsicsDialog::CameraFileText(QString& strError) const {
    CameraSidecar sidecar;
    PinholeIntrinsics& k = sidecar.intrinsics;
    // The fields are checked in order, and strError names only the first one that fails.
    if (!ReadNumber(m_pFx, k.fx) || !ReadNumber(m_pFy, k.fy) || k.fx <= 0.0 || k.fy <= 0.0) {
        strError = QStringLiteral("The focal lengths must be numbers above 0.");
        return QString();
    }
    if (!ReadNumber(m_pCx, k.cx) || !ReadNumber(m_pCy, k.cy)) {
        strError = QStringLiteral("The principal point must be two numbers.");
        return QString();
    }
    if (!ReadNumber(m_pDepthScale, sidecar.dDepthScale) || sidecar.dDepthScale <= 0.0) {
        strError = QStringLiteral("The depth scale must be a number above 0.");
        return QString();
    }
    // The camera file records the scale only when it is not 1.
    sidecar.bHasDepthScale = sidecar.dDepthScale != 1.0;
    const QString strDepth = m_pDepth->text().trimmed();
    if (strDepth.isEmpty() || !QFileInfo::exists(strDepth)) {
        strError = strDepth.isEmpty()
                       ? QStringLiteral("Name the depth map of the image.")
                       : QStringLiteral("The depth map %1 does not exist.").arg(strDepth);
        return QString();
    }
    const std::string strSidecar = SidecarPathOf(Local(m_strImage));
    // A relative depth path is resolved against the current directory, and its stored name is
    // formed from the camera file's path and the depth map's absolute path.
    sidecar.strDepth = SidecarDepthName(strSidecar, Local(QFileInfo(strDepth).absoluteFilePath()));
    return QString::fromStdString(CameraSidecarText(sidecar));
}

void CIntrinsicsDialog::accept() {
    QString strError;
    // Overriding accept keeps the dialog open on invalid input, so after exec returns Accepted the
    // fields are known to give text.
    if (CameraFileText(strError).isEmpty()) {
        QMessageBox::warning(this, windowTitle(), strError);
        return;
    }
    QDialog::accept();
}

bool AskForCameraFile(const QString& strImage, QWidget* pParent) {
    const QSize size = QImageReader(strImage).size();
    CIntrinsicsDialog dlg(strImage, size.width(), size.height(), pParent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QString strError;
    const QByteArray text = dlg.CameraFileText(strError).toUtf8();
    const QString strCamera = QFile::decodeName(SidecarPathOf(Local(strImage)).c_str());
    QSaveFile file(strCamera);
    // QSaveFile writes through a temporary file and replaces the target only on commit, so a
    // failed write leaves no partial camera file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        const std::string strText = "Cannot write the camera file \"" + Local(strCamera) + "\".";
        ShowMessageBox(strText.c_str());
        return false;
    }
    return true;
}
