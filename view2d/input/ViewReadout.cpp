#include "view2d/input/ViewReadout.h"

#include <algorithm>
#include <cmath>

#include "math/Statistics.h"
#include "platform/FormatText.h"
#include "view2d/render/MapLegend.h"

namespace gy {

namespace {

// The regression coefficient of a lag index.
float LagCoefficient(int lag) { return static_cast<float>((lag - 9.5) * 0.10526316); }

// A stored correlation (1 - r for r >= 0, -1 - r for r < 0, 0 for none) as r.
float StoredToR(float v)
{
    if (v > 0.0f)
        return 1.0f - v;
    if (v < 0.0f)
        return -1.0f - v;
    return 0.0f;
}

// The texts of the map kinds, with the prefix ("   MAP:  " or "   VMP:  ").
std::string TText(const char* prefix, int df, float v)
{
    if (df < 1)
        return GyFormatDisplay("%st = %6.4f", prefix, v);
    return GyFormatDisplay("%st(%i) = %6.4f  ", prefix, df, v) +
           ReadoutProbabilityText(PValueFromT(v, static_cast<float>(df)));
}

std::string RText(const char* prefix, int df1, float r)
{
    if (df1 < 1)
        return GyFormatDisplay("%sr = %6.4f", prefix, r);
    return GyFormatDisplay("%sr = %6.4f  ", prefix, r) + ReadoutProbabilityText(PValueFromR(r, df1));
}

std::string LagText(const char* prefix, int df2, int lag, float r)
{
    if (df2 < 1)
        return GyFormatDisplay("%slag = %i  r = %6.4f", prefix, lag, r);
    return GyFormatDisplay("%sRC = %6.4f  R = %6.4f", prefix, LagCoefficient(lag), r);
}

std::string FText(const char* prefix, int df1, int df2, float v)
{
    if (df1 < 1 || df2 < 1)
        return GyFormatDisplay("%sF = %6.4f", prefix, v);
    return GyFormatDisplay("%sF(%i,%i) = %6.4f  ", prefix, df1, df2, v) +
           ReadoutProbabilityText(PValueFromF(v, static_cast<float>(df1), static_cast<float>(df2)));
}

int TDegrees(const MapReadoutInput& in) { return in.randomEffectsDF > 0 ? in.randomEffectsDF : in.df1; }

}  // namespace

std::string ReadoutProbabilityText(float p) { return FormatMapProbability(p); }

std::string MapReadoutText2D(const MapReadoutInput& in, float v)
{
    const char* prefix = "   MAP:  ";
    switch (in.mapType) {
    case MapTypeT:
        if (in.df2 == 0)
            return TText(prefix, TDegrees(in), v);
        return FText(prefix, in.df1, in.df2, v);
    case MapTypeR:
        return RText(prefix, in.df1, StoredToR(v));
    case MapTypeLag: {
        const int lag = static_cast<int>(v);
        return LagText(prefix, in.df2, lag, StoredToR(v - static_cast<float>(lag)));
    }
    case MapTypeF:
        return FText(prefix, in.df1, in.df2, v);
    default:
        return {};
    }
}

std::string MapReadoutText3D(const MapReadoutInput& in, float v)
{
    if (in.icaComponents) {
        if (in.mapType == MapTypeLag) {
            const int lag = static_cast<int>(v);
            const float z = (v - static_cast<float>(lag)) * in.icaZScale;
            return GyFormatDisplay("   CMP:  RC = %6.4f  z_ica = %6.4f", LagCoefficient(lag), z);
        }
        return GyFormatDisplay("   CMP:  z_ica = %6.4f", v);
    }
    const char* prefix = "   VMP:  ";
    switch (in.mapType) {
    case MapTypeT:
        if (in.df1 > 0 && in.df2 > 0)
            return FText(prefix, in.df1, in.df2, v);
        return TText(prefix, TDegrees(in), v);
    case MapTypeR:
        return RText(prefix, in.df1, v);
    case MapTypeLag: {
        const int lag = static_cast<int>(v);
        return LagText(prefix, in.df2, lag, v - static_cast<float>(lag));
    }
    case MapTypeF:
        return FText(prefix, in.df1, in.df2, v);
    default:
        return {};
    }
}

MapElementValue DecodeMapElement(const MapReadoutInput& in, float v, bool sliceMap)
{
    MapElementValue out;
    if (!sliceMap && in.icaComponents) {
        if (in.mapType == MapTypeLag)
            out.value = (v - std::trunc(v)) * in.icaZScale;
        return out;
    }
    const float whole = std::trunc(v);
    const float fraction = v - whole;
    switch (in.mapType) {
    case MapTypeT:
        if (in.df2 <= 0) {
            out.value = v;
            if (in.df1 > 0)
                out.p = PValueFromT(v, static_cast<float>(TDegrees(in)));
            return out;
        }
        break;
    case MapTypeR: {
        float r = v;
        if (sliceMap)
            r = v > 1.0f ? v - 2.0f : StoredToR(v);
        out.value = r;
        if (in.df1 > 0)
            out.p = PValueFromR(r, in.df1);
        return out;
    }
    case MapTypeLag: {
        float c = fraction;
        if (sliceMap)
            c = StoredToR(fraction);
        out.value = in.df2 < 1 ? whole : LagCoefficient(static_cast<int>(whole));
        if (in.df1 > 0) {
            out.p = PValueFromR(c, in.df1);
            if (in.df2 < 1 && in.lags > 1)
                out.p = std::min(1.0f, static_cast<float>(in.lags) * out.p);
        }
        return out;
    }
    case MapTypeF:
        break;
    default:
        return out;
    }
    out.value = v;
    if (in.df1 > 0 && in.df2 > 0)
        out.p = PValueFromF(v, static_cast<float>(in.df1), static_cast<float>(in.df2));
    return out;
}

bool Map3DValueAt(const float* map, const MapBox& box, int x, int y, int z, float* value)
{
    *value = 0.0f;
    if (!map || !box.Valid() || !box.Contains(x, y, z))
        return false;
    *value = map[box.Index(x, y, z)];
    return true;
}

std::string ImageReadoutText(int x, int y, int value) { return GyFormatDisplay("  x: %i  y: %i  value: %i", x, y, value); }

std::string FunctionalReadoutText(int volume, int slice, int x, int y, int value)
{
    return GyFormatDisplay("  volume: %i  slice: %i  x: %i  y: %i  value: %i", volume + 1, slice + 1, x, y, value);
}

std::string SliceStackReadoutText(int slice, int x, int y, int value)
{
    return GyFormatDisplay("  slice: %i  x: %i  y: %i  value: %i", slice + 1, x, y, value);
}

std::string VolumeReadoutText(int voxelX, int voxelY, int voxelZ, int intensity)
{
    return GyFormatDisplay("  voxel:  x = %i y = %i z = %i  intensity = %i", voxelZ, voxelX, voxelY, intensity);
}

std::string FourthQuadrantReadoutText(int column, int row, int value)
{
    return GyFormatDisplay("  x=%i  y=%i  value=%i", column, row, value);
}

}  // namespace gy
