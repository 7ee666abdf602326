// Writes the editor's icon for the desktop's icon theme, from the same
// drawing as its window icon: for each SIZE, DIR/SIZExSIZE/apps/vkpedit.png.
//
// Usage: write_app_icons DIR SIZE...
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "ui/app_icon.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int side = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || side < 4) {
            std::fprintf(stderr, "%s: not an icon size: %s\n", argv[0], argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(side);
        const QString file = folder + QStringLiteral("/vkpedit.png");
        if (!QDir().mkpath(folder) || !vkp::AppIconImage(side).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
