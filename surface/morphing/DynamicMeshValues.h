#pragma once
// The values of the "Dynamic Mesh" dialog (294) with their checks, and what
// its OK stores into the surface window. Qt-free: the dialog only binds its
// controls to this record.

class SurfaceModel;

struct DynamicMeshDialogValues {
    bool meshGrowth = false;      // "Mesh growth"
    bool meshDecimation = false;  // "Mesh decimation"
    float growThresh = 1.2f;      // "GrowThresh:"
    int dynamicMeshUpdate = 2;    // "Update every:"

    static DynamicMeshDialogValues Initial(const SurfaceModel& model);
    // "" when the values can be stored, else the message: a threshold that is
    // no positive number, an update interval below 1.
    const char* Validate() const;
    void ApplyTo(SurfaceModel& model) const;
};
