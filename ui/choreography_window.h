// The choreography viewer: one record's payload as a grid of numbers.
#pragma once

#include <QWidget>
#include <memory>

#include "document/document_state.h"

namespace Ui {
class Form2;
}

class TForm2 : public QWidget {
    Q_OBJECT
public:
    // The window is transient for `parent`, or for the main window when none
    // is given.
    TForm2(vkp::DocumentState& doc, QWidget* mainWindow, QWidget* parent = nullptr);
    ~TForm2() override;

    // Fills the grid for choreography record r and shows it; the main window
    // is disabled until OK.
    void ShowChoreography(int r);

protected:
    // A close by the window manager, like Escape, acts as OK.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Button1Click();

private:
    std::unique_ptr<Ui::Form2> ui_;
    vkp::DocumentState& doc_;
    QWidget* mainWindow_;
};
