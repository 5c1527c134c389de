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
// The place of the View menu's Compare submenu.
constexpr int kCompareMenu = -2;
// -3 the Bookmarks submenu (the bookmarks' places, then Delete Bookmark).
constexpr int kBookmarkMenu = -3;
struct PopupInfo {
    const char* pszText;
    QList<int> items;
};
const QList<PopupInfo>& MenuTable();
// View > Compare: its radio items (the first is checked at the start), a separator, the key.
const PopupInfo& CompareMenu();

// Toolbar 128; 0 is a separator.
const QList<int>& ToolbarButtons();

} // namespace app
