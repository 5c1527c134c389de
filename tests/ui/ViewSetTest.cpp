// The viewer's loading of view sets: a stereo folder with both disparities and posed colour images
// become views in one world, checked against geometry (each view warped to another's camera shows
// what that camera captured), and faulty inputs are refused with the file and the fault named.
#include <QtTest>

#include <cmath>
#include <memory>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "image/ViewImage.h"
#include "synth/Synthesis.h"
#include "ui/ViewSetLoad.h"

class CViewSetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stereoFolderGivesTwoViewsInOneWorld();
    void posedImagesGiveViewsWhereTheirCamerasAre();
    void badInputsAreNamed_data();
    void badInputsAreNamed();

private:
    std::unique_ptr<CScratchDir> m_pScratch;
    std::string File(const char* pszName) const { return m_pScratch->File(pszName); }
};

namespace {

// The share of the positions of target's grid where the synthesis of its camera from the source
// alone is within 24 levels in every channel of what target holds (positions the synthesis did
// not see are not counted), and the share it saw.
void Agreement(const CViewImage& source, const CViewImage& target, double& dAgree, double& dSeen) {
    SynthOptions options;
    options.bFillHoles = false;
    SynthImage image;
    SynthReport report;
    dAgree = dSeen = 0.0;
    if (!Synthesize({&source}, target.GetCOP(), target.GetP(), 0, 0, target.GetWidth(),
                    target.GetHeight(), options, image, report))
        return;
    long nSeen = 0, nAgree = 0;
    for (int i = 0; i < image.nWidth * image.nHeight; ++i) {
        if (image.view[size_t(i)] != 0)
            continue;
        ++nSeen;
        const PixelSample& s = target.GetSamples()[i];
        const double want[3] = {s.red, s.green, s.blue};
        bool bClose = true;
        for (int c = 0; c < 3; ++c)
            bClose = bClose && std::fabs(image.rgb[size_t(i) * 3 + c] - want[c]) <= 24.0;
        nAgree += bClose;
    }
    dSeen = double(nSeen) / (image.nWidth * image.nHeight);
    dAgree = nSeen ? double(nAgree) / nSeen : 0.0;
}

} // namespace

void CViewSetTest::initTestCase() {
    m_pScratch = std::make_unique<CScratchDir>();
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--preset", "room", "--size", "160", "120", "--stereo",
                                         QString::fromStdString(File("pair"))}),
             0);
    QCOMPARE(
        RunTool(MORROW_SCENE_TOOL, {"--preset", "room", "--size", "160", "120", "--views", "2",
                                    "--step", "0.4", "--out", QString::fromStdString(File("row"))}),
        0);
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"-o", QString::fromStdString(File("room.txt"))}), 0);
}

void CViewSetTest::stereoFolderGivesTwoViewsInOneWorld() {
    for (const std::string& strInput : {File("pair"), File("pair/calib.txt")}) {
        LoadedViewSet set;
        QVERIFY2(LoadViewSet({strInput}, set), set.strError.c_str());
        QCOMPARE(set.views.size(), size_t(2));
        QCOMPARE(set.names, (std::vector<std::string>{"cam0", "cam1"}));
        QCOMPARE(set.inputs, std::vector<std::string>{File("pair")});
        QVERIFY(!set.bDataFile);
        // The second camera at (baseline, 0, 0) with the first one's axes.
        const double* cop = set.views[1]->GetCOP();
        QCOMPARE(cop[0], 0.3);
        QCOMPARE(cop[1], 0.0);
        QCOMPARE(cop[2], 0.0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                QCOMPARE(set.views[1]->GetP()[r][c], set.views[0]->GetP()[r][c]);
    }
    // Each view, warped to the other's camera, shows what that camera captured.
    LoadedViewSet set;
    QVERIFY(LoadViewSet({File("pair")}, set));
    for (int k = 0; k < 2; ++k) {
        double dAgree = 0.0, dSeen = 0.0;
        Agreement(*set.views[k], *set.views[1 - k], dAgree, dSeen);
        QVERIFY2(
            dSeen > 0.8 && dAgree > 0.9,
            qPrintable(QStringLiteral("view %1: seen %2, agree %3").arg(k).arg(dSeen).arg(dAgree)));
    }
    // Without the second disparity, one view.
    QVERIFY(QFile::remove(QString::fromStdString(File("pair/disp1.pfm"))));
    QVERIFY(LoadViewSet({File("pair")}, set));
    QCOMPARE(set.views.size(), size_t(1));
    QCOMPARE(RunTool(MORROW_SCENE_TOOL, {"--preset", "room", "--size", "160", "120", "--stereo",
                                         QString::fromStdString(File("pair"))}),
             0);
}

void CViewSetTest::posedImagesGiveViewsWhereTheirCamerasAre() {
    LoadedViewSet set;
    QVERIFY2(LoadViewSet({File("row/view1.png"), File("row/view2.png")}, set),
             set.strError.c_str());
    QCOMPARE(set.views.size(), size_t(2));
    QCOMPARE(set.names, (std::vector<std::string>{"view1", "view2"}));
    QCOMPARE(set.inputs, (std::vector<std::string>{File("row/view1.png"), File("row/view2.png")}));
    // The centres 0.4 apart along the cameras' right axis, which is a's direction.
    const double* c1 = set.views[0]->GetCOP();
    const double* c2 = set.views[1]->GetCOP();
    const double(*P)[3] = set.views[0]->GetP();
    const double dA = std::sqrt(P[0][0] * P[0][0] + P[1][0] * P[1][0] + P[2][0] * P[2][0]);
    double dAlong = 0.0, dApart = 0.0;
    for (int k = 0; k < 3; ++k) {
        dAlong += (c2[k] - c1[k]) * P[k][0] / dA;
        dApart += (c2[k] - c1[k]) * (c2[k] - c1[k]);
    }
    QVERIFY(std::fabs(dAlong - 0.4) < 1e-9 && std::fabs(std::sqrt(dApart) - 0.4) < 1e-9);
    for (int k = 0; k < 2; ++k) {
        double dAgree = 0.0, dSeen = 0.0;
        Agreement(*set.views[k], *set.views[1 - k], dAgree, dSeen);
        QVERIFY2(
            dSeen > 0.7 && dAgree > 0.9,
            qPrintable(QStringLiteral("view %1: seen %2, agree %3").arg(k).arg(dSeen).arg(dAgree)));
    }
    // The first view stands at the origin, unturned, whatever its camera file says: the world
    // is its frame (as one image alone has always been).
    QCOMPARE(set.views[0]->GetCOP()[0], 0.0);
    QCOMPARE(set.views[0]->GetP()[2][2], 1.0);
}

void CViewSetTest::badInputsAreNamed_data() {
    QTest::addColumn<QString>("camera"); // row/view2.camera's text ("" keeps it)
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("fault"); // the start of the fault
    const QString strView1 = QString::fromStdString(File("row/view1.png"));
    const QString strView2 = QString::fromStdString(File("row/view2.png"));
    const QString strCamera = QString::fromStdString(File("row/view2.camera"));
    const QString strIntrinsics = "fx 100\nfy 100\ncx 79.5\ncy 59.5\ndepth view2.pfm\n";
    QTest::newRow("a data file with an image")
        << "" << QStringList{QString::fromStdString(File("room.txt")), strView1}
        << QString::fromStdString(File("room.txt")) + ": a data file is a view of its own";
    // The camera file's own faults are the importer's; the set names the file and takes none of
    // its views.
    QTest::newRow("a short rotation")
        << strIntrinsics + "rotation 1 0 0 0 1 0\n"
        << QStringList{strView1, strView2} << strCamera + ": line 6: \"rotation\" needs 9 numbers";
    QTest::newRow("a matrix that is no rotation")
        << strIntrinsics + "rotation 2 0 0 0 1 0 0 0 1\n"
        << QStringList{strView1, strView2} << strCamera + ": ";
    QTest::newRow("a missing data file")
        << "" << QStringList{QString::fromStdString(File("none.txt"))}
        << QString::fromStdString(File("none.txt")) + ": cannot open the data file";
}

void CViewSetTest::badInputsAreNamed() {
    QFETCH(QString, camera);
    QFETCH(QStringList, paths);
    QFETCH(QString, fault);
    const std::string strCamera = File("row/view2.camera");
    const std::string strKept = ReadFileBytes(strCamera);
    if (!camera.isEmpty())
        WriteFileBytes(strCamera, camera.toStdString());
    std::vector<std::string> names;
    for (const QString& strPath : paths)
        names.push_back(strPath.toStdString());
    LoadedViewSet set;
    const bool bLoaded = LoadViewSet(names, set);
    WriteFileBytes(strCamera, strKept);
    QVERIFY(!bLoaded);
    QVERIFY2(QString::fromStdString(set.strError).startsWith(fault), set.strError.c_str());
    QVERIFY(set.views.empty());
}

QTEST_MAIN(CViewSetTest)
#include "ViewSetTest.moc"
