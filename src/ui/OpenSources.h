// Opening sources the way people pick them: which source a picked path stands for (a stereo
// folder by any of its files or by the folder itself, a colour image with or without its camera
// file, a data file), the open dialog's filters per kind, the name the title shows, and the small
// dialog that asks for the intrinsics of a colour image that has no camera file.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// What a picked path opens.
struct SourcePick {
    enum EKind {
        kMissing,       // nothing there
        kDataFile,      // any other file: read as a data file
        kStereoFolder,  // strOpen is the folder's calib.txt
        kColourImage,   // a colour image with its camera file
        kColourNoCamera // a colour image whose camera file is missing
    };
    EKind eKind = kMissing;
    QString strOpen;  // the path the loader takes (absolute)
    QString strTitle; // what the title bar names: the folder's or the file's name
};

// A folder with a calib.txt, or calib.txt, im0.png, im1.png, disp0.pfm or disp1.pfm inside such
// a folder, is the stereo folder; an image file (.png, .jpg, .jpeg, .tif, .tiff) is a colour
// image, with its camera file when NAME.camera exists; anything else that exists is a data file.
SourcePick ResolvePick(const QString& strPath);

// Whether a loaded source's path is an imported one (a stereo folder's calib.txt or a colour
// image) rather than a data file.
bool IsImportedSourcePath(const QString& strPath);

// The open dialog's filters, one per kind, all sources first.
QString OpenSourceFilters();

// The depth maps a colour image NAME.EXT may have beside it, in the order they are tried:
// NAME.pfm, NAME.exr, NAME_depth.png, NAME.depth.png, NAME_depth.pfm. Empty when none exists.
QString GuessDepthMap(const QString& strImage);

// The dialog for a colour image without its camera file: fx, fy, cx, cy (pixels, principal point
// from the top-left pixel's centre), the depth map and its scale. On OK the answers are written as
// the image's camera file (NAME.camera), so the image opens again without asking and morrow-warp
// reads the same camera.
class CIntrinsicsDialog : public QDialog {
    Q_OBJECT
public:
    // nWidth x nHeight: the image's size, for the defaults (a 60 degree horizontal field of view,
    // the principal point in the middle).
    CIntrinsicsDialog(const QString& strImage, int nWidth, int nHeight, QWidget* pParent = nullptr);

    // The camera file's text from the fields, or an empty string with strError set when a field
    // is not a number (fx, fy > 0 finite) or no depth map is named.
    QString CameraFileText(QString& strError) const;

    QLineEdit* m_pFx;
    QLineEdit* m_pFy;
    QLineEdit* m_pCx;
    QLineEdit* m_pCy;
    QLineEdit* m_pDepth;
    QLineEdit* m_pDepthScale;

protected:
    void accept() override;

private:
    QString m_strImage;
};

// Asks for the intrinsics of strImage with CIntrinsicsDialog and writes its camera file. True when
// the file was written (the image can be opened now); false on Cancel or a failed write (said in
// a message box).
bool AskForCameraFile(const QString& strImage, QWidget* pParent);
