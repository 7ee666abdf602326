/*
 * Works out the rectangle a cell covers; PlaceCellInView starts from PlaceCell's result and pulls
 * far-off corners in.
 */
#include "document/cell_place.h"

#include <algorithm>

#include "base/pixel_rows.h"

namespace vkp {

CellPlace PlaceCell(std::int64_t originX, std::int64_t originY, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height)
{
    return {originX + x, originY + y, std::clamp<std::int64_t>(width, 0, kMaxImageSide),
            std::clamp<std::int64_t>(height, 0, kMaxImageSide)};
}

CellPlace PlaceCellInView(std::int64_t originX, std::int64_t originY, std::int64_t viewWidth,
                          std::int64_t viewHeight, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height)
{
    CellPlace place = PlaceCell(originX, originY, x, y, width, height);
    // Uses the width already clamped: width 50 in a view 200 wide turns left -900 into -50.
    // viewWidth must not be below -width, as std::clamp needs ordered bounds.
    place.left = std::clamp<std::int64_t>(place.left, -place.width, viewWidth);
    place.top = std::clamp<std::int64_t>(place.top, -place.height, viewHeight);
    return place;
}

}  // namespace vkp
