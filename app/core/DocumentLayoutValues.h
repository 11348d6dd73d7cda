#pragma once
// The values of the "Change document layout" dialog (131, app/DocumentLayoutDlg.h):
// the slice layout of a document, which the document's "Layout..." command
// takes from the dialog (or a script or test fills directly).

#include <string>

struct DocumentLayoutValues {
    int nColumns = 1;          // "NrOfColumns:" (edit 1000)
    int nRows = 1;             // "NrOfRows:" (edit 1010)
    int nZoom = 1;             // "Zoom:" (edit 1012)
    int nStep = 1;             // "Step:" (edit 1123)
    bool bShowBorder = false;  // "Show &Border" (check 1107)
    bool bShowColBar = false;  // "Show ColBar" (check 1103)

    // "" when the layout can be shown, else the message naming the field:
    // columns, rows and step at least 1, zoom 1 to 10, columns x rows at most 4096.
    std::string Validate() const;
};

inline constexpr int kMaxLayoutZoom = 10;
inline constexpr int kMaxLayoutTiles = 4096;
