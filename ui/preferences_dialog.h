// The Preferences dialog: the program Cells > Edit Externally starts on a
// cell's picture, and its arguments. An empty program leaves it to the
// desktop's own program for PNG pictures.
#pragma once

#include <QDialog>

#include "ui/external_program.h"

class QLineEdit;

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(const vkp::ExternalProgram& current, QWidget* parent = nullptr);

    // What the boxes hold, trimmed.
    vkp::ExternalProgram Program() const;

private:
    void Browse();

    QLineEdit* program_;
    QLineEdit* arguments_;
};
