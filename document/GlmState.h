#pragma once
// The general linear model a document holds: the fitted model's bookkeeping,
// design matrix and (X'X)^-1, the predictors' names, labels and colours, the
// contrast table and the overlay options of the maps made from it. Plain
// records without Qt; the statistics subsystem fills and reads them (the map
// stack itself is the document's m_pGLMMaps).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gy {

// The contrasts over the predictors of the current GLM: the value of
// predictor i in contrast k at values[i + nValues * k].
struct ContrastTable {
    std::vector<std::int32_t> values;
    int nContrasts = 0;
    int nValues = 0;
    int current = -1;
    std::vector<std::string> names;
};

// How the maps of a GLM are made ("Overlay GLM" and its options).
struct GlmOverlayOptions {
    bool positiveBetas = true;
    bool negativeBetas = false;
    bool twoSetContribution = false;
    bool conjunction = false;
    bool randomEffects = false;
    float showSignificance = 0.0f;  // not 0: the two-set bins by significance
    float significanceP = 0.0001f;
    float extremeValuesThreshold = 0.0f;
    bool contrastAsLinearFunction = true;
};

// The rows of one study in a design of several studies. Outside a few
// columns (the study's own predictors, the ones it shares, its constant) they
// are 0, so only those columns' values are kept: the design of a group then
// takes memory in proportion to its studies, not to their square.
struct GlmDesignBlock {
    int row = 0;                // the study's first row
    int rows = 0;
    std::vector<int> cols;      // its design columns, ascending
    std::vector<float> values;  // rows x cols.size(), row by row
};

// True when the blocks make a design of `rows` x `cols`: they follow one
// another from row 0 to the last row without a gap, the columns of each
// ascend within 0 .. cols - 1 and each holds its rows x columns values.
bool GlmDesignBlocksFit(const std::vector<GlmDesignBlock>& blocks, int rows, int cols);
// The block that holds row t (of blocks that fit a design), or null.
const GlmDesignBlock* GlmDesignBlockOfRow(const std::vector<GlmDesignBlock>& blocks, int t);
// Row t of the design of the blocks: `cols` values, 0 outside its block.
void GlmDesignBlocksRow(const std::vector<GlmDesignBlock>& blocks, int cols, int t, float* out);

// The GLM state. The map stack holds MapCount() maps of `voxels` floats.
struct GlmState {
    int predictors = 0;  // n, the confounds included
    int studies = 0;     // the last `studies` predictors are the confounds
    int timePoints = 0;  // T
    int separation = 0;
    int zTransformation = 0;
    int fileVersion = 2;  // 1: a component map stack
    bool serialCorrection = false;
    float meanAR1Before = -2.0f;
    float meanAR1After = -2.0f;
    std::vector<std::uint32_t> studyTimePoints;
    std::vector<std::string> studyFiles;
    std::vector<std::string> studyDesignFiles;
    std::vector<float> design;   // T rows of n values; empty when designBlocks hold the design
    std::vector<GlmDesignBlock> designBlocks;  // the design of a multi-study fit, study by study
    std::vector<float> inverse;  // n x n, row by row
    std::vector<std::string> predictorNames;
    std::vector<std::string> predictorLabels;
    std::vector<unsigned> predictorRed, predictorGreen, predictorBlue;
    int fittedVoxels = 0;
    std::size_t voxels = 0;  // S of the map stack
    // The residual sum of squares of each voxel's fit (of the prewhitened
    // rows under serial correction) in double, beside the stack of the fit
    // that made it; empty for a stack read from a file. The stack keeps it
    // only as SST (1 - R^2) with R in single precision, which loses it where
    // the fit explains nearly all of SST (1 - R^2 of 1e-5 and less: studies
    // whose signal levels lie far apart).
    std::vector<double> residualSS;
    // Written by the map computation.
    int set1Predictors = 0;
    int set2Predictors = 0;
    int subjects = 0;
    int randomEffectsDF = 0;  // the subjects weighed less one while a random-effects t map is shown, else 0
    ContrastTable contrasts;
    GlmOverlayOptions overlay;
    std::vector<float> colorValues;  // the GLM colour file's values, empty when none

    // A component stack (version 1) holds n + 2 maps.
    int MapCount() const
    {
        return fileVersion == 1 ? predictors + 2 : 2 * predictors + 3 + (serialCorrection ? 1 : 0);
    }
};

// True when the state holds its whole T x n design, in either form.
bool GlmDesignHeld(const GlmState& glm);
// Row t of the state's design (n values); the design must be held.
void GlmDesignRow(const GlmState& glm, int t, float* out);

// A value that a condition of a millisecond protocol gives a design
// predictor over one of its intervals (milliseconds, the end exclusive); the
// response function turns the events into the predictor's values.
struct GlmDesignEvent {
    int start = 0;
    int end = 0;
    std::string condition;
    int value = 0;  // the value x 1000, rounded
    int predictor = 0;
};

// The design of a single-study GLM as the design dialog leaves it.
struct GlmDesignState {
    int designPredictors = 0;
    int designTimePoints = 0;
    std::vector<float> designValues;  // predictor-major: value of predictor i at t at i * T + t
    std::vector<std::string> designNames;
    int droppedPredictors = 0;
    int predictorsBeforeDrop = 0;
    std::vector<int> droppedColumns;
    std::vector<GlmDesignEvent> events;  // set by scripts for millisecond protocols
    std::string designFile;  // the design matrix file the design was loaded from or saved to ("" none)
};

// The multi-study GLM definition: the studies (a functional data file and its
// single-run design matrix each), how predictors are separated and whether
// each run is z-transformed.
struct MultiStudyDefinition {
    int zTransformation = 0;  // 0 off, 1 full time course, 2 baseline only
    int separation = 0;       // 0 none, 1 by study, 2 by subject
    std::vector<std::string> studyFiles;
    std::vector<std::string> designFiles;
    std::string definitionFile;  // the definition file it was loaded from or saved to ("" none)
    int Studies() const { return static_cast<int>(studyFiles.size()); }
};

}  // namespace gy
