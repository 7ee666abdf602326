#include "ui/edit_number.h"

#include <limits>

#include "base/saturating.h"

namespace {

constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();

// The white space of the C locale.
bool IsCSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

std::int32_t ReadEditNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsCSpace(text[i].unicode())) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulates the magnitude until it passes the range; further digits
    // cannot bring it back.
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') break;
        if (magnitude <= kHighest + 1) magnitude = magnitude * 10 + (c - u'0');
    }
    return vkp::ClampToInt32(negative ? -magnitude : magnitude);
}

QString EditNumberText(std::int32_t value)
{
    return QString::number(value);
}
