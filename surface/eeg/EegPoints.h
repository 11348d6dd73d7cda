#pragma once
// The point table of the surface window filled from EEG/MEG files, Qt-free:
// surface points (.sfh), dipole models (.bsa, .fsa), the focus on the marked
// dipole, the voxel balls the 2D view draws, the point glyph and the display
// options. The window's commands wrap these with file prompts and repaints.

#include <array>
#include <string>
#include <vector>

#include "view2d/render/TalairachGrid.h"

class SurfaceModel;

namespace gy {

// Reads the .sfh into the point table (applyFrame 1: the "#" tail becomes the
// fitted frame and maps the points; 0: the positions stay in the head frame).
// False with a message when the file is refused; the table is then unchanged.
bool LoadSurfacePoints(SurfaceModel& model, const std::string& path, int applyFrame, std::string& message);

// "Delete dipoles/points": the table is emptied and the fitted frame dropped.
void DeleteDipolesAndPoints(SurfaceModel& model);

// Reads a dipole file into the table and maps it with the fitted frame when
// one is valid. False with a message when the file is refused.
bool LoadDipoleModels(SurfaceModel& model, const std::string& path, std::string& message);

// Turns the view and the current mesh's slicing to the first marked dipole;
// `cursor` receives its volume position (false: nothing marked, or no mesh).
bool FocusMarkedDipole(SurfaceModel& model, float cursor[3]);

// The voxels of a dipole's ball: every offset within the radius (the size
// truncated) from the stored position, as (x, y, z) triples.
void DipoleBallVoxels(float x, float y, float z, float size, std::vector<int>& voxels);
// Fills the voxel lists of every dipole; false (and the display switched off)
// for 2000 dipoles or more.
bool BuildDipoleVoxelLists(SurfaceModel& model);

// The balls the 2D view draws into its slices: empty unless the switch is on
// and the window has a current mesh (whose centre is the offset).
DipoleBallSet DipoleBallsForSlices(const SurfaceModel& model);

struct EegWaveforms;
// A loaded data set with its sensor positions (one row per channel): state 1,
// the channel rows drawn as boards. Without positions the data stay but no
// channel is drawn.
void SetEegData(SurfaceModel& model, const EegWaveforms& data,
                const std::vector<std::array<float, 9>>* positions);
// The rows of an added data set (state 2); false while no channel is shown.
bool AddEegData(SurfaceModel& model, const std::vector<std::vector<float>>& rows);

// The sphere glyph of the subdivision level (1 to 5).
bool BuildPointGlyph(SurfaceModel& model, int level);

// The "EEG/MEG Display Options" dialog's values.
struct EegDisplayValues {
    int resolution = 2;
    bool showDipolesFilled = false;
    bool showDipoleOutlines = false;
    bool electrodeWaveforms = true;
    bool boards = true;
    float boardSize = 20.0f;
    bool channelLabels = false;
};
EegDisplayValues EegDisplayValuesOf(const SurfaceModel& model);
// Stores the values (the resolution clamped: 0 gives 1, negative values and
// values from 5 up give 5) and rebuilds the glyph.
void ApplyEegDisplayValues(SurfaceModel& model, const EegDisplayValues& values);
int ClampGlyphResolution(int resolution);

// The fiducials of the Fiducials dialog: the selected vertex and the three
// rows with their "Set" boxes.
struct FiducialValues {
    float selected[3] = {0, 0, 0};
    float nasion[3] = {0, 0, 0};
    float left[3] = {0, 0, 0};
    float right[3] = {0, 0, 0};
    bool nasionSet = false, leftSet = false, rightSet = false;
    // From the window's members (left, right, nasion order) and back.
    static FiducialValues FromModel(const float fiducials[9], const int set[3], const float vertex[3]);
    void ToModel(float fiducials[9], int set[3]) const;
};

}  // namespace gy
