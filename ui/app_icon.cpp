#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace vkp {

// A sprite cell as the editor shows one: a small pixel-drawn figure (a
// heart, one of the demo pictures) on a dark tile, the origin cross behind it.
QImage AppIconImage(int side)
{
    static constexpr const char* kSprite[] = {
        "..RR.RR..",
        ".RppRRRR.",
        ".RpRRRRR.",
        ".RRRRRRR.",
        "..RRRRR..",
        "...RRR...",
        "....R....",
    };
    constexpr int kColumns = 9;
    constexpr int kRows = 7;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // One pixel up to 32 pixels, then in step with the size, so that large
    // icons look like the small ones scaled up.
    const int line = std::max(1, side / 32);
    painter.fillRect(0, 0, side, side, Qt::black);
    painter.fillRect(QRect(0, 0, side, side).adjusted(line, line, -line, -line), QColor(0x2b, 0x3a, 0x4a));
    const QColor cross(0xe0, 0xc0, 0x40);
    painter.fillRect(side / 2 - line / 2, 2 * line, line, side - 4 * line, cross);
    painter.fillRect(2 * line, side / 2 - line / 2, side - 4 * line, line, cross);
    // Whole pixels of the sprite, as large as fit with a margin.
    const int pixel = std::max(1, (side - 4 * line) / (kColumns + 1));
    const int left = (side - kColumns * pixel) / 2;
    const int top = (side - kRows * pixel) / 2;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const char p = kSprite[r][c];
            if (p == '.') continue;
            painter.fillRect(left + c * pixel, top + r * pixel, pixel, pixel,
                             p == 'p' ? QColor(0xf0, 0x90, 0xa0) : QColor(0xd0, 0x20, 0x30));
        }
    painter.end();
    return image;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(AppIconImage(side)));
    return icon;
}

}  // namespace vkp
