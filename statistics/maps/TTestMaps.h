#pragma once
// Analysis > "Compute &t-test maps..." (32792) and "Compute
// &Kolmogorov-Smirnov maps..." (32898): per pixel or voxel, Welch's t or the
// two-sample Kolmogorov-Smirnov D of the volumes of G1 ("Stimulation") against
// those of G2 ("Control"), whose interval lists the document keeps
// (m_aTTestIntervals: test 1 G1, G2, test 2 G1, G2) and the t-test dialog
// (134) edits; "&Load t-test..." (32810) and "&Save t-test..." (32811) of its
// menu read and write them as .ttf files.

#include <string>
#include <vector>

class CGyroluxDoc;

// The values of the t-test dialog (134) in the dialog's order.
struct TTestDialogValues {
    int nFrom = 1;                  // edit 1146
    int nTo = 8;                    // edit 1147
    int nSegmentSize = 10;          // edit 1153 "Segment size:" (2 .. 100000)
    int nShiftSize = 1;             // edit 1157 "Shift size:"
    int nTestSelector = 0;          // radios 1168 / 1169 (hidden)
    float fConfidenceThreshold = 0.0f;  // edit 1170 (hidden)
    int bClickAndFill = 1;          // check 1249 "Click and fill"
    int nIntensityThreshold = 100;  // edit 1319 (hidden)
    int bUseProtocol = 0;           // check 1083 "Use protocol"
    int nInitialOffset = 0;         // edit 1839 "Initial offset:"
    int bKolmogorovSmirnov = 0;     // the caption
    int bReopenProtocolWindow = 0;

    // A segment size outside 2 .. 100000 is refused with a message.
    bool Validate(std::string& message) const;
};

// The command: the dialog, then on GO RunTTestMaps.
void OnComputeTTestMaps(CGyroluxDoc& doc, bool kolmogorovSmirnov);

// GO (the lists are in the document): the intensity threshold, then
// ComputeTTestMaps.
bool RunTTestMaps(CGyroluxDoc& doc, const TTestDialogValues& values);

// The map from the document's interval lists, m_bKSTest, the thresholds and
// m_nIntensityThreshold; `threads` workers (0: all cores). False with a
// message when no map was made; the previous maps then stay.
bool ComputeTTestMaps(CGyroluxDoc& doc, int threads = 0);

// The file prompts, then the routines below. Without the t-test dialog open
// the save writes nothing.
void OnLoadTTest(CGyroluxDoc& doc);
void OnSaveTTest(CGyroluxDoc& doc);
// Reads the lists and thresholds into the document, the sizes into the open
// dialog (which then shows the document's test-1 lists). A refused file
// changes nothing (message shown).
bool LoadTTestFile(CGyroluxDoc& doc, const std::string& path);
// Writes the open dialog's lists (stored into the document first), the
// thresholds and the dialog's sizes.
bool SaveTTestFile(CGyroluxDoc& doc, const std::string& path);
