#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace vkp {

QImage AppIconImage(int side)
{
    static constexpr QRgb kColours[] = {0xffc02020, 0xff20a040, 0xff2050c0, 0xffe0c020};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // One pixel up to 32 pixels, then in step with the size, so that large
    // icons look like the small ones scaled up.
    const int line = std::max(1, side / 32);
    const int cell = side / 2;
    for (int k = 0; k < 4; ++k) {
        const QRect box((k % 2) * cell, (k / 2) * cell, cell, cell);
        painter.fillRect(box.adjusted(line, line, -line, -line), QColor::fromRgb(kColours[k]));
    }
    painter.fillRect(0, 0, side, line, Qt::black);
    painter.fillRect(0, side - line, side, line, Qt::black);
    painter.fillRect(0, 0, line, side, Qt::black);
    painter.fillRect(side - line, 0, line, side, Qt::black);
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
