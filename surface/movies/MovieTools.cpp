/*
 * Keeps the index arithmetic of the replay tools in free functions that hold no state of their
 * own. The viewpoint functions share the list, frame count and index of a SurfaceModel: starting
 * playback resets the index, ticks and steps move it, and TakeViewpointRecord copies the record it
 * points at into the viewpoint. The cursor path functions read a flat table as x, y, z triples,
 * and the movie tool functions move the counters of a MovieToolSteps.
 */
#include "surface/movies/MovieTools.h"

#include <algorithm>

void SetViewpointRecording(SurfaceModel& model, bool record)
{
    model.m_bRecordPath = record ? 1 : 0;
    if (!record)
        return;
    if (!model.m_pPath.empty() && model.m_nPathFrames > 0) {
        model.m_nFrameIndex = model.m_nPathFrames - 1;
        return;
    }
    // A record is six floats, three of translation and then three of rotation. A capacity below 1
    // still gets room for one record.
    model.m_pPath.assign(static_cast<std::size_t>(std::max(model.m_nPathCapacity, 1)) * 6, 0.0f);
    model.m_nFrameIndex = 0;
    model.m_nPathFrames = 0;
}

void StartViewpointPlayback(SurfaceModel& model)
{
    model.m_bRecordPath = 0;
    model.m_bPlayPath = 1;
    model.m_nFrameIndex = 0;
}

bool AdvanceViewpointPlayback(SurfaceModel& model, bool loop)
{
    ++model.m_nFrameIndex;
    if (model.m_nFrameIndex < model.m_nPathFrames)
        return true;
    if (loop && model.m_nPathFrames > 0) {
        model.m_nFrameIndex = 0;
        return true;
    }
    // The index rests on the last frame, so TakeViewpointRecord still finds a record after the
    // stop: 5 frames end at index 4.
    model.m_nFrameIndex = std::max(model.m_nPathFrames - 1, 0);
    model.m_bPlayPath = 0;
    return false;
}

void StepViewpoint(SurfaceModel& model, int delta)
{
    const int n = model.m_nPathFrames;
    if (n <= 0)
        return;
    int i = model.m_nFrameIndex + delta;
    // Leaving either end lands on the opposite end whatever the size of delta: with 5 frames,
    // index 1 and delta -3 give 4, not 3.
    if (i < 0)
        i = n - 1;
    if (i >= n)
        i = 0;
    model.m_nFrameIndex = i;
}

bool TakeViewpointRecord(SurfaceModel& model)
{
    const int i = model.m_nFrameIndex;
    // The frame count and the list's length are separate fields, so both are checked; index 2
    // needs at least 18 floats.
    if (i < 0 || i >= model.m_nPathFrames || model.m_pPath.size() < 6 * static_cast<std::size_t>(i) + 6)
        return false;
    const float* r = &model.m_pPath[6 * static_cast<std::size_t>(i)];
    std::copy(r, r + 3, model.m_afTranslation);
    std::copy(r + 3, r + 6, model.m_afRotation);
    return true;
}

void ClearViewpointMovie(SurfaceModel& model)
{
    if (model.m_bPlayPath)
        return;
    model.m_pPath.clear();
    model.m_nPathFrames = 0;
    model.m_nFrameIndex = 0;
}

int CursorPathCapacity(const std::vector<unsigned>& table)
{
    return static_cast<int>(table.size() / 3);
}

CursorPathFile CursorPathOf(const std::vector<unsigned>& table, int frames, const std::string& source)
{
    CursorPathFile p;
    p.sourceFile = source;
    const int n = std::clamp(frames, 0, CursorPathCapacity(table));
    for (int i = 0; i < 3 * n; ++i)
        p.points.push_back(static_cast<int>(table[static_cast<std::size_t>(i)]));
    return p;
}

bool CursorPathPosition(const std::vector<unsigned>& table, int frames, int i, int xyz[3])
{
    if (i < 0 || i >= frames || i >= CursorPathCapacity(table))
        return false;
    for (int k = 0; k < 3; ++k)
        xyz[k] = static_cast<int>(table[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)]);
    return true;
}

bool StoreCursorPath(const CursorPathFile& path, std::vector<unsigned>& table, int& frames)
{
    // Tested before the first write, so a refused path leaves the table and the frame count as
    // they were.
    if (path.Count() > CursorPathCapacity(table))
        return false;
    for (std::size_t i = 0; i < path.points.size(); ++i)
        table[i] = static_cast<unsigned>(path.points[i]);
    frames = path.Count();
    return true;
}

int StepCursorPathFrame(int frame, int delta, int count)
{
    if (count <= 0)
        return 0;
    int f = frame + delta;
    if (f < 1)
        f = count;
    if (f > count)
        f = 1;
    return f;
}

int MovieToolRange(bool volumeDocument, int dimZ, int volumes, int slices)
{
    if (volumeDocument)
        return std::max(dimZ, 0);
    // Multiplied in 64 bits and capped at 2^30, because 70000 volumes of 70000 slices would
    // overflow an int.
    const long long n = static_cast<long long>(std::max(volumes, 0)) * std::max(slices, 0);
    return static_cast<int>(std::min<long long>(n, 1 << 30));
}

bool MovieToolImageTick(MovieToolSteps& s, bool loop, int& shown)
{
    if (s.position >= s.range) {
        if (!loop)
            return false;
        s.position = s.start;
    }
    shown = s.position;
    // The position is already the next image and may stand past the range until the next tick.
    // Range 10, 4 slices and start 1 show 1, 5, 9; then 13 ends the run or wraps to 1.
    s.position += std::max(s.slices, 1);
    return true;
}

bool MovieToolLagTick(MovieToolSteps& s, int endLag, int interval, bool loop, int& from, int& to)
{
    if (s.lag >= endLag) {
        if (!loop)
            return false;
        s.lag = 0;
    }
    from = s.lag;
    to = s.lag + interval;
    ++s.lag;
    return true;
}

int MovieToolStep(MovieToolSteps& s, int delta)
{
    const int step = std::max(s.slices, 1);
    // An image tick can leave the position at or beyond the range, so it is pulled back inside
    // before the step.
    int p = std::clamp(s.position, 0, std::max(s.range - 1, 0));
    p += delta < 0 ? -step : step;
    // Stepping back from 1 with range 12, step 4 and start 6 gives -3, which becomes 12 - 4 + 6 %
    // 4 = 10.
    if (p >= s.range)
        p = s.start;
    else if (p < 0)  // the last volume at the start's slice (never beyond the range)
        p = std::clamp(s.range - step + s.start % step, 0, std::max(s.range - 1, 0));
    s.position = p;
    return p;
}
