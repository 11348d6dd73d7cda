/*
 * Carries the dynamic mesh settings from the surface model into a plain record, checks them and
 * writes them back; ApplyTo checks nothing, so Validate has to come first.
 */
#include "surface/morphing/DynamicMeshValues.h"

#include "surface/window/SurfaceModel.h"

#include <cmath>

DynamicMeshDialogValues DynamicMeshDialogValues::Initial(const SurfaceModel& model)
{
    DynamicMeshDialogValues v;
    v.meshGrowth = model.MeshGrowth != 0;
    v.meshDecimation = model.MeshDecimation != 0;
    v.growThresh = model.GrowThresh;
    v.dynamicMeshUpdate = model.DynamicMeshUpdate;
    return v;
}

const char* DynamicMeshDialogValues::Validate() const
{
    // The isfinite test is needed for NaN, which would pass the comparison with 0 because that
    // comparison is false.
    if (!std::isfinite(growThresh) || growThresh <= 0.0f)
        return "Please enter a positive number for GrowThresh.";
    if (dynamicMeshUpdate < 1)
        return "Please enter a number of iterations of at least 1 for Update every.";
    return "";
}

void DynamicMeshDialogValues::ApplyTo(SurfaceModel& model) const
{
    model.MeshGrowth = meshGrowth ? 1 : 0;
    model.MeshDecimation = meshDecimation ? 1 : 0;
    model.GrowThresh = growThresh;
    model.DynamicMeshUpdate = dynamicMeshUpdate;
}
