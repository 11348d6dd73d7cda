#pragma once
// The document's script methods of the slice layout and of its links: the
// layout's rows and columns and the zoom, an anatomical slice stack (.amr)
// and a stimulation protocol (.prt) linked to the document. Each tests the
// document kind first and returns without a message when it does not fit;
// the repaint of the main window is the caller's.

#include <string>

class CGyroluxDoc;

// A functional project's layout: rows and columns, each at least 1, applied
// to the 2D view. Other kinds: nothing. A layout of more tiles than the layout
// dialog allows (kMaxLayoutTiles), or whose picture the 2D view cannot hold
// even at zoom 1, is not taken: the layout stays and the result says why,
// with the rows and columns asked for and the range. "" when taken (or not a
// functional project).
std::string DocSetLayoutRowsCols(CGyroluxDoc& doc, int rows, int columns);

// The zoom of every kind, clamped to 1 .. 10, applied to the 2D view.
void DocSetZoomLevel(CGyroluxDoc& doc, int zoom);

// Reads the .amr (a name as it stands, relative to the current folder) as the
// document's slice stack and shows it from its first image; the document keeps
// the name without the current folder. An empty name only repaints. False
// after a message when the file cannot be opened ("ERROR: Can not find
// referenced .AMR file") or read; the previous stack then stays.
bool DocLinkAMRFile(CGyroluxDoc& doc, const std::string& file);

// Reads the .prt into the protocol of a functional project or of a volume
// with a VTC, the document keeping the name without the current folder. A
// volume without a VTC: "ERROR: No VTC file linked for protocol assignment!"
// and false. An empty name does nothing. False after the reader's message
// when the file cannot be read.
bool DocLinkStimulationProtocol(CGyroluxDoc& doc, const std::string& file);
