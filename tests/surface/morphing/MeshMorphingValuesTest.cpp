// The record of the mesh morphing dialog: every field round-trips through
// the window, Go caps "Length tau:", the presets and the link rules.
#include "MeshTestData.h"
#include "surface/morphing/MeshMorphingValues.h"
#include "surface/window/SurfaceModel.h"

#include <gtest/gtest.h>

// Drives the dialog record against a SurfaceModel in both directions: ApplyTo writes the record
// into the model, and Initial builds a new record from the model's state. Values set on one side
// are read back on the other, so a field missing from either direction shows up as a mismatch. The
// remaining tests cover values that are changed on the way, the two presets, and Validate, whose
// empty string means that the record is acceptable.
TEST(MeshMorphingValues, EveryFieldRoundTripsThroughTheWindow)
{
    SurfaceModel model;
    gytest::SphereModel(model);
    // The reference count has to equal the mesh's vertex count, or Initial drops the link and the
    // link fields below come back cleared.
    model.m_nRefVertices = model.CurrentMesh()->NrOfVertices;
    MeshMorphingDialogValues v;
    v.nrOfIterations = 123;
    v.screenUpdateIterations = 7;
    v.stepSizeStop = 0.25f;
    v.stepSizeStopEnabled = true;
    v.curvatureColoring = true;
    v.smoothTau = 0.6f;
    v.unfoldingMode = true;
    v.adjustSurfArea = true;
    v.borderControl = 2.5f;
    v.findSurfTau = 0.7f;
    v.findSurfValue = 99.0f;
    v.trilinearInterpolation = false;
    // This value lies below the 0.35 cap, so it returns unchanged.
    v.lengthTau = 0.2f;
    v.useAvgLength = false;
    v.useReferencedMesh = true;
    v.useInfoFromFile = true;
    v.linkedMeshFile = "/data/folded.srf";
    v.safeLengthChange = true;
    v.ApplyTo(model);
    const MeshMorphingDialogValues back = MeshMorphingDialogValues::Initial(model);
    EXPECT_EQ(back.nrOfIterations, 123);
    EXPECT_EQ(back.screenUpdateIterations, 7);
    EXPECT_FLOAT_EQ(back.stepSizeStop, 0.25f);
    EXPECT_TRUE(back.stepSizeStopEnabled);
    EXPECT_TRUE(back.curvatureColoring);
    EXPECT_FLOAT_EQ(back.smoothTau, 0.6f);
    EXPECT_TRUE(back.unfoldingMode);
    EXPECT_FALSE(back.smoothingMode || back.inflationMode || back.distortionCorrection);
    EXPECT_TRUE(back.adjustSurfArea);
    EXPECT_FLOAT_EQ(back.borderControl, 2.5f);
    EXPECT_FLOAT_EQ(back.findSurfTau, 0.7f);
    EXPECT_FLOAT_EQ(back.findSurfValue, 99.0f);
    EXPECT_FALSE(back.trilinearInterpolation);
    EXPECT_FLOAT_EQ(back.lengthTau, 0.2f);
    EXPECT_FALSE(back.useAvgLength);
    EXPECT_TRUE(back.useReferencedMesh);
    EXPECT_TRUE(back.useInfoFromFile);
    EXPECT_EQ(back.linkedMeshFile, "/data/folded.srf");
    EXPECT_TRUE(back.safeLengthChange);
}

TEST(MeshMorphingValues, GoCapsLengthTauAndDropsTheNameWithoutALink)
{
    SurfaceModel model;
    MeshMorphingDialogValues v;
    v.lengthTau = 0.5f;
    // The area adjustment and a file name are set, but useInfoFromFile is not, so ApplyTo stores 0
    // and an empty name.
    v.adjustSurfArea = true;
    v.linkedMeshFile = "x.srf";
    v.ApplyTo(model);
    EXPECT_FLOAT_EQ(model.LengthTau, 0.35f);
    EXPECT_EQ(model.AdjustSurfArea, 0);
    EXPECT_EQ(model.m_strLinkedMeshFile, "");
}

TEST(MeshMorphingValues, ALinkOfAnotherVertexCountIsDroppedOnOpening)
{
    SurfaceModel model;
    gytest::SphereModel(model);
    model.UseInfoFromFile = 1;
    model.m_nRefVertices = 12;
    model.m_afRefX.assign(12, 1.0f);
    model.m_strLinkedMeshFile = "other.srf";
    const MeshMorphingDialogValues v = MeshMorphingDialogValues::Initial(model);
    EXPECT_FALSE(v.useInfoFromFile);
    EXPECT_EQ(v.linkedMeshFile, "");
    EXPECT_FALSE(v.adjustSurfArea);
    // Initial also writes to the model it reads: the refused link's flag and reference coordinates
    // are cleared there, not just left out of the record.
    EXPECT_EQ(model.UseInfoFromFile, 0);
    EXPECT_TRUE(model.m_afRefX.empty());
}

TEST(MeshMorphingValues, Presets)
{
    MeshMorphingDialogValues v;
    // The other modes start switched on, so the preset has to clear them itself.
    v.smoothingMode = v.inflationMode = v.unfoldingMode = true;
    v.stepSizeStopEnabled = true;
    v.ApplyDistortionCorrectionPreset();
    EXPECT_TRUE(v.distortionCorrection);
    EXPECT_FALSE(v.smoothingMode || v.inflationMode || v.unfoldingMode);
    EXPECT_FALSE(v.stepSizeStopEnabled);
    EXPECT_FLOAT_EQ(v.smoothTau, 0.8f);
    EXPECT_TRUE(v.adjustSurfArea);
    EXPECT_FLOAT_EQ(v.lengthTau, 0.35f);
    EXPECT_FLOAT_EQ(v.borderControl, 1.0f);
    EXPECT_EQ(v.nrOfIterations, 2000);
    EXPECT_EQ(v.screenUpdateIterations, 50);

    // This runs on the record the first preset left behind, so distortionCorrection must be reset
    // and the iterations go from 2000 to 500.
    v.ApplyInflationPreset();
    EXPECT_TRUE(v.inflationMode);
    EXPECT_FALSE(v.distortionCorrection);
    EXPECT_FLOAT_EQ(v.smoothTau, 0.8f);
    EXPECT_EQ(v.nrOfIterations, 500);
    EXPECT_EQ(v.screenUpdateIterations, 30);

    MeshMorphingDialogValues bad;
    bad.screenUpdateIterations = 0;
    EXPECT_STRNE(bad.Validate(), "");
    EXPECT_STREQ(MeshMorphingDialogValues().Validate(), "");
}
