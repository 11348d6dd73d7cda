/*
 * Checks the dialogs' value records and derives a few values from them, without touching a control
 * or the document. Each check returns the first problem in a fixed order, as a control id and a
 * message, and an empty FieldProblem when all is well. The ids are those of the dialogs' edits,
 * which is how the refusal finds the field to focus.
 */
#include "preprocessing/properties/PropertyDialogValues.h"

#include <cmath>

namespace gy {

namespace {

FieldProblem PropertyFieldRefused(int control, const std::string& message)
{
    FieldProblem p;
    p.control = control;
    p.message = message;
    return p;
}

// The finite test is needed for infinity, which would pass the comparison with 0.
bool PropertyPositive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

}  // namespace

FieldProblem CheckEditFMRTime(const EditFMRValues& v)
{
    if (v.m_nTR <= 0)
        return PropertyFieldRefused(2485, "Please enter a TR (ms) greater than 0.");
    if (v.m_nInterSliceTime <= 0)
        return PropertyFieldRefused(2438, "Please enter an inter slice time (ms) greater than 0.");
    return FieldProblem();
}

FieldProblem CheckEditFMRVoxel(const EditFMRValues& v)
{
    if (!PropertyPositive(v.m_fInplaneX))
        return PropertyFieldRefused(2598, "Please enter an inplane X resolution (mm) greater than 0.");
    if (!PropertyPositive(v.m_fInplaneY))
        return PropertyFieldRefused(2599, "Please enter an inplane Y resolution (mm) greater than 0.");
    if (!PropertyPositive(v.m_fSliceThickness))
        return PropertyFieldRefused(2600, "Please enter a slice thickness (mm) greater than 0.");
    // A gap of 0 is allowed. NaN is caught by the finite test, as NaN < 0 is false.
    if (!std::isfinite(v.m_fSliceGap) || v.m_fSliceGap < 0.0f)
        return PropertyFieldRefused(2435, "Please enter a gap thickness (mm) of at least 0.");
    return FieldProblem();
}

FieldProblem CheckEditFMRValues(const EditFMRValues& v)
{
    // The time fields come first, so with both a TR of 0 and a slice thickness of 0 the TR is
    // reported.
    if (FieldProblem p = CheckEditFMRTime(v); !p.Ok())
        return p;
    if (FieldProblem p = CheckEditFMRVoxel(v); !p.Ok())
        return p;
    if (v.m_nSegmentSize < 1)
        return PropertyFieldRefused(1332, "Please enter a segment size of at least 1.");
    if (v.m_nSegmentOffset < 0)
        return PropertyFieldRefused(1862, "Please enter a segment offset of at least 0.");
    return FieldProblem();
}

int EditFMRAngle(const EditFMRValues& v)
{
    // The text must match exactly; " 90" or "90.0" gives 0.
    if (v.m_strAngle == "90")
        return 90;
    if (v.m_strAngle == "180")
        return 180;
    if (v.m_strAngle == "270")
        return 270;
    return 0;
}

void EditFMRFieldsOfView(const EditFMRValues& v, int dimX, int dimY, int& fovX, int& fovY)
{
    if (v.m_bVoxelVerified) {
        // Adding 0.5 before the cast rounds a positive product to the nearest integer: 64 pixels
        // of 3.3 mm are 211.2, plus 0.5 is 211.7, which gives 211.
        fovX = static_cast<int>(static_cast<float>(dimX) * v.m_fInplaneX + 0.5f);
        fovY = static_cast<int>(static_cast<float>(dimY) * v.m_fInplaneY + 0.5f);
    } else {
        fovX = 200;
        fovY = 200;
    }
}

std::string TalairachBoxText(bool talairach)
{
    return talairach ? "TAL space:  YES" : "TAL space:  NO";
}

void SetEditVTCBox(EditVTCInfosValues& v, int xStart, int xEnd, int yStart, int yEnd, int zStart, int zEnd)
{
    // The rows are shifted by one axis against the box, and the exclusive ends become inclusive:
    // zStart 59 and zEnd 197 show as X 59 to 196.
    v.m_nBoxXFrom = zStart;
    v.m_nBoxXTo = zEnd - 1;
    v.m_nBoxYFrom = xStart;
    v.m_nBoxYTo = xEnd - 1;
    v.m_nBoxZFrom = yStart;
    v.m_nBoxZTo = yEnd - 1;
}

FieldProblem CheckEditVTCInfosValues(const EditVTCInfosValues& v)
{
    if (!PropertyPositive(v.m_fTR))
        return PropertyFieldRefused(2154, "Please enter a TR (ms) greater than 0.");
    if (!PropertyPositive(v.m_fHRFDelta))
        return PropertyFieldRefused(2153, "Please enter a delta (s) greater than 0.");
    if (!PropertyPositive(v.m_fHRFTau))
        return PropertyFieldRefused(2152, "Please enter a tau (s) greater than 0.");
    // Each count must fit into an unsigned 16-bit value.
    if (v.m_nHRFShift < 0 || v.m_nHRFShift > 65535)
        return PropertyFieldRefused(2155, "Please enter a shift between 0 and 65535 volumes.");
    if (v.m_nSegmentSize < 1 || v.m_nSegmentSize > 65535)
        return PropertyFieldRefused(2156, "Please enter a segment size between 1 and 65535.");
    if (v.m_nSegmentOffset < 0 || v.m_nSegmentOffset > 65535)
        return PropertyFieldRefused(2157, "Please enter a segment offset between 0 and 65535.");
    return FieldProblem();
}

FieldProblem CheckTimeAsInnerLoopValues(const TimeAsInnerLoopValues& v)
{
    if (v.m_nVolumes < 1)
        return PropertyFieldRefused(2370, "Please enter a number of data points per pixel of at least 1.");
    return FieldProblem();
}

}  // namespace gy
