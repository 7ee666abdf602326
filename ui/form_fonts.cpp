#include "ui/form_fonts.h"

#include <QFontMetricsF>
#include <QStringList>

namespace vkp {

QFont SansFont(int pixelSize, FontStyle style)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return font;
}

QFont ColumnFont(int pixelSize, int cellWidth)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Whole-pixel advances; the face keeps its own spacing (letter spacing
    // would pull values apart), one size smaller at a time until a character
    // fits its cell.
    font.setHintingPreference(QFont::PreferFullHinting);
    for (int size = pixelSize; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')) <= cellWidth) break;
    }
    return font;
}

}  // namespace vkp
