// The program a cell's picture is edited in (Cells > Edit Externally): by
// default the desktop's own program for PNG pictures, or a program and its
// arguments chosen in the Preferences dialog and remembered between runs.
// It is started on the picture file directly, with an argument list, never
// through a shell.
#pragma once

#include <QString>
#include <QStringList>

namespace vkp {

struct ExternalProgram {
    // Empty: the desktop's program for PNG pictures.
    QString program;
    // The arguments as one line, split into words at spaces but never run
    // by a shell ("two words" in double quotes are one); %f stands for the
    // picture file, which is added last when no argument names it.
    QString arguments;

    friend bool operator==(const ExternalProgram&, const ExternalProgram&) = default;
};

// The placeholder of the picture file in the arguments.
inline constexpr char kPictureArgument[] = "%f";

// The program remembered; the desktop's when none is.
ExternalProgram LoadExternalProgram();
void SaveExternalProgram(const ExternalProgram& program);

// The argument list program is given for the picture file.
QStringList ExternalArguments(const ExternalProgram& program, const QString& file);

// Starts program on the picture file and lets it run on its own. Returns
// an empty text when it started, else a sentence saying why it did not.
QString StartExternalProgram(const ExternalProgram& program, const QString& file);

}  // namespace vkp
