#pragma once
// Bridge removal on a volume document: the background task's body, starting
// the task behind the progress dialog, and the route of the Segmentation
// Options dialog (run the task, clean the output, open it). A failed removal
// or a failed reload of its output stops the route with a message: the
// document's own volume is never saved as the cleaned result.

#include <string>

#include "volume/cortex/BridgeRemovalValues.h"

class CGyroluxDoc;

// The body of the task "OsselBridgeRemoval": removes bridges from
// g_strBridgeSegmentedFile using g_strBridgeSourceFile (each by its full path)
// and writes the result beside the segmented file, the name cut at its last
// "." followed by "_BL2.vmr". Advances g_ComputingPercent. On failure shows
// "INTERNAL ERROR: Bridge removal encountered an error." with the reason.
// Sets and returns g_bBridgeRemovalSucceeded.
bool RunBridgeRemoval(CGyroluxDoc& doc);

// Runs the task on the document behind a progress dialog with the caption;
// returns whether the removal succeeded.
bool StartBridgeRemovalTask(CGyroluxDoc& doc, const std::string& caption);

// The route after "&GO": sets the task values (source, segmented, white,
// grey, threshold), runs the task (" Removing Bridges.."), loads the output
// O into a copy of the volume, clears the flagged voxels (236), prepares the
// segmentation boundary (100, 240), saves O, puts the document's volume back
// and opens O as a document. False (after a message) when any step fails.
bool RunBridgeRemovalRoute(CGyroluxDoc& doc, const std::string& source, const std::string& segmented, int white,
                           int grey, int threshold);

// "&Estimate": the grey and white intensities under the presegmented voxels
// and three guarded layers around them, from the histogram peaks of the
// source file. The document's volume is put back. Writes the found values
// into the fields; false after a message when a step fails.
bool EstimateBridgeIntensities(CGyroluxDoc& doc, gy::BridgeRemovalDlgValues& values);

// The histogram peaks under the presegmented voxels (the volume presegmented
// merged into the source, three guarded layers around them); the document's
// volume is put back. False after a message when a step fails; a missing peak
// leaves its found flag false.
bool FindBridgeIntensityPeaks(CGyroluxDoc& doc, const std::string& source, const std::string& presegmented,
                              bool showHistogram, int& grey, bool& foundGrey, int& white, bool& foundWhite);

// The scripts' estimate over the document's own file: a missing peak says
// "Could not find peak in histogram!" and gives grey 100 (the white peak is
// then not sought) or white 130. False after a message when a step fails.
bool EstimateGreyWhitePeaks(CGyroluxDoc& doc, const std::string& source, int& grey, int& white);

// Bridge removal of a volume document from a script: with grey -1 the values
// are estimated (threshold halfway); the task, then the output (the document's
// file name + "_BL2.vmr") read back with its flagged voxels cleared, its
// boundary prepared, saved, and the document renamed to it. A failed step
// stops the rest and answers false; other kinds do nothing.
bool RemoveBridgesFromScript(CGyroluxDoc& doc, const std::string& source, int grey, int white, int threshold);

