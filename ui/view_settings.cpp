/*
 * Keeps view choices and window geometries in the user's QSettings store. Each load or save opens
 * its own short-lived store object, so no state is shared between calls. The save functions write
 * what they are given; LoadViewSettings does the checking, starting from the defaults in
 * ViewSettings and replacing a number only when the stored one passes. ZoomLevel and StepZoom are
 * the arithmetic over kZoomLevels that this check and the zoom controls rely on.
 */
#include "ui/view_settings.h"

#include <QSettings>
#include <algorithm>
#include <iterator>

namespace vkp {
namespace {

const char* const kPlacementZoom = "FrameEditor/zoom";
const char* const kOnionSkin = "FrameEditor/onionSkin";
const char* const kPreviewZoom = "Preview/zoom";
const char* const kExtractType = "Extract/Type";
const char* const kOnionStrength = "FrameEditor/onionStrength";
const char* const kPlayerZoom = "Player/zoom";
const char* const kPlayerRate = "Player/rate";
const char* const kGalleryZoom = "Gallery/zoom";

// The settings store of the current user, under a name that does not carry
// the version, so that a newer editor finds the choices of an older one.
QSettings Store()
{
    // QSettings can be neither copied nor moved, so it must be returned as an unnamed temporary,
    // which is built directly in the caller's place.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vkpedit"),
                     QStringLiteral("vkpedit"));
}

// Here lowest only decides whether kZoomFit is accepted. A missing or non-numeric value leaves ok
// false and gives the fallback, as does a number between levels: for 9, ZoomLevel gives 8, which
// differs.
int ZoomIn(const QSettings& store, const char* key, int lowest, int fallback)
{
    bool ok = false;
    const int zoom = store.value(QLatin1String(key)).toInt(&ok);
    if (!ok) return fallback;
    if (zoom == kZoomFit && lowest == kZoomFit) return zoom;
    return zoom >= kMinZoom && zoom <= kMaxZoom && ZoomLevel(zoom) == zoom ? zoom : fallback;
}

int NumberIn(const QSettings& store, const char* key, int lowest, int highest, int fallback)
{
    bool ok = false;
    const int n = store.value(QLatin1String(key)).toInt(&ok);
    return ok && n >= lowest && n <= highest ? n : fallback;
}

}  // namespace

int ZoomLevel(int zoom)
{
    // The first level above zoom is sought and the one before it taken: for 12 that is 16, so the
    // result is 8. For 0 nothing comes before, hence the separate case.
    const auto above = std::upper_bound(std::begin(kZoomLevels), std::end(kZoomLevels), zoom);
    return above == std::begin(kZoomLevels) ? kZoomLevels[0] : *std::prev(above);
}

int StepZoom(int zoom, int steps)
{
    // ZoomLevel returns a member of the table, so the search finds it. StepZoom(8, 1) goes from
    // index 7 to 8, giving 16; a further step is clamped there.
    const auto at = std::find(std::begin(kZoomLevels), std::end(kZoomLevels), ZoomLevel(zoom));
    const auto index = std::clamp<std::ptrdiff_t>(at - std::begin(kZoomLevels) + steps, 0,
                                                  std::ssize(kZoomLevels) - 1);
    return kZoomLevels[index];
}

ViewSettings LoadViewSettings()
{
    const QSettings store = Store();
    ViewSettings settings;
    settings.placementZoom = ZoomIn(store, kPlacementZoom, kMinZoom, settings.placementZoom);
    settings.previewZoom = ZoomIn(store, kPreviewZoom, kZoomFit, settings.previewZoom);
    settings.onionSkin = store.value(QLatin1String(kOnionSkin), settings.onionSkin).toBool();
    settings.onionStrength =
        NumberIn(store, kOnionStrength, kMinOnionStrength, kMaxOnionStrength, settings.onionStrength);
    settings.playerZoom = ZoomIn(store, kPlayerZoom, kMinZoom, settings.playerZoom);
    settings.playerRate = NumberIn(store, kPlayerRate, 1, 60, settings.playerRate);
    settings.extractAsPng = store.value(QLatin1String(kExtractType)).toString() == QLatin1String("png");
    // The range lets 3 through, so the next line turns it away and the default stays.
    const int galleryZoom = NumberIn(store, kGalleryZoom, 1, 4, settings.galleryZoom);
    if (galleryZoom == 1 || galleryZoom == 2 || galleryZoom == 4) settings.galleryZoom = galleryZoom;
    return settings;
}

void SavePlacementZoom(int zoom) { Store().setValue(QLatin1String(kPlacementZoom), zoom); }

void SavePreviewZoom(int zoom) { Store().setValue(QLatin1String(kPreviewZoom), zoom); }

void SaveOnionSkin(bool on) { Store().setValue(QLatin1String(kOnionSkin), on); }

void SaveExtractAsPng(bool png)
{
    Store().setValue(QLatin1String(kExtractType), png ? QStringLiteral("png") : QStringLiteral("bmp"));
}

void SaveOnionStrength(int percent) { Store().setValue(QLatin1String(kOnionStrength), percent); }

void SavePlayerZoom(int zoom) { Store().setValue(QLatin1String(kPlayerZoom), zoom); }

void SavePlayerRate(int framesPerSecond) { Store().setValue(QLatin1String(kPlayerRate), framesPerSecond); }

void SaveGalleryZoom(int zoom) { Store().setValue(QLatin1String(kGalleryZoom), zoom); }

QByteArray LoadWindowGeometry(const char* window)
{
    return Store().value(QLatin1String(window) + QStringLiteral("/geometry")).toByteArray();
}

void SaveWindowGeometry(const char* window, const QByteArray& geometry)
{
    Store().setValue(QLatin1String(window) + QStringLiteral("/geometry"), geometry);
}

}  // namespace vkp
