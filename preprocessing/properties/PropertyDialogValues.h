#pragma once
// The values of the data-set property dialogs and their checks: the FMR
// file specifications (dialog 155), the VTC information (dialog 281) and the
// time-as-inner-loop prompt (dialog 349). The dialogs only bind their
// controls to these records; the routines of the commands take them.

#include <string>

namespace gy {

// Dialog 155 "Edit FMR File Specifications".
struct EditFMRValues {
    std::string m_strAMRFile;      // 1330: the in-plane reference stack ("" none)
    int m_nSegmentSize = 10;       // 1332
    int m_nSegmentOffset = 0;      // 1862
    std::string m_strNewPrefix;    // 1942
    int m_nVolumes = 0;            // 2483 (shown only)
    int m_nSlices = 0;             // 2484 (shown only)
    int m_nSkippedVolumes = 0;     // 2602 (shown only)
    int m_nTR = 0;                 // 2485, ms
    int m_nInterSliceTime = 0;     // 2438, ms
    int m_bTimeVerified = 0;       // 2000
    float m_fInplaneX = 0.0f;      // 2598, mm
    float m_fInplaneY = 0.0f;      // 2599, mm
    float m_fSliceThickness = 0.0f;  // 2600, mm
    float m_fSliceGap = 0.0f;      // 2435, mm
    int m_bVoxelVerified = 0;      // 1050
    std::string m_strAngle = "180";  // 1984: "90", "180" or "270"
    int m_bCyclic = 1;             // 2410
    int m_nShiftPixels = 0;        // 2657
};

// A refused field: its control id and the message ("" and 0 when none).
struct FieldProblem {
    int control = 0;
    std::string message;
    bool Ok() const { return control == 0; }
};

// TR and inter-slice time must be positive.
FieldProblem CheckEditFMRTime(const EditFMRValues& v);
// The in-plane resolutions and the slice thickness must be positive, the gap
// not negative.
FieldProblem CheckEditFMRVoxel(const EditFMRValues& v);
// Both, and segment size of at least 1 and offset of at least 0.
FieldProblem CheckEditFMRValues(const EditFMRValues& v);
// The rotation angle of the "Angle:" box as a number (0 when it is none of
// 90, 180, 270).
int EditFMRAngle(const EditFMRValues& v);

// "Options...": the fields of view proposed to dialog 369: with the voxel
// size verified trunc(dimension x in-plane resolution + 0.5), else 200 each.
void EditFMRFieldsOfView(const EditFMRValues& v, int dimX, int dimY, int& fovX, int& fovY);

// Dialog 281 "Edit .VTC Infos".
struct EditVTCInfosValues {
    std::string m_strProtocol = "<none>";  // 2147
    std::string m_strSource;               // 2151 (shown only)
    float m_fTR = 0.0f;                    // 2154, ms
    float m_fHRFDelta = 2.5f;              // 2153, s
    float m_fHRFTau = 1.25f;               // 2152, s
    int m_nHRFShift = 1;                   // 2155, volumes
    int m_nSegmentSize = 10;               // 2156
    int m_nSegmentOffset = 0;              // 2157
    std::string m_strTalairach;            // 2498 (shown only)
    // The box rows (shown only): X = the box's third axis, Y its first, Z its
    // second; start and end - 1 each.
    int m_nBoxXFrom = 0, m_nBoxXTo = 0;    // 2499, 2500
    int m_nBoxYFrom = 0, m_nBoxYTo = 0;    // 2501, 2439
    int m_nBoxZFrom = 0, m_nBoxZTo = 0;    // 1027, 2497
    std::string m_strSaveAs;               // the "Save As..." name ("" none)
};

// "TAL space:  YES" or "TAL space:  NO".
std::string TalairachBoxText(bool talairach);
// The box rows from the box's bounds (ends exclusive).
void SetEditVTCBox(EditVTCInfosValues& v, int xStart, int xEnd, int yStart, int yEnd, int zStart, int zEnd);
// TR and the HRF delta and tau positive; shift, segment size and offset
// within 0 .. 65535 (the size at least 1), as the VTC header stores them.
FieldProblem CheckEditVTCInfosValues(const EditVTCInfosValues& v);

// Dialog 349 " Time as Inner Loop": the data points of each pixel.
struct TimeAsInnerLoopValues {
    int m_nVolumes = 1;  // 2370
};
// At least 1.
FieldProblem CheckTimeAsInnerLoopValues(const TimeAsInnerLoopValues& v);

}  // namespace gy
