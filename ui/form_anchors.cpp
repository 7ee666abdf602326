/*
 * Moves and stretches a form's widgets as it is resized. Add records each widget's place and
 * anchors, and an event filter on the form calls Place after a resize. Place works from the
 * recorded places, not the current ones, so repeated resizing adds up no drift.
 */
#include "ui/form_anchors.h"

#include <QEvent>
#include <QWidget>

FormAnchors::FormAnchors(QWidget* form) : QObject(form), form_(form), designed_(form->size())
{
    form_->setMinimumSize(designed_);
    form_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form_->installEventFilter(this);
}

void FormAnchors::Add(QWidget* widget, Anchors anchors)
{
    // Place adds the form's present growth to this geometry at once, so widgets are to be added at
    // the designed size.
    entries_.push_back({widget, widget->geometry(), anchors});
    Place();
}

void FormAnchors::Add(std::initializer_list<QWidget*> widgets, Anchors anchors)
{
    for (QWidget* widget : widgets) Add(widget, anchors);
}

bool FormAnchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_ && event->type() == QEvent::Resize) Place();
    return QObject::eventFilter(watched, event);
}

void FormAnchors::Place()
{
    const QSize grown = (form_->size() - designed_).expandedTo(QSize(0, 0));
    for (const Entry& entry : entries_) {
        // The QPointer is null once its widget was destroyed.
        if (!entry.widget) continue;
        QRect place = entry.designed;
        const auto along = [&](Anchor near, Anchor far, int growth, auto move, auto stretch) {
            if (!entry.anchors.testFlag(far)) return;
            // With a growth of 50, a widget 100 wide anchored left and right becomes 150 wide;
            // anchored right alone it moves by 50.
            if (entry.anchors.testFlag(near)) stretch(growth);
            else move(growth);
        };
        along(
            Anchor::Left, Anchor::Right, grown.width(), [&](int d) { place.translate(d, 0); },
            [&](int d) { place.setWidth(place.width() + d); });
        along(
            Anchor::Top, Anchor::Bottom, grown.height(), [&](int d) { place.translate(0, d); },
            [&](int d) { place.setHeight(place.height() + d); });
        if (entry.widget->geometry() != place) entry.widget->setGeometry(place);
    }
}
