// The readers of the 2D view's coordinate readout: its .trf and .tal files
// are read by the volume tools' readers (volume/TrfFile.h, volume/TalFile.h)
// and handed to the view in the readout's terms.
#include "view2d/CoordinateReadoutHooks.h"
#include "volume/TalFile.h"
#include "volume/TrfFile.h"

void RegisterCoordinateReadoutFiles();

namespace {

bool ReadTrfForReadout(const std::string& path, gy::ReadoutTransform& t, std::string& message)
{
    gy::TrfRecord record;
    if (!gy::ReadTrfFile(path, record, message))
        return false;
    for (int a = 0; a < 3; ++a)
        t.position[a] = record.position[a];
    t.traCor = record.angleTraCor;
    t.traSag = record.angleTraSag;
    t.sagCor = record.angleSagCor;
    t.fovX = record.fovX;
    t.fovY = record.fovY;
    t.fovZ = record.fovZ;
    t.slices = static_cast<float>(record.slices);
    t.thickness = record.thickness;
    t.gap = record.gap;
    t.coordinateSystem = record.coordinateSystem;
    return true;
}

// The landmarks in file order: the seventh record fills the RP slot, the eighth the LP slot.
bool ReadTalForReadout(const std::string& path, gy::ReadoutLandmarks& l, std::string& message)
{
    gy::TalLandmarks landmarks;
    if (!gy::ReadTalFile(path, landmarks, message))
        return false;
    static const int kSlotOfRecord[8] = {gy::TalAC, gy::TalPC, gy::TalAP, gy::TalPP,
                                         gy::TalSP, gy::TalIP, gy::TalRP, gy::TalLP};
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a)
            l.point[i][a] = landmarks.point[kSlotOfRecord[i]][a];
    return true;
}

}  // namespace

void RegisterCoordinateReadoutFiles()
{
    g_hookReadReadoutTrf.Set(&ReadTrfForReadout);
    g_hookReadReadoutTal.Set(&ReadTalForReadout);
}
