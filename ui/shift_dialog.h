// The Shift Selected dialog: how far to move the selected frames, DX to
// the right and DY down (negative values move left and up).
#pragma once

#include <QDialog>
#include <cstdint>

class QSpinBox;

class ShiftDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShiftDialog(QWidget* parent = nullptr);

    std::int32_t Dx() const;
    std::int32_t Dy() const;

private:
    QSpinBox* dx_;
    QSpinBox* dy_;
};
