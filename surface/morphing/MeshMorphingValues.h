#pragma once
// The values of the "Mesh Morphing and Coloring" dialog (189) with their
// presets, and what its Go stores into the surface window. Qt-free: the
// dialog only binds its controls to this record.

#include <string>

class SurfaceModel;

struct MeshMorphingDialogValues {
    int nrOfIterations = 500;           // "NrOfIterations:"
    int screenUpdateIterations = 10;    // "Update every:"
    float stepSizeStop = 0.1f;          // "Step size stopping crit.:"
    bool stepSizeStopEnabled = false;   // "Enable"
    bool curvatureColoring = false;     // "Curvature coloring"
    float smoothTau = 0.05f;            // "Value:" of "Smoothing force"
    bool smoothingMode = false;
    bool inflationMode = false;
    bool unfoldingMode = false;
    bool distortionCorrection = false;
    bool adjustSurfArea = false;        // "Adjust surf area"
    float borderControl = 1.0f;
    float findSurfTau = 0.3f;           // "Value:" of "Surface finding force"
    float findSurfValue = 50.0f;        // "Find intensity:"
    bool trilinearInterpolation = true;
    float lengthTau = 0.0f;             // "Length tau:"
    bool useAvgLength = true;
    bool useReferencedMesh = false;
    bool useInfoFromFile = false;       // "Use informations from file:"
    std::string linkedMeshFile;
    bool safeLengthChange = false;

    // The window's settings as the dialog shows them on opening: without a
    // linked mesh of the current mesh's vertex count the link is off, its
    // name empty and "Adjust surf area" off. A link whose vertex count
    // differs is dropped from the model (reference coordinates freed,
    // UseInfoFromFile off).
    static MeshMorphingDialogValues Initial(SurfaceModel& model);
    // "" when the values can be stored, else the message.
    const char* Validate() const;
    // Go: every setting stored, "Length tau:" at most 0.35; the link's name
    // and "Adjust surf area" only while the link is on.
    void ApplyTo(SurfaceModel& model) const;

    // The four modes exclude each other: `mode` ticked clears the other three.
    enum class Mode { Smoothing, Inflation, Unfolding, DistortionCorrection };
    void SelectMode(Mode mode);
    // The fields that ticking "Inflation mode" fills (before the reference
    // mesh is looked at).
    void ApplyInflationPreset();
    // The fields that ticking "Distortion correction" fills.
    void ApplyDistortionCorrectionPreset();
};

// The largest "Length tau:" that Go stores.
inline constexpr float kMaxLengthTau = 0.35f;
