/*
 * Holds the document's images with raw ownership. Each setter deletes the image it replaces, and a
 * new source also drops the set's further views and the warped image, so nothing made from the old
 * source outlives it. GetViews lists the source first, then the further views.
 */
#include "app/MorrowDoc.h"

#include "image/ViewImage.h"

#include <utility>

CMorrowDoc::CMorrowDoc() : m_pSourceImage(nullptr), m_pWarpedImage(nullptr) {}

CMorrowDoc::~CMorrowDoc() {
    delete m_pSourceImage;
    m_pSourceImage = nullptr;
    delete m_pWarpedImage;
    m_pWarpedImage = nullptr;
}

bool CMorrowDoc::OnNewDocument() {
    return CDocument::OnNewDocument();
}

void CMorrowDoc::Serialize(CArchive& ar) {
    (void)ar;
}

void CMorrowDoc::SetSourceImage(CViewImage* pImage) {
    m_MoreViews.clear();
    delete m_pWarpedImage;
    m_pWarpedImage = nullptr;
    delete m_pSourceImage;
    m_pSourceImage = pImage;
}

void CMorrowDoc::SetWarpedImage(CViewImage* pImage) {
    delete m_pWarpedImage;
    m_pWarpedImage = pImage;
}

std::vector<const CViewImage*> CMorrowDoc::GetViews() const {
    std::vector<const CViewImage*> views;
    // Without a source the list is empty, even when further views were set.
    if (!m_pSourceImage)
        return views;
    views.push_back(m_pSourceImage);
    for (const std::unique_ptr<CViewImage>& pView : m_MoreViews)
        views.push_back(pView.get());
    return views;
}

void CMorrowDoc::SetMoreViews(std::vector<std::unique_ptr<CViewImage>> views) {
    m_MoreViews = std::move(views);
}
