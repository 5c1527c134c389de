// The camera's history in the viewer: undo and redo of the cameras the user settled on (a
// dialog's move, the end of a drag, a key step, Home), and the --camera lines Copy Camera writes
// and Paste Camera reads back.
#pragma once

#include <cstddef>
#include <vector>

#include <QString>

#include "warp/Navigation.h"

class CViewImage;

// The settled cameras of one source, oldest first, and the one shown now. Cameras are kept bit
// for bit, so an undo returns exactly the camera that was left.
class CCameraHistory {
public:
    // A settled camera of pSource. A new source starts the history afresh; the camera shown now
    // again changes nothing; anything else drops what could be redone and becomes the newest.
    void Settle(const CViewImage* pSource, const CameraPose& pose);
    bool CanUndo() const { return m_nAt > 0; }
    bool CanRedo() const { return m_nAt + 1 < m_Poses.size(); }
    // The camera before (after) the one shown now, which it becomes; false when there is none.
    bool Undo(CameraPose& pose);
    bool Redo(CameraPose& pose);
    size_t GetSize() const { return m_Poses.size(); }

    // The oldest cameras go beyond this many.
    static constexpr size_t kMaxPoses = 200;

private:
    const CViewImage* m_pSource = nullptr;
    std::vector<CameraPose> m_Poses;
    size_t m_nAt = 0;
};

// The camera of a "--camera CX CY CZ C0 C1 C2 A0 A1 A2 B0 B1 B2" line (the centre, then the
// matrix's columns c, a and b, numbers in the C locale), wherever it stands in strText (a whole
// command line of Copy Camera, say). False when there is no such line or a number is not finite.
bool ParseCameraLine(const QString& strText, CameraPose& pose);

// The morrow-warp that belongs to the running viewer: beside it (an installed viewer), or in the
// build tree's tools folder (a viewer run from its build tree); the bare name when neither exists.
// Quoted for the shell when the path holds anything the shell treats specially.
QString WarpToolPath();
