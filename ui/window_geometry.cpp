/*
 * Restores a window's geometry once, then leaves an event filter on the window that saves it at
 * each hide.
 */
#include "ui/window_geometry.h"

#include <QEvent>
#include <QWidget>

#include "ui/view_settings.h"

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
    // Only the pointer is kept, so the text must live as long as the window; a string literal
    // does.
    const char* key_;
};

}  // namespace

void RememberWindowGeometry(QWidget* window, const char* key)
{
    const QByteArray kept = LoadWindowGeometry(key);
    if (!kept.isEmpty()) window->restoreGeometry(kept);
    // The window owns the keeper as its child and deletes it.
    new GeometryKeeper(window, key);
}

}  // namespace vkp
