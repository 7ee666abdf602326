// The pictures of the frame editor's arrow buttons: a blue arrow with a
// black outline, 16 x 16 pixels, and a grey one for the disabled state.
#pragma once

#include <QIcon>

enum class ArrowDirection { Right, Left, Up, Down };

QIcon ArrowIcon(ArrowDirection direction);
