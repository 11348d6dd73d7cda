#pragma once
// The 2D view's registration: its document commands (Analysis > Overlay maps...),
// menu entries and the hooks it fills for the document and the platform layer.

class CGyroluxDoc;

void RegisterView2D();

// Analysis > Overlay maps... (command 32793): dialog 135 filled from the
// document; on OK its values are applied (CGyroluxDoc::ApplyOverlayMapsValues).
void OnOverlayMaps(CGyroluxDoc& doc);
