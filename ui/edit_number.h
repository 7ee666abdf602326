// Numbers in the edit boxes: shown as plain decimal text and read back the
// way C's atol reads text, kept within the signed 32-bit range.
#pragma once

#include <QString>
#include <cstdint>

// Leading white space skipped, an optional sign, then the decimal digits up
// to the first other character; text without digits reads as 0. A number
// beyond the signed 32-bit range reads as the nearest limit.
std::int32_t ReadEditNumber(const QString& text);

// The text an edit box shows for a value: "-" before a negative one.
QString EditNumberText(std::int32_t value);
