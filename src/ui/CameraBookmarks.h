// Named camera bookmarks, kept per source in the application's settings beside the recent-file
// list, so that a source opened again (from the recent list, the open dialog or the command line)
// brings its bookmarks back. Each camera is kept as the text Camera > Copy Camera writes for it,
// whose --camera numbers read back bit for bit.
#pragma once

#include <vector>

#include <QString>

class QSettings;

struct CameraBookmark {
    QString strName;
    QString strCameraLine; // a Copy Camera command line (its --camera numbers are the camera)
};

// The bookmarks of one source, in the order they were added.
class CCameraBookmarks {
public:
    // The most a source keeps (the Bookmarks submenu has this many places).
    static constexpr int kMaxBookmarks = 10;

    // The bookmarks stored for strSource (an absolute path; empty: none).
    void Read(QSettings& settings, const QString& strSource);
    // Stores the bookmarks under the source last read; a source without bookmarks leaves no key.
    void Write(QSettings& settings) const;

    const QString& GetSource() const { return m_strSource; }
    const std::vector<CameraBookmark>& GetAll() const { return m_Bookmarks; }
    // The index of the bookmark named strName, or -1.
    int Find(const QString& strName) const;
    // Adds a bookmark, or replaces the camera of the one of the same name (keeping its place).
    // False when the name is new and kMaxBookmarks are kept already.
    bool Set(const QString& strName, const QString& strCameraLine);
    void Remove(int nIndex);
    void Clear() { m_Bookmarks.clear(); }

    // The settings key of a source: the group "Camera Bookmarks", and the path with every
    // character the settings treat specially escaped.
    static QString KeyOf(const QString& strSource);

private:
    QString m_strSource;
    std::vector<CameraBookmark> m_Bookmarks;
};
