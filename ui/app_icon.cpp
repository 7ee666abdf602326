#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace vkp {

QIcon AppIcon()
{
    static constexpr QRgb kColours[] = {0xffc02020, 0xff20a040, 0xff2050c0, 0xffe0c020};
    QIcon icon;
    for (int side : {16, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const int cell = side / 2;
        for (int k = 0; k < 4; ++k) {
            const QRect box((k % 2) * cell, (k / 2) * cell, cell, cell);
            painter.fillRect(box.adjusted(1, 1, -1, -1), QColor::fromRgb(kColours[k]));
        }
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(0, 0, side - 1, side - 1);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace vkp
