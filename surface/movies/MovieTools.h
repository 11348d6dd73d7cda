#pragma once
// The steering of the two replay tools, Qt-free: the viewpoint movie of the
// surface window (its viewpoint list, recorded while the window draws and
// played back frame by frame) and the cursor path of a volume document
// (positions recorded by the 2D view, shown one by one, kept in .3dp files).

#include "surface/movies/MovieFiles.h"
#include "surface/window/SurfaceModel.h"

#include <string>
#include <vector>

// ---- viewpoint movie ------------------------------------------------------------------

// OK of the dialog: recording on or off. On with a list present continues at
// its last record (the next viewpoint overwrites it); on without one starts a
// list of m_nPathCapacity records.
void SetViewpointRecording(SurfaceModel& model, bool record);
// "Play": recording off, playing on, index 0.
void StartViewpointPlayback(SurfaceModel& model);
// A timer tick: the index advances; at the frame count it returns to 0 with
// loop, else the movie stops (playing off) and false is returned.
bool AdvanceViewpointPlayback(SurfaceModel& model, bool loop);
// "<" (-1) and ">" (+1): the index moves with wrap-around. Nothing without frames.
void StepViewpoint(SurfaceModel& model, int delta);
// The translation and angles of the record at the current index into the
// window's viewpoint (what the draw cycle does while playing); false without one.
bool TakeViewpointRecord(SurfaceModel& model);
// "Clear movie" (not while playing): list, count and index gone.
void ClearViewpointMovie(SurfaceModel& model);

// ---- cursor path ---------------------------------------------------------------------------

// The positions the document's path table can hold (three values each).
int CursorPathCapacity(const std::vector<unsigned>& table);
// The path of the table's first `frames` positions, recorded on `source`.
CursorPathFile CursorPathOf(const std::vector<unsigned>& table, int frames, const std::string& source);
// Position i (0-based) of the table; false outside the recorded frames.
bool CursorPathPosition(const std::vector<unsigned>& table, int frames, int i, int xyz[3]);
// A loaded path into the table (which keeps its size); false when it does not fit.
bool StoreCursorPath(const CursorPathFile& path, std::vector<unsigned>& table, int& frames);
// The next position of "<" (-1) or ">" (+1) from frame (1-based), wrapping within 1..count.
int StepCursorPathFrame(int frame, int delta, int count);

// ---- 2D movie tool ---------------------------------------------------------------------

// The images the tool steps through: the slices of a volume, else every
// volume's slices.
int MovieToolRange(bool volumeDocument, int dimZ, int volumes, int slices);

struct MovieToolSteps {
    int range = 0;     // positions 0 .. range - 1
    int start = 0;     // the document's image index when the tool opened
    int slices = 1;    // the step: the next volume at the same slice
    int position = 0;  // the current position
    int lag = 0;       // the lag counter of the lag movie
};

// A timer tick of the image movie: false (the timer stops) when the position
// reached the range without loop; else the position to show (returned in
// shown), and the position advances.
bool MovieToolImageTick(MovieToolSteps& s, bool loop, int& shown);
// A timer tick of the lag movie: false when the counter reached endLag
// without loop; else the lag window counter .. counter + interval, and the
// counter advances.
bool MovieToolLagTick(MovieToolSteps& s, int endLag, int interval, bool loop, int& from, int& to);
// "<" (-1) and ">" (+1): the position moves by the step within the range.
int MovieToolStep(MovieToolSteps& s, int delta);
