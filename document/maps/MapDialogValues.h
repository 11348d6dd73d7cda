#pragma once
// The values of the small dialogs of the map and VTC files, with their rules.
// The Qt dialogs only bind their widgets to these records; the document's
// routines take them, so scripts and tests call the routines without a window.

#include <string>

// Dialog 278 "Loading Statistical Map" (document/maps/LoadingStatisticalMapDlg.h):
// what an importer learned about a map file, and the three import options.
struct LoadingStatisticalMapValues {
    std::string strCaption;  // caption of the group box 2124
    int nColumns = 0;        // read-only edit 2122 "Cols:"
    int nBytesPerPixel = 0;  // read-only edit 2118 "Bytes per pixel:"
    int nRows = 0;           // read-only edit 2121 "Rows:"
    int nSlices = 0;         // read-only edit 2120 "Nr of slices:"
    int bReverseOrder = 0;   // check 2119 "Reverse order of slice maps"
    int bRotate = 0;         // check 1100 "Rotate slice maps by180 deg"
    int bByteSwapping = 1;   // check 2123 "Byte swapping"
};

// Dialog 153 "Export map values" (document/maps/ExportMapValuesDlg.h).
struct ExportMapValuesValues {
    int bAllSlices = 1;  // check 1274 "all slices"
    int nSliceNr = 1;    // edit 1000 "slice nr:" (from 1)

    // The slices exported, from 1: 1 .. slices with "all slices", else the
    // one slice, which must be one of the project's (false with the message).
    bool SliceRange(int slices, int& first, int& last, std::string& message) const;
};

// Dialog 219 "3D Volume Time Course Files" (document/formats/VTCFilesDlg.h). The two
// check boxes exclude each other: setting one clears the other.
struct VTCFilesValues {
    std::string strShortName;  // edit 1690 "3D time course file:" (without the current directory)
    std::string strPath;       // the full path
    int bLoadIntoMemory = 0;   // check 1688 "Load .VTC into working memory"
    int bReference = 0;        // check 1074 "Reference .VTC file"

    void SetLoadIntoMemory(bool on);
    void SetReference(bool on);
    // "Browse...": a chosen file is referenced.
    void Browse(const std::string& path, const std::string& shortName);
    // "Detach .VTC": neither box set (the dialog then closes with OK).
    void Detach();
    bool Detaching() const { return !bLoadIntoMemory && !bReference; }
    // Why an OK of the dialog links no file (empty when it links one, or
    // when "Detach .VTC" asked for exactly that).
    std::string NothingLinkedReason() const;

    bool bDetachChosen = false;  // the dialog ended by "Detach .VTC"
};
