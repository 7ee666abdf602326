// The few view choices the editor remembers between runs: the zoom of the
// frame editor's placement panel and of the main window's preview, whether
// the frame editor shows the neighbouring frames (onion skin) and how
// strongly, the player's zoom and speed, the gallery's zoom, the type of the pictures the
// Extract commands write, and the size and place of the windows that grow.
// Nothing else is kept.
#pragma once

#include <QByteArray>

namespace vkp {

// Zoom levels: 1 to 8 times and 16 times for tiny sprites; the main preview
// also has "fit" (0).
inline constexpr int kZoomFit = 0;
inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 16;
inline constexpr int kZoomLevels[] = {1, 2, 3, 4, 5, 6, 7, 8, 16};

// The level `steps` levels above (below, when negative) the highest level
// not above zoom, held to the levels there are.
int StepZoom(int zoom, int steps);
// The highest level not above zoom (the lowest level for less).
int ZoomLevel(int zoom);

// The onion skin's strength, in percent of full strength.
inline constexpr int kMinOnionStrength = 10;
inline constexpr int kMaxOnionStrength = 90;

struct ViewSettings {
    int placementZoom = 1;
    int previewZoom = 1;
    bool onionSkin = false;
    int onionStrength = 35;
    int playerZoom = 1;
    int playerRate = 10;  // frames per second
    bool extractAsPng = false;
    int galleryZoom = 1;  // 1, 2 or 4
};

// What was stored, each value held to its range; the defaults for anything
// missing or out of range.
ViewSettings LoadViewSettings();

void SavePlacementZoom(int zoom);
void SavePreviewZoom(int zoom);
void SaveOnionSkin(bool on);
void SaveExtractAsPng(bool png);
void SaveOnionStrength(int percent);
void SavePlayerZoom(int zoom);
void SavePlayerRate(int framesPerSecond);
void SaveGalleryZoom(int zoom);

// A window's size, place and state as QWidget::saveGeometry gives them
// (empty when none was kept).
QByteArray LoadWindowGeometry(const char* window);
void SaveWindowGeometry(const char* window, const QByteArray& geometry);

}  // namespace vkp
