#pragma once
// Analysis > "Compute linear &correlation maps..." (32809) and "Compute
// &rank-order correlation maps..." (32899): the correlation of every pixel's
// or voxel's time course with a reference built in the correlation dialog
// (146). The map becomes the first map of the document: an r map (type 2) or,
// with the lag search, a lag map (type 3).

#include "document/ReferenceCourse.h"

#include <string>
#include <vector>

class CGyroluxDoc;

// The values of the correlation dialog (146) in the dialog's order.
struct LinearCorrelationValues {
    int nSegmentSize = 10;          // edit 1240 "Size:"
    int bLagSearch = 0;             // check 1341 "Enable"
    int nLags = 0;                  // edit 1342 "Nr of lags:"
    int nSegmentOffset = 0;         // edit 1423 "Offset:"
    int bUseProtocol = 0;           // check 1082 "Use protocol"
    int bRankOrder = 0;             // the caption
    int bModelFunction = 1;         // "Model func" of the options
    int bShiftFunction = 0;         // "Shift ref func" of the options
    int nIntensityThreshold = 100;  // edited in the options
    int bReopenProtocolWindow = 0;
    int bMsecReferenceMade = 0;
    // One value per volume, or none: a volume without a value is left out.
    gy::ReferenceCourse reference;

    // GO is refused (message) when the reference selects fewer than 3 volumes.
    bool Validate(std::string& message) const;
};

// "ERROR: The reference time course selects fewer than 3 time points ..."
extern const char* const kTooFewReferencePoints;

// The command: the dialog, then on GO RunCorrelationMaps.
void OnComputeCorrelationMaps(CGyroluxDoc& doc, bool rankOrder);

// GO: the lag search, the number of lags (at least 1), the intensity
// threshold and the reference go into the document, then
// ComputeCorrelationMaps. False when no map was made (message shown).
bool RunCorrelationMaps(CGyroluxDoc& doc, const LinearCorrelationValues& values);

// The maps from the document's reference (m_pReferenceTC), m_bRankOrder,
// m_bCrossCorrelation, m_nLags and m_nIntensityThreshold. `threads` workers
// (0: all cores). False with a message when no map was made; the previous
// maps then stay.
bool ComputeCorrelationMaps(CGyroluxDoc& doc, int threads = 0);

// Whether the commands are offered: a functional project, or a volume with
// a VTC.
bool CanComputeFunctionalMaps(const CGyroluxDoc& doc);
