/*
 * Carries the morphing settings between the surface window's model and a plain record that a
 * dialog can edit. Initial reads the model into the record, turning integer flags into bools, and
 * ApplyTo writes them back as 0 or 1. The mode selector and the presets change the record alone,
 * so the model sees nothing until ApplyTo runs. ApplyTo does not check its input: call Validate
 * first and store only when it returns an empty string.
 */
#include "surface/morphing/MeshMorphingValues.h"

#include "surface/window/SurfaceModel.h"

#include <algorithm>
#include <cmath>

MeshMorphingDialogValues MeshMorphingDialogValues::Initial(SurfaceModel& model)
{
    const SurfaceMesh* mesh = model.CurrentMesh();
    // Must run before the copy below, which reads the lowered flag. With reference data for 5000
    // vertices and a current mesh of 4800, the arrays are emptied; the file name stays in the
    // model until ApplyTo clears it.
    if (model.UseInfoFromFile && (!mesh || mesh->NrOfVertices != model.m_nRefVertices)) {
        model.m_afRefX.clear();
        model.m_afRefY.clear();
        model.m_afRefZ.clear();
        model.m_afRefNX.clear();
        model.m_afRefNY.clear();
        model.m_afRefNZ.clear();
        model.UseInfoFromFile = 0;
    }
    MeshMorphingDialogValues v;
    v.nrOfIterations = model.NrOfIterations;
    v.screenUpdateIterations = model.ScreenUpdateIterations;
    v.stepSizeStop = model.StepSizeStop;
    v.stepSizeStopEnabled = model.StepSizeStopEnabled != 0;
    v.curvatureColoring = model.CurvatureColoring != 0;
    v.smoothTau = model.SmoothTau;
    v.smoothingMode = model.SmoothingMode != 0;
    v.inflationMode = model.InflationMode != 0;
    v.unfoldingMode = model.UnfoldingMode != 0;
    v.distortionCorrection = model.DistortionCorrection != 0;
    v.borderControl = model.BorderControl;
    v.findSurfTau = model.VMRFindSurfTau;
    v.findSurfValue = model.VMRFindSurfValue;
    v.trilinearInterpolation = model.TrilinearInterpolation != 0;
    v.lengthTau = model.LengthTau;
    v.useAvgLength = model.UseAvgLength != 0;
    v.useReferencedMesh = model.UseReferencedMesh != 0;
    v.useInfoFromFile = model.UseInfoFromFile != 0;
    // Tests the record's flag, so it has to follow the line that sets it.
    v.linkedMeshFile = v.useInfoFromFile ? model.m_strLinkedMeshFile : std::string();
    v.adjustSurfArea = v.useInfoFromFile && model.AdjustSurfArea != 0;
    v.safeLengthChange = model.SafeLengthChange != 0;
    return v;
}

const char* MeshMorphingDialogValues::Validate() const
{
    // Zero iterations pass; the first failing check decides the message.
    if (nrOfIterations < 0)
        return "The number of iterations must not be negative.";
    if (screenUpdateIterations < 1)
        return "The screen update interval must be at least 1.";
    // Infinity and NaN are refused here because the cap in ApplyTo would let a NaN lengthTau
    // through: std::min returns its first argument when the comparison is false.
    for (float f : {stepSizeStop, smoothTau, borderControl, findSurfTau, findSurfValue, lengthTau})
        if (!std::isfinite(f))
            return "Please enter a number.";
    return "";
}

void MeshMorphingDialogValues::ApplyTo(SurfaceModel& model) const
{
    model.NrOfIterations = nrOfIterations;
    model.ScreenUpdateIterations = screenUpdateIterations;
    model.StepSizeStop = stepSizeStop;
    model.StepSizeStopEnabled = stepSizeStopEnabled ? 1 : 0;
    model.CurvatureColoring = curvatureColoring ? 1 : 0;
    model.SmoothTau = smoothTau;
    model.SmoothingMode = smoothingMode ? 1 : 0;
    model.InflationMode = inflationMode ? 1 : 0;
    model.UnfoldingMode = unfoldingMode ? 1 : 0;
    model.DistortionCorrection = distortionCorrection ? 1 : 0;
    model.BorderControl = borderControl;
    model.VMRFindSurfTau = findSurfTau;
    model.VMRFindSurfValue = findSurfValue;
    model.TrilinearInterpolation = trilinearInterpolation ? 1 : 0;
    // Caps the upper side only: 0.5 is stored as 0.35, while -0.2 stays -0.2.
    model.LengthTau = std::min(lengthTau, kMaxLengthTau);
    model.UseAvgLength = useAvgLength ? 1 : 0;
    model.UseReferencedMesh = useReferencedMesh ? 1 : 0;
    model.SafeLengthChange = safeLengthChange ? 1 : 0;
    model.UseInfoFromFile = useInfoFromFile ? 1 : 0;
    if (useInfoFromFile) {
        model.m_strLinkedMeshFile = linkedMeshFile;
        model.AdjustSurfArea = adjustSurfArea ? 1 : 0;
    } else {
        model.m_strLinkedMeshFile.clear();
        model.AdjustSurfArea = 0;
    }
}

void MeshMorphingDialogValues::SelectMode(Mode mode)
{
    // All four flags are rewritten, so exactly one is true afterwards.
    smoothingMode = mode == Mode::Smoothing;
    inflationMode = mode == Mode::Inflation;
    unfoldingMode = mode == Mode::Unfolding;
    distortionCorrection = mode == Mode::DistortionCorrection;
}

void MeshMorphingDialogValues::ApplyInflationPreset()
{
    SelectMode(Mode::Inflation);
    smoothTau = 0.8f;
    nrOfIterations = 500;
    screenUpdateIterations = 30;
}

void MeshMorphingDialogValues::ApplyDistortionCorrectionPreset()
{
    SelectMode(Mode::DistortionCorrection);
    stepSizeStopEnabled = false;
    smoothTau = 0.8f;
    // Takes effect only with a linked file: while useInfoFromFile is false, ApplyTo stores 0 for
    // it.
    adjustSurfArea = true;
    lengthTau = 0.35f;
    borderControl = 1.0f;
    nrOfIterations = 2000;
    screenUpdateIterations = 50;
}
