// The message dock of a frame (View > Messages): the messages of loads, warps and saves, each
// with the time it came, newest last. Hidden by default; while it is hidden a button in the
// status bar says how many messages came since it was last looked at, and opens it.
#pragma once

#include <QDockWidget>
#include <QString>
#include <QStringList>

class QListWidget;
class QMainWindow;
class QLabel;

class CMessageDock : public QDockWidget {
    Q_OBJECT
public:
    // Docked at the bottom of pFrame, hidden; the hint button goes into pFrame's status bar
    // when it has one.
    explicit CMessageDock(QMainWindow* pFrame);

    // Adds "hh:mm:ss  text" and, while the dock is hidden, counts it as new in the status bar's
    // hint. The text of the newest line again becomes "hh:mm:ss  text (N times)" on that line.
    void AddMessage(const QString& strText);
    // The messages as listed ("hh:mm:ss  text"), oldest first; at most kMaxMessages.
    QStringList GetMessages() const;
    // Messages added since the dock was last shown (0 while it is shown).
    int GetUnread() const { return m_nUnread; }
    // The status bar's hint, a link that opens the dock (hidden when there is nothing new).
    QLabel* GetHint() const { return m_pHint; }

    // The dock of the window pWidget is in, or null.
    static CMessageDock* Of(const QWidget* pWidget);

    static constexpr int kMaxMessages = 1000; // the oldest go beyond this many

private:
    void UpdateHint();

    QListWidget* m_pList;
    QLabel* m_pHint = nullptr;
    int m_nUnread = 0;
};
