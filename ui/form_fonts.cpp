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
    font.setPixelSize(pixelSize);
    // Whole-pixel advances, then spacing that brings them to the cell width.
    font.setHintingPreference(QFont::PreferFullHinting);
    const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    font.setLetterSpacing(QFont::AbsoluteSpacing, cellWidth - advance);
    return font;
}

}  // namespace vkp
