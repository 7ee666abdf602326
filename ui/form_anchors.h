// Forms laid out at fixed places that grow: each anchored widget keeps its
// distance to the form's edges it is anchored to, so a widget anchored left
// and right grows with the form's width, one anchored right alone moves
// with its right edge, and one anchored left alone stays. The form's
// designed size is its smallest; at that size every widget stands where it
// was designed. Widgets on pages of a tabbed notebook that grows with the
// form move alike: every container on the way grows by the same amount.
#pragma once

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

enum class Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

class FormAnchors : public QObject {
public:
    // The form's size now is its designed size, and its smallest.
    explicit FormAnchors(QWidget* form);

    // Anchors a widget (its designed place is where it stands now). Left and
    // Top are where every widget starts; Right and Bottom are what moves.
    void Add(QWidget* widget, Anchors anchors);
    void Add(std::initializer_list<QWidget*> widgets, Anchors anchors);

    QSize DesignedSize() const { return designed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    struct Entry {
        QPointer<QWidget> widget;
        QRect designed;
        Anchors anchors;
    };
    QWidget* form_;
    QSize designed_;
    std::vector<Entry> entries_;
};
