/*
 * Loads the picked paths as one view set and fills LoadedViewSet, one entry per view in each list.
 * Paths are first normalized the way morrow-warp takes its inputs: a calib.txt becomes its folder.
 * After the import, each view's captured reference is read at the view's size. On any failure
 * LoadViewSet keeps only the error message.
 */
#include "ui/ViewSetLoad.h"

#include <filesystem>

#include "image/RgbdImport.h"
#include "image/ViewSet.h"
#include "synth/CapturedPicture.h"

namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& strPath) {
    const fs::path path(strPath);
    // Only a path whose last component is exactly calib.txt is changed; any other path comes back
    // as it is.
    return path.filename() == "calib.txt" ? path.parent_path().string() : strPath;
}

// A short name for the status bar: the folder's "cam0" and "cam1", an image's base name.
std::string ShortName(const LoadedView& view) {
    const fs::path path(view.strName);
    // Data files and images lose their extension ("room.png" gives "room"); anything else keeps
    // its full last component.
    return view.bDataFile || IsImageName(view.strName) ? path.stem().string()
                                                       : path.filename().string();
}

bool LoadViews(const std::vector<std::string>& paths, LoadedViewSet& set) {
    // Clearing the set first means nothing is left over from an earlier load.
    set = LoadedViewSet();
    for (const std::string& strPath : paths)
        set.inputs.push_back(IsStereoInput(strPath) ? FolderOf(strPath) : strPath);
    std::vector<LoadedView> loaded;
    ImportReport report;
    if (!ImportViews(set.inputs, ViewSetOptions(), loaded, report)) {
        set.strError = report.strError;
        return false;
    }
    set.bDataFile = loaded.front().bDataFile;
    set.dataReport = loaded.front().dataReport;
    for (LoadedView& view : loaded) {
        set.names.push_back(ShortName(view));
        // Read once with the source; a reference that cannot be read only means none.
        RgbPicture reference;
        std::string strProblem;
        if (!view.strReference.empty())
            ReadCapturedPicture(view.strReference, view.pImage->GetWidth(),
                                view.pImage->GetHeight(), reference, strProblem);
        // Each view gets one reference and one name, even an empty one, so the indices stay in
        // step with views; problems are added only when there is one.
        set.referenceNames.push_back(
            reference.nWidth > 0 ? fs::path(view.strReference).filename().string() : std::string());
        set.references.push_back(std::move(reference));
        if (!strProblem.empty())
            set.referenceProblems.push_back(strProblem);
        if (!view.bDataFile)
            set.imports.push_back(view.import);
        set.views.push_back(std::move(view.pImage));
    }
    return true;
}

} // namespace

bool IsStereoInput(const std::string& strPath) {
    return IsStereoFolderPath(FolderOf(strPath));
}

bool LoadViewSet(const std::vector<std::string>& paths, LoadedViewSet& set) {
    if (LoadViews(paths, set))
        return true;
    // Nothing of a set that failed in part is used.
    const std::string strError = set.strError;
    // A partial set is thrown away whole, and only its error message survives.
    set = LoadedViewSet();
    set.strError = strError;
    return false;
}
