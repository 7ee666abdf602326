// The few view choices the editor remembers between runs: the zoom of the
// frame editor's placement panel and of the main window's preview, and
// whether the frame editor shows the neighbouring frames (onion skin), and
// the type of the pictures the Extract commands write.
// Nothing else is kept.
#pragma once

namespace vkp {

// Zoom levels: 1 to 8 times; the main preview also has "fit" (0).
inline constexpr int kZoomFit = 0;
inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 8;

struct ViewSettings {
    int placementZoom = 1;
    int previewZoom = 1;
    bool onionSkin = false;
    bool extractAsPng = false;
};

// What was stored, each value held to its range; the defaults for anything
// missing or out of range.
ViewSettings LoadViewSettings();

void SavePlacementZoom(int zoom);
void SavePreviewZoom(int zoom);
void SaveOnionSkin(bool on);
void SaveExtractAsPng(bool png);

}  // namespace vkp
