#include "ui/form_anchors.h"

#include <QEvent>
#include <QWidget>

#include "ui/view_settings.h"

FormAnchors::FormAnchors(QWidget* form) : QObject(form), form_(form), designed_(form->size())
{
    form_->setMinimumSize(designed_);
    form_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form_->installEventFilter(this);
}

void FormAnchors::Add(QWidget* widget, Anchors anchors)
{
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
        if (!entry.widget) continue;
        QRect place = entry.designed;
        const auto along = [&](Anchor near, Anchor far, int growth, auto move, auto stretch) {
            if (!entry.anchors.testFlag(far)) return;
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

namespace vkp {
namespace {

class GeometryKeeper : public QObject {
public:
    GeometryKeeper(QWidget* window, const char* key) : QObject(window), window_(window), key_(key)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Hide && !window_->isMinimized())
            SaveWindowGeometry(key_, window_->saveGeometry());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    const char* key_;
};

}  // namespace

void RememberWindowGeometry(QWidget* window, const char* key)
{
    const QByteArray kept = LoadWindowGeometry(key);
    if (!kept.isEmpty()) window->restoreGeometry(kept);
    new GeometryKeeper(window, key);
}

}  // namespace vkp
