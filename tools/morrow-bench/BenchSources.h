// The sources and the display step the rows of morrow-bench share.
#pragma once

#include <vector>

class CViewImage;

namespace bench {

// The sample scene (200 x 200), built once.
const CViewImage& Source();
// The sample scene ray-cast at a camera's resolution: 640 x 480 (size 0) or 1280 x 1024 (1).
const CViewImage& LargeSource(int nSize);
// The display buffer of the view, rebuilt with the routine the view uses.
void RefreshDisplay(const CViewImage& image, std::vector<unsigned char>& buffer);

} // namespace bench
