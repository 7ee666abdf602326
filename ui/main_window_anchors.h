// How the main window's form grows: the notebook takes the room, each
// page's list grows with it, the preview beside the cells list moves with
// the right edge, and the About page's lines stay centred.
#pragma once

class QMainWindow;

// Anchors the form's widgets; the window's size now is its designed size.
void AnchorMainWindow(QMainWindow* window);
