/*
 * Helpers for zoom boxes, shortcuts and wheel turns. They hold no zoom themselves: the caller
 * keeps it, along with the wheel's remainder, and applies the steps.
 */
#include "ui/zoom_control.h"

#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QWheelEvent>
#include <QWidget>

#include "ui/view_settings.h"

namespace vkp {

void FillZoomBox(QComboBox* box, bool withFit)
{
    box->clear();
    if (withFit) box->addItem(QObject::tr("Fit"), kZoomFit);
    for (const int zoom : kZoomLevels) box->addItem(QStringLiteral("%1x").arg(zoom), zoom);
}

int ZoomBoxValue(const QComboBox* box) { return box->currentData().toInt(); }

void ShowZoomInBox(QComboBox* box, int zoom)
{
    const QSignalBlocker quiet(box);
    // A zoom without an entry gives index -1, which leaves the box with nothing selected.
    box->setCurrentIndex(box->findData(zoom));
}

int WheelZoomSteps(const QWheelEvent* event, int& pending)
{
    // One notch of a common wheel is 120 units; finer wheels add up to it.
    constexpr int kNotch = 120;
    // With 90 pending, a turn of 60 makes 150: one step, and 30 stays. Division rounds toward
    // zero, so -150 gives -1 and leaves -30.
    pending += event->angleDelta().y();
    const int steps = pending / kNotch;
    pending -= steps * kNotch;
    return steps;
}

void AddZoomShortcuts(QWidget* owner, Qt::ShortcutContext context, QObject* receiver, const ZoomCommands& commands)
{
    const auto add = [&](const QString& name, const QList<QKeySequence>& keys, const std::function<void()>& call) {
        auto* action = new QAction(name, owner);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(context);
        QObject::connect(action, &QAction::triggered, receiver, call);
        // Being the action's parent is not enough: its shortcuts work only once it is added to a
        // widget.
        owner->addAction(action);
    };
    // Ctrl+= is Ctrl++ without Shift on keyboards that put + above =.
    add(QStringLiteral("ZoomIn"), {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        commands.zoomIn);
    add(QStringLiteral("ZoomOut"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, commands.zoomOut);
    add(QStringLiteral("ZoomReset"), {QKeySequence(Qt::CTRL | Qt::Key_0)}, commands.zoomReset);
}

}  // namespace vkp
