// CImageSlots: the document as the view sees it, two image slots and the further views of a
// view set. The view, its commands and
// the dialogs reach the document only through this interface of their own layer; the
// application's document (app/MorrowDoc.h) implements it.
#pragma once

#include <memory>
#include <vector>

class CViewImage;

class CImageSlots {
public:
    // The source image (loaded from a data file): null until the first Load Imagedata.
    virtual CViewImage* GetSourceImage() const = 0;
    // The last warped image: null until the first camera move and after a load.
    virtual CViewImage* GetWarpedImage() const = 0;
    // Takes pImage (may be null) as the source image: deletes the warped image and then the old
    // source image, in that order, and leaves the warped slot null.
    virtual void SetSourceImage(CViewImage* pImage) = 0;
    // Takes pImage (may be null) as the warped image and deletes the old one first.
    virtual void SetWarpedImage(CViewImage* pImage) = 0;
    // The views of a view set, the source first: the source alone for a data file or a single
    // imported view, nothing without a source.
    virtual std::vector<const CViewImage*> GetViews() const = 0;
    // Takes the views after the source of a view set (call it after SetSourceImage, which drops
    // the further views of the set before).
    virtual void SetMoreViews(std::vector<std::unique_ptr<CViewImage>> views) = 0;

protected:
    ~CImageSlots() = default;
};
