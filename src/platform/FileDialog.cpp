/*
 * Runs an open or save dialog, either through Qt's non-native QFileDialog or, while a hook is
 * installed, by asking the hook instead. Either way DoModal clears the chosen path and path list
 * and then fills them for the getters. The hook is one function-local static shared by every
 * CFileDialog, so SetHook affects each later DoModal until it is replaced. Save paths get the
 * default extension before the overwrite question, so the question is about the name actually
 * written.
 */
#include "platform/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
// A function-local static is built on first use, so the hook is ready however static
// initialisation is ordered across files.
CFileDialog::Hook& TheHook() {
    static CFileDialog::Hook hook;
    return hook;
}
} // namespace

CFileDialog::CFileDialog(bool bOpen, const QString& strDefExt, const QString& strFileName,
                         unsigned nFlags, const QString& strFilter, QWidget* pParent)
    : m_bOpen(bOpen), m_strDefExt(strDefExt), m_strFileName(strFileName), m_nFlags(nFlags),
      m_strFilter(strFilter), m_pParent(pParent) {}

CFileDialog::Hook CFileDialog::SetHook(Hook hook) {
    // The previous hook is handed back so a caller can reinstall it when it is done.
    Hook old = std::move(TheHook());
    TheHook() = std::move(hook);
    return old;
}

QString CFileDialog::ApplyDefaultExtension(const QString& strPath, const QString& strDefExt) {
    if (strPath.isEmpty() || strDefExt.isEmpty())
        return strPath;
    // Only the file name is checked for a dot: with "png", "dir.v2/out" becomes "dir.v2/out.png",
    // while "out.tar" is returned unchanged.
    if (QFileInfo(strPath).fileName().contains(QLatin1Char('.')))
        return strPath;
    return strPath + QLatin1Char('.') + strDefExt;
}

bool CFileDialog::DoModal() {
    // Both results are cleared first, so after a Cancel the getters return nothing rather than an
    // earlier choice.
    m_strPathName.clear();
    m_PathNames.clear();
    const bool bMulti = m_bOpen && (m_nFlags & OFN_ALLOWMULTISELECT);
    if (TheHook()) {
        const std::optional<QString> chosen = TheHook()(*this);
        if (!chosen || chosen->isEmpty())
            return false;
        m_strPathName = m_bOpen ? *chosen : ApplyDefaultExtension(*chosen, m_strDefExt);
        // A multi-select answer is split at newlines with empty parts dropped, so "a\n\nb\n" gives
        // {a, b}, and the first part then becomes the single path.
        m_PathNames = bMulti ? chosen->split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                             : QStringList{m_strPathName};
        // An answer of only newlines splits to nothing and counts as Cancel.
        if (m_PathNames.isEmpty())
            return false;
        m_strPathName = m_PathNames.first();
        return true;
    }

    QFileDialog dialog(m_pParent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(bMulti    ? QFileDialog::ExistingFiles
                       : m_bOpen ? QFileDialog::ExistingFile
                                 : QFileDialog::AnyFile);
    // The dialog asks before replacing a file itself; that check is done below, after the
    // default extension has been appended, so that it looks at the file actually written.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!m_strFilter.isEmpty())
        dialog.setNameFilter(m_strFilter);
    if (!m_strFileName.isEmpty())
        dialog.selectFile(m_strFileName);
    // The loop lets a "No" to the replace question reopen the same dialog, keeping the folder and
    // name the user had.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        QString strPath = dialog.selectedFiles().first();
        if (!m_bOpen)
            strPath = ApplyDefaultExtension(strPath, m_strDefExt);
        if (!m_bOpen && (m_nFlags & OFN_OVERWRITEPROMPT) && QFileInfo::exists(strPath)) {
            const QString strQuestion =
                QStringLiteral("%1 already exists.\nDo you want to replace it?")
                    .arg(QFileInfo(strPath).fileName());
            if (QMessageBox::warning(&dialog, dialog.windowTitle(), strQuestion,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) != QMessageBox::Yes)
                continue; // back to the dialog, as the user expects
        }
        m_strPathName = strPath;
        m_PathNames = bMulti ? dialog.selectedFiles() : QStringList{strPath};
        return true;
    }
}
