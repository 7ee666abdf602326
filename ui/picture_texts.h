// Texts the cell commands share about picture files.
#pragma once

#include <QFileInfo>
#include <QString>
#include <filesystem>

#include "ui/path_text.h"

namespace vkp {

// The picture files a dialog lists: shown as "(*.bmp *.png)", matching every
// name that ends in "bmp" or "png"; the file's first bytes, not its name,
// tell the two apart.
inline const QString kPictureFilter = QStringLiteral("Pictures (*.bmp *.png)|*bmp *png");

// "DIR (name_NNN.BMP)": where the picture files of a base are, and their
// names, with the extension text given ("BMP", "png", "BMP or .png").
inline QString FilesPlace(const std::filesystem::path& base, const QString& extension)
{
    const QFileInfo info(ToText(base));
    return QStringLiteral("%1 (%2_NNN.%3)").arg(info.absolutePath(), info.fileName(), extension);
}

}  // namespace vkp
