#include "ui/view_settings.h"

#include <QSettings>

namespace vkp {
namespace {

const char* const kPlacementZoom = "FrameEditor/zoom";
const char* const kOnionSkin = "FrameEditor/onionSkin";
const char* const kPreviewZoom = "Preview/zoom";
const char* const kExtractType = "Extract/Type";

// The settings store of the current user, under a name that does not carry
// the version, so that a newer editor finds the choices of an older one.
QSettings Store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vkpedit"),
                     QStringLiteral("vkpedit"));
}

int ZoomIn(const QSettings& store, const char* key, int lowest, int fallback)
{
    bool ok = false;
    const int zoom = store.value(QLatin1String(key)).toInt(&ok);
    return ok && zoom >= lowest && zoom <= kMaxZoom ? zoom : fallback;
}

}  // namespace

ViewSettings LoadViewSettings()
{
    const QSettings store = Store();
    ViewSettings settings;
    settings.placementZoom = ZoomIn(store, kPlacementZoom, kMinZoom, settings.placementZoom);
    settings.previewZoom = ZoomIn(store, kPreviewZoom, kZoomFit, settings.previewZoom);
    settings.onionSkin = store.value(QLatin1String(kOnionSkin), settings.onionSkin).toBool();
    settings.extractAsPng = store.value(QLatin1String(kExtractType)).toString() == QLatin1String("png");
    return settings;
}

void SavePlacementZoom(int zoom) { Store().setValue(QLatin1String(kPlacementZoom), zoom); }

void SavePreviewZoom(int zoom) { Store().setValue(QLatin1String(kPreviewZoom), zoom); }

void SaveOnionSkin(bool on) { Store().setValue(QLatin1String(kOnionSkin), on); }

void SaveExtractAsPng(bool png)
{
    Store().setValue(QLatin1String(kExtractType), png ? QStringLiteral("png") : QStringLiteral("bmp"));
}

}  // namespace vkp
