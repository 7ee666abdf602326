/*
 * Remembers which program opens a picture, and starts it on a file. Loading and saving both trim
 * the two texts, so a program of blanks alone counts as empty, and StartExternalProgram hands an
 * empty one to the desktop. Otherwise ExternalArguments builds the argument list from the stored
 * line, and the program is started detached.
 */
#include "ui/external_program.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QUrl>

namespace vkp {
namespace {

const char* const kProgram = "EditExternally/program";
const char* const kArguments = "EditExternally/arguments";

// The settings store the other remembered choices live in.
QSettings Store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vkpedit"),
                     QStringLiteral("vkpedit"));
}

}  // namespace

ExternalProgram LoadExternalProgram()
{
    const QSettings store = Store();
    return {store.value(QLatin1String(kProgram)).toString().trimmed(),
            store.value(QLatin1String(kArguments)).toString().trimmed()};
}

void SaveExternalProgram(const ExternalProgram& program)
{
    QSettings store = Store();
    store.setValue(QLatin1String(kProgram), program.program.trimmed());
    store.setValue(QLatin1String(kArguments), program.arguments.trimmed());
}

QStringList ExternalArguments(const ExternalProgram& program, const QString& file)
{
    const QString placeholder = QString::fromLatin1(kPictureArgument);
    // The line is split before the file is put in, so a path with spaces stays one argument: -n %f
    // with /tmp/a b.png gives -n and /tmp/a b.png.
    QStringList arguments = QProcess::splitCommand(program.arguments);
    bool named = false;
    for (QString& argument : arguments) {
        if (!argument.contains(placeholder)) continue;
        argument.replace(placeholder, file);
        named = true;
    }
    // An empty argument line ends here too and yields the file alone.
    if (!named) arguments << file;
    return arguments;
}

QString StartExternalProgram(const ExternalProgram& program, const QString& file)
{
    if (program.program.isEmpty()) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return {};
        return QObject::tr("The desktop has no program to open PNG pictures with. Choose one with "
                           "Cells > External Program...");
    }
    QProcess process;
    process.setProgram(program.program);
    process.setArguments(ExternalArguments(program, file));
    // Detached, the program outlives this local QProcess, which is kept only to read the error
    // from.
    if (process.startDetached()) return {};
    return QObject::tr("%1 could not be started: %2.").arg(QDir::toNativeSeparators(program.program),
                                                          process.errorString());
}

}  // namespace vkp
