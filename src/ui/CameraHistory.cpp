/*
 * Keeps the settled cameras as a vector with a cursor, m_nAt, on the camera shown now; Settle is
 * the only call that changes the list, while Undo and Redo move the cursor and copy out the pose
 * there. ParseCameraLine reads a copied --camera line back into a CameraPose, and WarpToolPath
 * finds the warp tool's path to write into such lines, quoted for the shell when needed.
 */
#include "ui/CameraHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

void CCameraHistory::Settle(const CViewImage* pSource, const CameraPose& pose) {
    // A different source, or an empty list, restarts the history with pose alone at index 0.
    if (pSource != m_pSource || m_Poses.empty()) {
        m_pSource = pSource;
        m_Poses.assign(1, pose);
        m_nAt = 0;
        return;
    }
    // Settling on the camera already shown neither adds an entry nor drops the redo branch.
    if (SamePose(m_Poses[m_nAt], pose))
        return;
    // Cutting the list back to m_nAt + 1 drops the redo branch: with five poses and m_nAt 2, poses
    // 3 and 4 go, and the new pose becomes index 3.
    m_Poses.resize(m_nAt + 1);
    m_Poses.push_back(pose);
    // At kMaxPoses + 1 entries the oldest is erased, so the cursor lands on the newest, at index
    // 199.
    if (m_Poses.size() > kMaxPoses)
        m_Poses.erase(m_Poses.begin());
    m_nAt = m_Poses.size() - 1;
}

bool CCameraHistory::Undo(CameraPose& pose) {
    if (!CanUndo())
        return false;
    // The cursor moves first and the earlier pose is copied out; CanUndo has made sure m_nAt is at
    // least 1.
    pose = m_Poses[--m_nAt];
    return true;
}

bool CCameraHistory::Redo(CameraPose& pose) {
    if (!CanRedo())
        return false;
    pose = m_Poses[++m_nAt];
    return true;
}

bool ParseCameraLine(const QString& strText, CameraPose& pose) {
    const QStringList words =
        strText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const int nAt = int(words.indexOf(QStringLiteral("--camera")));
    // nAt + 12 must be a valid index, so twelve words must follow --camera; with fewer the line is
    // rejected and pose is left as it was.
    if (nAt < 0 || nAt + 12 >= words.size())
        return false;
    double v[12];
    for (int i = 0; i < 12; ++i) {
        bool bOk = false;
        QString strWord = words[nAt + 1 + i];
        strWord.remove(QLatin1Char('\'')); // a shell-quoted number
        v[i] = QLocale::c().toDouble(strWord, &bOk);
        if (!bOk || !std::isfinite(v[i]))
            return false;
    }
    CameraPose parsed;
    for (int i = 0; i < 3; ++i)
        parsed.cop[i] = v[i];
    // The columns in the line's order: c, then a, then b.
    const int columns[3] = {2, 0, 1};
    // Words 3..5 fill column 2, words 6..8 column 0 and words 9..11 column 1, each triple filling
    // rows 0 to 2.
    for (int k = 0; k < 3; ++k)
        for (int nRow = 0; nRow < 3; ++nRow)
            parsed.P[nRow][columns[k]] = v[3 + 3 * k + nRow];
    // pose is written only after all twelve numbers parsed, so a failed line never changes it.
    pose = parsed;
    return true;
}

QString WarpToolPath() {
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const QString& strCandidate :
         {dir.filePath(QStringLiteral("morrow-warp")),
          dir.filePath(QStringLiteral("../tools/morrow-warp/morrow-warp"))}) {
        const QFileInfo info(strCandidate);
        // Candidates are tried in order, and the first executable file wins.
        if (!info.isFile() || !info.isExecutable())
            continue;
        QString strPath = info.canonicalFilePath();
        static const QRegularExpression s_Plain(QStringLiteral("^[A-Za-z0-9_./+,=:@%-]+$"));
        // A path of only these characters needs no quoting for the shell.
        if (s_Plain.match(strPath).hasMatch())
            return strPath;
        // Inside single quotes each quote is written as '\'' (close, escaped quote, reopen).
        strPath.replace(QLatin1String("'"), QLatin1String("'\\''"));
        return QLatin1Char('\'') + strPath + QLatin1Char('\'');
    }
    return QStringLiteral("morrow-warp");
}
