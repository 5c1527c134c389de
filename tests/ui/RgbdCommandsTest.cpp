// The open command on a stereo folder (chosen by its calib.txt) and both saves writing a PNG for
// a name ending in .png, through the application's menu with the file dialogs answered.
#include <QStatusBar>
#include <QtTest>

#include <memory>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MainFrm.h"
#include "app/Morrow.h"
#include "app/MorrowDoc.h"
#include "image/ImageFiles.h"
#include "image/ViewImage.h"
#include "synth/Synthesis.h"
#include "ui/MorrowView.h"
#include "ui/Resource.h"
#include "warp/Warp.h"

// Fixture for the load, move and save commands. initTestCase starts the application once, and
// every slot drives the same frame, view and document. A slot therefore begins with whatever
// source the previous slot left loaded, which is why each slot first loads the input it needs.
class CRgbdCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stereoFolderOpensAndSavesAsPng();
    void badStereoFolderKeepsEverything();
    void colourImageOpensWithItsCameraFile();
    void viewSetMoveIsTheSynthesis();

private:
    // Scratch folder for every generated input and written output; File() turns a bare name such
    // as "pair/calib.txt" into a path inside it.
    std::unique_ptr<CScratchDir> m_pScratch;
    // Started in initTestCase and ended in cleanupTestCase; the three pointers below are read from
    // it after Start and cleared before End.
    CStartedApp m_App;
    CFrameWnd* m_pFrame = nullptr;
    CMorrowView* m_pView = nullptr;
    CMorrowDoc* m_pDoc = nullptr;

    QString File(const char* pszName) const {
        return QString::fromStdString(m_pScratch->File(pszName));
    }
    // Queues strPath as the only file-dialog answer, runs the load command and requires exactly
    // one dialog to have been asked. A failed QCOMPARE here returns from Load only, so the calling
    // slot's own checks still run and report.
    void Load(const QString& strPath) {
        CFileDialogAnswers answers({strPath});
        RunCommand(m_pFrame, ID_LOAD_IMAGEDATA);
        QCOMPARE(answers.asked.size(), size_t(1));
    }
};

void CRgbdCommandsTest::initTestCase() {
    m_pScratch = std::make_unique<CScratchDir>();
    // Points the XDG config location into the scratch folder before the application starts, so
    // settings it stores under that location are written there.
    qputenv("XDG_CONFIG_HOME", File("config").toLocal8Bit());
    // Each generated input must come from a tool run that exits with 0. "broken" is generated as a
    // normal stereo folder; its calib.txt is then overwritten below with a single cam0 line, which
    // the loader reports as "no baseline".
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--stereo", File("pair")}), 0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--stereo", File("broken")}), 0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--rgbd", File("colour.png"), File("depth.exr")}), 0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--rgbd", File("nodepth.png"), File("nodepth.exr")}), 0);
    // A camera file with intrinsics but no "depth" line, so opening nodepth.png fails with the
    // message checked in colourImageOpensWithItsCameraFile.
    WriteFileBytes(m_pScratch->File("nodepth.camera"), "fx 100\nfy 100\ncx 99.5\ncy 99.5\n");
    WriteFileBytes(m_pScratch->File("broken/calib.txt"), "cam0=[100 0 99.5; 0 100 99.5; 0 0 1]\n");

    // Started only after the environment variable and all inputs exist.
    QVERIFY(m_App.Start());
    m_pFrame = m_App.Frame();
    m_pView = m_App.View();
    m_pDoc = m_App.Doc();
}

void CRgbdCommandsTest::cleanupTestCase() {
    m_pFrame = nullptr;
    m_pView = nullptr;
    m_pDoc = nullptr;
    m_App.End();
}

void CRgbdCommandsTest::stereoFolderOpensAndSavesAsPng() {
    CRecordingSinks sinks;
    Load(File("pair/calib.txt"));
    QVERIFY(sinks.messages.empty());
    const CViewImage* pSource = m_pDoc->m_pSourceImage;
    QVERIFY(pSource && pSource->GetSamples());
    QCOMPARE(pSource->GetWidth(), 200);
    QCOMPARE(pSource->GetHeight(), 200);
    QCOMPARE(m_pView->GetDisplayMode(), 6);
    QCOMPARE(m_pView->GetDisplayWidth(), 200);
    // The folder holds both views; the seed raster draws the dialog's move from the first alone,
    // which is what is saved below.
    QCOMPARE(m_pDoc->GetViews().size(), size_t(2));
    // Switches the view to the seed raster before the move, so the warped image comes from the
    // first view alone and its RGB-D save is allowed later.
    RunCommand(m_pFrame, ID_VIEW_SEED_RASTER);
    QVERIFY(m_pView->GetSeedRaster());

    // The free move to the second camera: (0, 0, 0) rotations, position (0.3, 0, 0).
    const std::vector<std::pair<int, QString>> fields = {{1001, "0"},   {1002, "0"}, {1003, "0"},
                                                         {1004, "0.3"}, {1005, "0"}, {1006, "0"}};
    {
        // The driver answers the move dialog by filling controls 1001 to 1006 with the values
        // above and clicking IDOK. Handled() == 1 shows the dialog appeared exactly once. The
        // block ends the driver before any later command opens a dialog.
        CModalDriver driver({[&](QWidget* pDlg) { FillAndClick(pDlg, fields, IDOK); }});
        RunCommand(m_pFrame, ID_FREE_CAMERA_MOVE);
        QCOMPARE(driver.Handled(), 1);
    }
    const CViewImage* pWarped = m_pDoc->m_pWarpedImage;
    QVERIFY(pWarped && pWarped->GetColours()); // the dialogs warp into colour bytes
    // Cleared so the check after the saves counts only their own messages.
    sinks.messages.clear();

    // The three answers are taken in order by the three saves: the source, then the warped image
    // with an upper-case extension that must still give PNG bytes, then the warped image as .bmp,
    // which must give BMP bytes.
    CFileDialogAnswers answers({File("source.png"), File("warped.PNG"), File("warped.bmp")});
    RunCommand(m_pFrame, ID_SAVE_SOURCE_FILE);
    RunCommand(m_pFrame, ID_SAVE_WARPED_FILE);
    RunCommand(m_pFrame, ID_SAVE_WARPED_FILE);
    QVERIFY(sinks.messages.empty());
    std::vector<unsigned char> bytes;
    QVERIFY(EncodePng(*pSource, bytes));
    QVERIFY(ReadFileBytes(m_pScratch->File("source.png")) ==
            std::string(bytes.begin(), bytes.end()));
    // The source view's PNG is the folder's own im0.png, byte for byte.
    QVERIFY(ReadFileBytes(m_pScratch->File("source.png")) ==
            ReadFileBytes(m_pScratch->File("pair/im0.png")));
    QVERIFY(EncodePng(*pWarped, bytes));
    QVERIFY(ReadFileBytes(m_pScratch->File("warped.PNG")) ==
            std::string(bytes.begin(), bytes.end()));
    QVERIFY(ReadFileBytes(m_pScratch->File("warped.bmp")) == BmpBytes(*pWarped));

    // The warped image as RGB-D opens again as a source of its own size.
    const int nWidth = pWarped->GetWidth(), nHeight = pWarped->GetHeight();
    {
        // Besides chain.png, the RGB-D save writes chain.pfm and chain.camera beside it. Both are
        // checked before chain.png is loaded back as a source.
        CFileDialogAnswers rgbd({File("chain.png")});
        RunCommand(m_pFrame, ID_SAVE_WARPED_RGBD);
    }
    // On failure, the first recorded message is shown as the reason.
    QVERIFY2(sinks.messages.empty(), sinks.messages.empty() ? "" : sinks.messages[0].c_str());
    QVERIFY(QFile::exists(File("chain.pfm")) && QFile::exists(File("chain.camera")));
    Load(File("chain.png"));
    QVERIFY(sinks.messages.empty());
    QCOMPARE(m_pDoc->m_pSourceImage->GetWidth(), nWidth);
    QCOMPARE(m_pDoc->m_pSourceImage->GetHeight(), nHeight);
    // The seed raster command runs a second time before the slot ends. viewSetMoveIsTheSynthesis,
    // which runs later on the same view, requires UsesSynthesis.
    RunCommand(m_pFrame, ID_VIEW_SEED_RASTER);
}

// Loads the good folder first so there is a source to keep. The broken folder must then produce
// exactly one message, with its full calib.txt path and "no baseline", and leave the source
// unchanged.
void CRgbdCommandsTest::badStereoFolderKeepsEverything() {
    CRecordingSinks sinks;
    Load(File("pair/calib.txt"));
    const CViewImage* pSource = m_pDoc->m_pSourceImage;
    Load(File("broken/calib.txt"));
    QCOMPARE(sinks.messages.size(), size_t(1));
    QCOMPARE(sinks.messages[0], "Cannot open the stereo folder: " +
                                    m_pScratch->File("broken/calib.txt") + ": no baseline.");
    // A pointer comparison: the document still holds the very same image object, not only an equal
    // one.
    QCOMPARE(m_pDoc->m_pSourceImage, pSource);
}

void CRgbdCommandsTest::colourImageOpensWithItsCameraFile() {
    CRecordingSinks sinks;
    Load(File("colour.png"));
    QVERIFY(sinks.messages.empty());
    const CViewImage* pSource = m_pDoc->m_pSourceImage;
    QVERIFY(pSource && pSource->GetSamples());
    QCOMPARE(pSource->GetWidth(), 200);
    // The file name kept is the image's own path, not that of its camera file.
    QCOMPARE(pSource->GetFileName(), m_pScratch->File("colour.png"));
    QCOMPARE(m_pView->GetDisplayMode(), 6);
    // A camera file that names no depth map: told, and the image stays.
    Load(File("nodepth.png"));
    QCOMPARE(sinks.messages.size(), size_t(1));
    QCOMPARE(sinks.messages[0], "Cannot open the RGB-D image: " + m_pScratch->File("nodepth.png") +
                                    ": no depth map (no \"depth\" line in " +
                                    m_pScratch->File("nodepth.camera") + ").");
    QCOMPARE(m_pDoc->m_pSourceImage, pSource);
}

void CRgbdCommandsTest::viewSetMoveIsTheSynthesis() {
    CRecordingSinks sinks;
    Load(File("pair/calib.txt"));
    QVERIFY(sinks.messages.empty());
    const std::vector<const CViewImage*> views = m_pDoc->GetViews();
    QCOMPARE(views.size(), size_t(2));
    // With two views loaded, the view uses synthesis rather than the seed raster (turned off again
    // at the end of stereoFolderOpensAndSavesAsPng).
    QVERIFY(m_pView->UsesSynthesis());

    // Half way between the cameras: the dialog's move is the synthesis from both views over the
    // whole window of the move, as morrow-warp draws it.
    const std::vector<std::pair<int, QString>> fields = {{1001, "0"},    {1002, "0"}, {1003, "0"},
                                                         {1004, "0.15"}, {1005, "0"}, {1006, "0"}};
    {
        CModalDriver driver({[&](QWidget* pDlg) { FillAndClick(pDlg, fields, IDOK); }});
        RunCommand(m_pFrame, ID_FREE_CAMERA_MOVE);
        QCOMPARE(driver.Handled(), 1);
    }
    QVERIFY(m_pView->IsWarpedSynthesized());
    const CViewImage* pWarped = m_pDoc->m_pWarpedImage;
    QVERIFY(pWarped && pWarped->GetColours());
    // Rebuilds the expected result independently of the view. The camera is the free move from
    // views[0] with zero rotations and position (0.15, 0, 0). Its window comes from
    // ComputeSynthWindow, and the colours come from Synthesize with default options over that
    // window.
    double cop[3], P[3][3];
    const double position[3] = {0.15, 0.0, 0.0};
    BuildFreeMoveCamera(0.0, 0.0, 0.0, position, *views[0], cop, P);
    int nX0 = 0, nY0 = 0, nWidth = 0, nHeight = 0;
    QVERIFY(ComputeSynthWindow(views, cop, P, &nX0, &nY0, &nWidth, &nHeight));
    SynthImage image;
    SynthReport report;
    QVERIFY(Synthesize(views, cop, P, nX0, nY0, nWidth, nHeight, SynthOptions(), image, report));
    QCOMPARE(pWarped->GetWidth(), nWidth);
    QCOMPARE(pWarped->GetHeight(), nHeight);
    // Compares image.rgb, over its length, with both the warped image's colours and the view's
    // display buffer.
    QVERIFY(std::equal(image.rgb.begin(), image.rgb.end(), pWarped->GetColours()));
    QVERIFY(m_pView->GetDisplayBuffer() &&
            std::equal(image.rgb.begin(), image.rgb.end(), m_pView->GetDisplayBuffer()));
    // The display origin must equal the window's left edge nX0 so the synthesized pixels are drawn
    // where the window lies.
    QCOMPARE(m_pView->GetOriginX(), double(nX0));

    // Its depth is not the seed warp's: the RGB-D save says so and writes nothing.
    {
        CFileDialogAnswers answers({File("synth.png")});
        RunCommand(m_pFrame, ID_SAVE_WARPED_RGBD);
        // Zero dialogs asked: the save refuses before offering a file name, reports exactly one
        // message and creates no file.
        QCOMPARE(answers.asked.size(), size_t(0));
    }
    QCOMPARE(sinks.messages.size(), size_t(1));
    QVERIFY(!QFile::exists(File("synth.png")));
}

QTEST_MAIN(CRgbdCommandsTest)
#include "RgbdCommandsTest.moc"
