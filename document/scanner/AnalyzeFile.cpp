#include "document/scanner/AnalyzeFile.h"

#include "document/formats/LargeBuffer.h"

#include "platform/ByteReader.h"
#include "document/formats/RandomAccessFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::string QuotedAnalyzeName(const std::string& name)
{
    return " >  " + name + "  < ";
}

bool FailAnalyze(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

bool TypeFromFields(std::int16_t datatype, std::int16_t bitpix, AnalyzeDataType& type)
{
    switch (datatype) {
    case 2: type = AnalyzeDataType::UInt8; return true;
    case 4: type = AnalyzeDataType::Int16; return true;
    case 8: type = AnalyzeDataType::Int32; return true;
    case 16: type = AnalyzeDataType::Float32; return true;
    case 64: type = AnalyzeDataType::Float64; return true;
    case 0:
        // Unknown type: by the bits per voxel, as the project probe does.
        switch (bitpix) {
        case 8: type = AnalyzeDataType::UInt8; return true;
        case 0:
        case 16: type = AnalyzeDataType::Int16; return true;
        case 32: type = AnalyzeDataType::Float32; return true;
        default: return false;
        }
    default:
        return false;
    }
}

template <class T>
bool ReadTyped(const RandomAccessFile& file, std::uint64_t offset, std::uint64_t count, bool swap,
               AnalyzeImageData& data)
{
    // A buffer of the same type already in the record is used again.
    std::vector<T> values;
    if (auto* old = std::get_if<std::vector<T>>(&data.values))
        values.swap(*old);
    // A new buffer of a whole image is asked for with large pages before it
    // is first touched.
    if (values.capacity() < count) {
        values.clear();
        values.shrink_to_fit();
        values.reserve(static_cast<std::size_t>(count));
        AdviseLargePages(values.data(), static_cast<std::size_t>(count) * sizeof(T));
    }
    values.resize(static_cast<std::size_t>(count));
    const std::size_t bytes = values.size() * sizeof(T);
    if (!(swap && sizeof(T) > 1 ? file.ReadSwappedAt(offset, values.data(), bytes, static_cast<int>(sizeof(T)))
                                 : file.ReadAt(offset, values.data(), bytes)))
        return false;
    data.values = std::move(values);
    return true;
}

}  // namespace

int AnalyzeBytesPerVoxel(AnalyzeDataType type)
{
    switch (type) {
    case AnalyzeDataType::UInt8: return 1;
    case AnalyzeDataType::Int16: return 2;
    case AnalyzeDataType::Int32: return 4;
    case AnalyzeDataType::Float32: return 4;
    case AnalyzeDataType::Float64: return 8;
    }
    return 0;
}

int AnalyzeRawPixelFormat(AnalyzeDataType type)
{
    switch (type) {
    case AnalyzeDataType::UInt8: return 1;
    case AnalyzeDataType::Int16: return 2;
    case AnalyzeDataType::Int32: return 3;
    case AnalyzeDataType::Float32: return 4;
    case AnalyzeDataType::Float64: return 0;
    }
    return 0;
}

std::uint64_t AnalyzeHeader::Volumes() const
{
    std::uint64_t n = 1;
    for (int axis = 4; axis <= 7; ++axis)
        n *= static_cast<std::uint64_t>(Size(axis));
    return n;
}

std::uint64_t AnalyzeHeader::VoxelsPerVolume() const
{
    return static_cast<std::uint64_t>(DimX()) * static_cast<std::uint64_t>(DimY()) *
           static_cast<std::uint64_t>(DimZ());
}

bool ParseAnalyzeHeader(std::string_view bytes, const std::string& name, AnalyzeHeader& header, std::string& error)
{
    const std::string file = "ERROR: The ANALYZE header" + QuotedAnalyzeName(name);
    if (bytes.size() < kAnalyzeHeaderSize)
        return FailAnalyze(error, file + "holds " + std::to_string(bytes.size()) + " bytes; its header needs " +
                               std::to_string(kAnalyzeHeaderSize) + ".");

    // The byte order from sizeof_hdr.
    ByteReader r(bytes.substr(0, kAnalyzeHeaderSize), true);
    std::int32_t sizeBig = 0, sizeLittle = 0;
    r.I32(sizeBig);
    r.Seek(0);
    r.SetBigEndian(false);
    r.I32(sizeLittle);
    AnalyzeHeader h;
    if (sizeBig == 348 || sizeBig == 384) {
        h.bigEndian = true;
        h.sizeofHdr = sizeBig;
    } else if (sizeLittle == 348 || sizeLittle == 384) {
        h.bigEndian = false;
        h.sizeofHdr = sizeLittle;
    } else {
        return FailAnalyze(error, file + "has sizeof_hdr " + std::to_string(sizeLittle) +
                               " (348 expected): it is no ANALYZE header.");
    }
    r.SetBigEndian(h.bigEndian);

    r.Seek(40);
    for (std::int16_t& d : h.dim)
        r.I16(d);
    r.Seek(70);
    r.I16(h.datatype);
    r.I16(h.bitpix);
    r.Seek(76);
    for (float& p : h.pixdim)
        r.F32(p);
    r.F32(h.voxOffset);
    r.F32(h.spmScale);
    r.Seek(124);
    r.F32(h.calMax);
    r.F32(h.calMin);
    r.Seek(140);
    r.I32(h.glMax);
    r.I32(h.glMin);
    r.Text(h.description, 80, true);
    r.Seek(252);
    r.U8(h.orient);
    if (r.Failed())
        return FailAnalyze(error, file + "can not be read.");

    if (h.dim[0] < 1 || h.dim[0] > 7)
        return FailAnalyze(error, file + "has dim[0] " + std::to_string(h.dim[0]) + " (1 to 7 dimensions expected).");
    for (int axis = 1; axis <= h.dim[0]; ++axis)
        if (h.dim[axis] < 1)
            return FailAnalyze(error, file + "has dim[" + std::to_string(axis) + "] " + std::to_string(h.dim[axis]) +
                                   " (a size of at least 1 expected).");
    if (!TypeFromFields(h.datatype, h.bitpix, h.type))
        return FailAnalyze(error, file + "has datatype " + std::to_string(h.datatype) + " with bitpix " +
                               std::to_string(h.bitpix) +
                               ", which is not read (8-bit, 16-bit and 32-bit integers and 32-bit and 64-bit floats "
                               "are).");
    if (!std::isfinite(h.voxOffset) || h.voxOffset < 0.0f || std::floor(h.voxOffset) != h.voxOffset ||
        h.voxOffset > static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return FailAnalyze(error, file + "has vox_offset " + std::to_string(h.voxOffset) +
                               " (a whole number of bytes of at least 0 expected).");
    header = std::move(h);
    return true;
}

bool ReadAnalyzeHeader(const std::string& hdrPath, AnalyzeHeader& header, std::string& error)
{
    RandomAccessFile file;
    if (!file.Open(hdrPath))
        return FailAnalyze(error, "ERROR: Can not open ANALYZE header file" + QuotedAnalyzeName(hdrPath) + "!");
    std::string bytes(kAnalyzeHeaderSize, '\0');
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(file.Length(), kAnalyzeHeaderSize));
    bytes.resize(n);
    if (n > 0 && !file.ReadAt(0, bytes.data(), n))
        return FailAnalyze(error, "ERROR: Can not read ANALYZE header file" + QuotedAnalyzeName(hdrPath) + "!");
    return ParseAnalyzeHeader(bytes, hdrPath, header, error);
}

std::string AnalyzeImagePath(const std::string& hdrPath)
{
    const std::size_t slash = hdrPath.find_last_of("/\\");
    const std::size_t dot = hdrPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string ext = hdrPath.substr(dot + 1);
    bool upper = !ext.empty();
    for (char c : ext)
        if (c >= 'a' && c <= 'z')
            upper = false;
    return hdrPath.substr(0, dot + 1) + (upper ? "IMG" : "img");
}

std::string FormatAnalyzeHeader(const AnalyzeHeader& header)
{
    ByteWriter w(header.bigEndian);
    w.I32(348);
    w.PadTo(40);
    for (std::int16_t d : header.dim)
        w.I16(d);
    w.PadTo(70);
    w.I16(static_cast<std::int16_t>(header.type));
    w.I16(static_cast<std::int16_t>(8 * AnalyzeBytesPerVoxel(header.type)));
    w.PadTo(76);
    for (float p : header.pixdim)
        w.F32(p);
    w.F32(header.voxOffset);
    w.F32(header.spmScale);
    w.PadTo(124);
    w.F32(header.calMax);
    w.F32(header.calMin);
    w.PadTo(140);
    w.I32(header.glMax);
    w.I32(header.glMin);
    w.Text(header.description.substr(0, 79));
    w.PadTo(252);
    w.U8(header.orient);
    w.PadTo(kAnalyzeHeaderSize);
    return std::move(w.Data());
}

std::size_t AnalyzeImageData::Count() const
{
    return std::visit([](const auto& v) { return v.size(); }, values);
}

double AnalyzeImageData::Value(std::size_t i) const
{
    return std::visit([i](const auto& v) { return static_cast<double>(v[i]); }, values);
}

std::vector<float> AnalyzeImageData::ToFloat() const
{
    return std::visit(
        [](const auto& v) {
            std::vector<float> out(v.size());
            for (std::size_t i = 0; i < v.size(); ++i)
                out[i] = static_cast<float>(v[i]);
            return out;
        },
        values);
}

bool ReadAnalyzeImage(const std::string& imgPath, const AnalyzeHeader& header, AnalyzeImageData& data,
                      std::string& error, std::uint64_t firstVolume, std::int64_t volumeCount)
{
    const std::string file = "ERROR: The ANALYZE image" + QuotedAnalyzeName(imgPath);
    const std::uint64_t volumes = header.Volumes();
    if (firstVolume >= volumes)
        return FailAnalyze(error, file + "has " + std::to_string(volumes) + " volumes; volume " +
                               std::to_string(firstVolume) + " was asked for.");
    const std::uint64_t count = volumeCount < 0 ? volumes - firstVolume : static_cast<std::uint64_t>(volumeCount);
    if (count == 0 || count > volumes - firstVolume)
        return FailAnalyze(error, file + "has " + std::to_string(volumes) + " volumes; volumes " +
                               std::to_string(firstVolume) + " to " + std::to_string(firstVolume + count) +
                               " were asked for.");

    RandomAccessFile in;
    if (!in.Open(imgPath))
        return FailAnalyze(error, "ERROR: Can not open ANALYZE image file" + QuotedAnalyzeName(imgPath) + "!");

    // Every product checked: with seven axes of up to 32767 the counts can
    // exceed 64 bits.
    const std::uint64_t volumeBytes = header.BytesPerVolume();  // at most 32767^3 x 8
    std::uint64_t voxels = 0, bytes = 0, skip = 0, offset = 0, end = 0;
    const bool fits = !__builtin_mul_overflow(header.VoxelsPerVolume(), count, &voxels) &&
                      !__builtin_mul_overflow(count, volumeBytes, &bytes) &&
                      !__builtin_mul_overflow(firstVolume, volumeBytes, &skip) &&
                      !__builtin_add_overflow(header.DataOffset(), skip, &offset) &&
                      !__builtin_add_overflow(offset, bytes, &end);
    if (!fits || end > in.Length())
        return FailAnalyze(error, file + "holds " + std::to_string(in.Length()) + " bytes, fewer than its header's dim (" +
                               std::to_string(header.DimX()) + " x " + std::to_string(header.DimY()) + " x " +
                               std::to_string(header.DimZ()) + " x " + std::to_string(volumes) + " voxels of " +
                               std::to_string(header.BytesPerVoxel()) + " bytes from vox_offset " +
                               std::to_string(header.DataOffset()) + ") needs.");
    if (bytes > std::numeric_limits<std::size_t>::max() / 2)
        return FailAnalyze(error, file + "is too large to be read.");

    const bool swap = header.bigEndian != HostIsBigEndian();
    bool ok = false;
    switch (header.type) {
    case AnalyzeDataType::UInt8: ok = ReadTyped<std::uint8_t>(in, offset, voxels, swap, data); break;
    case AnalyzeDataType::Int16: ok = ReadTyped<std::int16_t>(in, offset, voxels, swap, data); break;
    case AnalyzeDataType::Int32: ok = ReadTyped<std::int32_t>(in, offset, voxels, swap, data); break;
    case AnalyzeDataType::Float32: ok = ReadTyped<float>(in, offset, voxels, swap, data); break;
    case AnalyzeDataType::Float64: ok = ReadTyped<double>(in, offset, voxels, swap, data); break;
    }
    if (!ok)
        return FailAnalyze(error, "ERROR: Can not read ANALYZE image file" + QuotedAnalyzeName(imgPath) + "!");
    return true;
}

bool ReadAnalyzeImageAsFloat(const std::string& imgPath, const AnalyzeHeader& header, std::vector<float>& values,
                             std::string& error, std::uint64_t firstVolume, std::int64_t volumeCount)
{
    AnalyzeImageData data;
    if (!ReadAnalyzeImage(imgPath, header, data, error, firstVolume, volumeCount))
        return false;
    if (auto* f = std::get_if<std::vector<float>>(&data.values))
        values = std::move(*f);
    else
        values = data.ToFloat();
    return true;
}
