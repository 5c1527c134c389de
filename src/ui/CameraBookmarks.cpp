#include "ui/CameraBookmarks.h"

#include <QSettings>
#include <QStringList>
#include <QUrl>

QString CCameraBookmarks::KeyOf(const QString& strSource) {
    // Slashes would nest groups and a key may not hold every character: the path percent-encoded
    // (and so one word, whatever it holds).
    return QStringLiteral("Camera Bookmarks/") +
           QString::fromLatin1(QUrl::toPercentEncoding(strSource));
}

void CCameraBookmarks::Read(QSettings& settings, const QString& strSource) {
    m_strSource = strSource;
    m_Bookmarks.clear();
    if (strSource.isEmpty())
        return;
    // Name and camera line in turn; a damaged entry (an odd list, an empty name) is skipped.
    const QStringList items = settings.value(KeyOf(strSource)).toStringList();
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        if (!items[i].isEmpty() && int(m_Bookmarks.size()) < kMaxBookmarks)
            m_Bookmarks.push_back({items[i], items[i + 1]});
    }
}

void CCameraBookmarks::Write(QSettings& settings) const {
    if (m_strSource.isEmpty())
        return;
    if (m_Bookmarks.empty()) {
        settings.remove(KeyOf(m_strSource));
        return;
    }
    QStringList items;
    for (const CameraBookmark& bookmark : m_Bookmarks)
        items << bookmark.strName << bookmark.strCameraLine;
    settings.setValue(KeyOf(m_strSource), items);
}

int CCameraBookmarks::Find(const QString& strName) const {
    for (size_t i = 0; i < m_Bookmarks.size(); ++i)
        if (m_Bookmarks[i].strName == strName)
            return int(i);
    return -1;
}

bool CCameraBookmarks::Set(const QString& strName, const QString& strCameraLine) {
    const int nAt = Find(strName);
    if (nAt >= 0) {
        m_Bookmarks[size_t(nAt)].strCameraLine = strCameraLine;
        return true;
    }
    if (int(m_Bookmarks.size()) >= kMaxBookmarks)
        return false;
    m_Bookmarks.push_back({strName, strCameraLine});
    return true;
}

void CCameraBookmarks::Remove(int nIndex) {
    if (nIndex >= 0 && nIndex < int(m_Bookmarks.size()))
        m_Bookmarks.erase(m_Bookmarks.begin() + nIndex);
}
