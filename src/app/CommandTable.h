#pragma once

#include <QKeySequence>
#include <QList>

// The main window's commands, menus and toolbar as tables: the frame builds its actions, menus and
// buttons from them.
namespace app {

// One command: its menu text, accelerators, fly-by prompt and tool tip.
struct CommandInfo {
    int nID;
    const char* pszText;
    QList<QKeySequence> shortcuts;
    const char* pszPrompt;
    const char* pszTip;
};
const QList<CommandInfo>& Commands();

// Menu 128. 0 is a separator, -1 the placeholder of the recent-file list.
constexpr int kSeparator = 0;
constexpr int kRecentFile = -1;
// -2 the Bookmarks submenu (the bookmarks' places, then Delete Bookmark).
constexpr int kBookmarkMenu = -2;
struct PopupInfo {
    const char* pszText;
    QList<int> items;
};
const QList<PopupInfo>& MenuTable();

// Toolbar 128; 0 is a separator.
const QList<int>& ToolbarButtons();

} // namespace app
