/*
 * Moves the maps of a mesh to and from the bytes of a surface map file. A read passes the
 * extension check, a size limit and the parser, which fills a separate SmpFileContents; only a
 * complete result is moved into mesh.Maps. Load replaces the whole set, while Add appends to it
 * and falls back to Load on a mesh without maps. A save runs SmpWriteRefusal before
 * FormatSmpBytes, because the formatter narrows and caps values without reporting it. Parser and
 * formatter must keep the same field order.
 */
#include "surface/maps/SmpFile.h"

#include "platform/AsciiCase.h"
#include "platform/ByteReader.h"
#include "platform/FileIdentity.h"
#include "platform/ReplacingFile.h"
#include "surface/meshes/SurfaceMesh.h"

#include <algorithm>

const char* const kSmpCannotOpenMessage = "ERROR: Can not open surface statistical map file!";
const char* const kSmpVersionMessage =
    "ERROR: This version of surface statistical maps is not supported!\nPlease upgrade to the latest Gyrolux release.";
const char* const kSmpLoadVertexMessage =
    "ERROR: Surface map does not fit to mesh - different number of vertices expected.";
const char* const kSmpAddVertexMessage =
    "ERROR: Surface maps do not fit to mesh - different number of vertices expected.";
const char* const kSmpDamagedMessage = "ERROR: The surface statistical map file ends early or is damaged.";
const std::string kSmpLongNameText = "ERROR: A name in the surface statistical map file is longer than " +
                                     std::to_string(kSmpNameCapacity - 1) + " bytes.";
const char* const kSmpLongNameMessage = kSmpLongNameText.c_str();
const char* const kSmpExtensionMessage = "ERROR: Surface statistical map files need the extension \".smp\".";

namespace {

// The fixed bytes of a map before its name (versions 0/1 and 2), and the
// least bytes a map takes (an empty name's zero byte).
constexpr std::uint64_t kSmpOldMapFixed = 24;
// Twelve bytes more than the older layout: the cluster switch (1), two colours (6), the colour
// switch (1) and the transparency (4). A field added to the parser must be added here too, or the
// size checks no longer hold.
constexpr std::uint64_t kSmpNewMapFixed = 36;

// A zero-ended name of at most kSmpNameCapacity - 1 bytes; false with the message.
bool SmpReadName(ByteReader& r, std::string& out, std::string& message)
{
    // Collected in a local, so out keeps its old text when the name is refused.
    std::string text;
    std::uint8_t c = 0;
    while (r.U8(c)) {
        if (c == 0) {
            out = std::move(text);
            return true;
        }
        // Tested before the byte is appended, so a name of exactly kSmpNameCapacity - 1 bytes
        // passes if its zero byte comes next.
        if (text.size() >= static_cast<std::size_t>(kSmpNameCapacity - 1)) {
            message = kSmpLongNameMessage;
            return false;
        }
        text.push_back(static_cast<char>(c));
    }
    // Reached only when the bytes run out before the ending zero.
    message = kSmpDamagedMessage;
    return false;
}

std::string SmpMapsMessage(std::size_t maps)
{
    return "ERROR: " + std::to_string(maps) + " surface maps can not be stored: a surface statistical map file "
           "holds at most " + std::to_string(kSmpMaxMaps) + " maps. Nothing was written.";
}

}  // namespace

std::string SmpWriteRefusal(const SurfaceMapSet& s)
{
    // A negative map count counts as none, and a count above the stored maps is cut to them, as
    // FormatSmpBytes does.
    const std::size_t maps = std::min<std::size_t>(static_cast<std::size_t>(std::max(s.NrOfMaps, 0)), s.Maps.size());
    if (maps > static_cast<std::size_t>(kSmpMaxMaps))
        return SmpMapsMessage(maps);
    // Both values go into 16-bit fields. The lag count matters only for lag maps, since other
    // types are written with 0.
    if (s.MapType < 0 || s.MapType > 65535 || (s.MapType == kSmpTypeLag && (s.NrOfLags < 0 || s.NrOfLags > 65535)))
        return "ERROR: The map type or lag count of the surface maps does not fit in a surface statistical map "
               "file. Nothing was written.";
    // A zero byte inside a name would end it early on reading, and the rest of the name would then
    // be taken for the fields that follow.
    auto refuse = [](const std::string& name, const char* what) {
        std::string refusal = gy::StoredNameRefusal(name, what);
        if (refusal.empty() && name.find('\0') != std::string::npos)
            refusal = std::string("ERROR: The ") + what + " holds a zero byte. Nothing was written.";
        return refusal;
    };
    std::string refusal = refuse(s.MapSourceSRF, "source mesh name of the surface maps");
    for (std::size_t i = 0; i < maps && refusal.empty(); ++i)
        refusal = refuse(s.Maps[i].MapName, "surface map name");
    return refusal;
}

bool ParseSmpBytes(std::string_view bytes, int meshVertices, SmpReadMode mode, int meshMapType, int firstIndex,
                   SmpFileContents& out, std::string& message)
{
    // The result is filled step by step from here on, so after a false return it may hold part of
    // a file and must not be used.
    out = SmpFileContents{};
    message.clear();
    ByteReader r(bytes);
    std::uint16_t version = 0;
    if (!r.U16(version)) {
        message = kSmpDamagedMessage;
        return false;
    }
    if (version > kSmpWrittenVersion) {
        message = kSmpVersionMessage;
        return false;
    }
    std::int32_t nv = 0;
    if (!r.I32(nv)) {
        message = kSmpDamagedMessage;
        return false;
    }
    // The sign is tested as well as equality, because nv is later converted to unsigned sizes.
    if (nv != meshVertices || nv < 0) {
        message = mode == SmpReadMode::Load ? kSmpLoadVertexMessage : kSmpAddVertexMessage;
        return false;
    }
    std::uint16_t nMaps = 0, type = 0, lags = 0;
    if (!r.U16(nMaps) || !r.U16(type) || !r.U16(lags)) {
        message = kSmpDamagedMessage;
        return false;
    }
    // One map set has a single MapType for all its maps, so a file of another type can not be
    // appended.
    if (mode == SmpReadMode::Add && type != meshMapType) {
        message = kSmpTypeMismatchMessage;
        return false;
    }
    SurfaceMapSet& s = out.maps;
    s.MapType = type;
    s.NrOfLags = type == kSmpTypeLag ? lags : 0;
    if (!SmpReadName(r, s.MapSourceSRF, message))
        return false;
    const bool v2 = version >= 2;
    // The least bytes a map can take, with an empty name. For version 2 and 10 vertices this is 36
    // + 1 + 40 = 77, so 3 maps need at least 231 remaining bytes. The product is formed in 64
    // bits, where 65535 maps of the largest vertex count still fit.
    const std::uint64_t perMap = (v2 ? kSmpNewMapFixed : kSmpOldMapFixed) + 1 + 4ull * static_cast<std::uint64_t>(nv);
    if (static_cast<std::uint64_t>(nMaps) * perMap > r.Remaining()) {
        message = kSmpDamagedMessage;
        return false;
    }
    // Reserved only after the size check, so a damaged map count can not ask for memory the file
    // does not justify.
    s.Maps.reserve(nMaps);
    for (int i = 0; i < nMaps; ++i) {
        // Starting from the defaults gives versions 0 and 1 values for the fields they do not
        // store.
        SurfaceMap m = DefaultSurfaceMap(firstIndex + i, 0);
        // The fixed fields are read without single checks; the Failed test after them covers them
        // together, before any name or value is read.
        r.I32(m.ClusterSize);
        if (v2)
            r.U8(m.UseCluster);
        r.F32(m.ThreshMin);
        r.F32(m.ThreshMax);
        r.I32(m.DF1);
        r.I32(m.DF2);
        r.I32(m.MapReserved);
        if (v2) {
            std::uint8_t c[6] = {};
            r.Bytes(c, 6);
            m.ColorMin = PackSmpColor(c[0], c[1], c[2]);
            m.ColorMax = PackSmpColor(c[3], c[4], c[5]);
            r.U8(m.UseSMPColors);
            r.F32(m.TranspColor);
        }
        if (r.Failed()) {
            message = kSmpDamagedMessage;
            return false;
        }
        if (!SmpReadName(r, m.MapName, message))
            return false;
        // Can still fail after the earlier size check, which counted each name as one byte only.
        const unsigned char* values = r.Take(4ull * static_cast<std::uint64_t>(nv));
        if (!values) {
            message = kSmpDamagedMessage;
            return false;
        }
        m.MapValues.resize(static_cast<std::size_t>(nv));
        // Values are decoded one by one through a reader rather than copied, so the file's byte
        // order does not depend on the machine.
        ByteReader vr(values, 4ull * static_cast<std::size_t>(nv));
        for (float& f : m.MapValues)
            vr.F32(f);
        s.Maps.push_back(std::move(m));
    }
    out.version = version;
    s.NrOfMaps = nMaps;
    s.NrOfMapVertices = nv;
    // One zero entry per map; the number of shown maps is kept separately.
    s.ShownMaps.assign(nMaps, 0);
    return true;
}

std::string FormatSmpBytes(const SurfaceMapSet& s, int nrOfVertices)
{
    ByteWriter w;
    const int nMaps = std::clamp(std::min(s.NrOfMaps, static_cast<int>(s.Maps.size())), 0, kSmpMaxMaps);
    w.U16(kSmpWrittenVersion);
    w.I32(nrOfVertices);
    w.U16(static_cast<std::uint16_t>(nMaps));
    w.U16(static_cast<std::uint16_t>(s.MapType));
    w.U16(static_cast<std::uint16_t>(s.MapType == kSmpTypeLag ? s.NrOfLags : 0));
    w.Text(s.MapSourceSRF, true);
    for (int i = 0; i < nMaps; ++i) {
        const SurfaceMap& m = s.Maps[static_cast<std::size_t>(i)];
        w.I32(m.ClusterSize);
        w.U8(m.UseCluster);
        w.F32(m.ThreshMin);
        w.F32(m.ThreshMax);
        w.I32(m.DF1);
        w.I32(m.DF2);
        w.I32(m.MapReserved);
        // Red, green, blue, first for the low and then for the high colour, as the parser takes
        // them.
        for (std::uint32_t c : {m.ColorMin, m.ColorMax}) {
            w.U8(static_cast<std::uint8_t>(SmpRed(c)));
            w.U8(static_cast<std::uint8_t>(SmpGreen(c)));
            w.U8(static_cast<std::uint8_t>(SmpBlue(c)));
        }
        w.U8(m.UseSMPColors);
        w.F32(m.TranspColor);
        w.Text(m.MapName, true);
        // Writes exactly nrOfVertices values, as the header promises: missing ones become 0 and
        // surplus ones are dropped.
        for (int v = 0; v < nrOfVertices; ++v)
            w.F32(static_cast<std::size_t>(v) < m.MapValues.size() ? m.MapValues[static_cast<std::size_t>(v)] : 0.0f);
    }
    return std::move(w.Data());
}

bool HasSmpExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return gy::AsciiEndsWithNoCase(name, ".smp");
}

namespace {

bool SmpReadFile(SurfaceMesh& mesh, const std::string& path, SmpReadMode mode, SmpFileContents& out,
                 std::string& message)
{
    if (!HasSmpExtension(path)) {
        message = kSmpExtensionMessage;
        return false;
    }
    // No valid file is larger than its maps: the header, names of the
    // longest length and the values of the most maps.
    const std::uint64_t nv = static_cast<std::uint64_t>(std::max(mesh.NrOfVertices, 0));
    const std::uint64_t name = static_cast<std::uint64_t>(kSmpNameCapacity);
    // The 12 is the fixed header: version 2, vertex count 4, and 2 each for map count, type and
    // lags.
    const std::uint64_t largest = 12 + name + std::uint64_t{kSmpMaxMaps} * (kSmpNewMapFixed + name + 4 * nv);
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, largest, error)) {
        // The length tells an oversized file from one that can not be read. A negative length is
        // tested first, since converted to unsigned it would look huge.
        const std::int64_t length = FileLength(path);
        message = length >= 0 && static_cast<std::uint64_t>(length) > largest ? kSmpDamagedMessage
                                                                                : kSmpCannotOpenMessage;
        return false;
    }
    // Added maps continue the numbering: on a mesh with 2 maps, the first new one takes the
    // defaults of index 2.
    const int first = mode == SmpReadMode::Add ? std::max(mesh.Maps.NrOfMaps, 0) : 0;
    return ParseSmpBytes(bytes, mesh.NrOfVertices, mode, mesh.Maps.MapType, first, out, message);
}

}  // namespace

bool LoadSurfaceMaps(SurfaceMesh& mesh, const std::string& path, std::string& source, std::string& message)
{
    SmpFileContents file;
    if (!SmpReadFile(mesh, path, SmpReadMode::Load, file, message))
        return false;
    // This display setting is not stored in the file, so it is carried over the replacement of the
    // set.
    const int showCorrelation = mesh.Maps.ShowCorrelationValues;
    mesh.Maps = std::move(file.maps);
    mesh.Maps.ShowCorrelationValues = showCorrelation;
    mesh.Maps.MapFileName = path;
    // The list starts anew with this file, whereas AddSurfaceMaps appends to it.
    mesh.Maps.ReadFrom = {HeldFilePath(path)};
    mesh.Maps.NrOfShownMaps = 0;
    source = mesh.Maps.MapSourceSRF;
    return true;
}

bool AddSurfaceMaps(SurfaceMesh& mesh, const std::string& path, std::string& source, std::string& message)
{
    if (mesh.Maps.NrOfMaps <= 0)
        return LoadSurfaceMaps(mesh, path, source, message);
    SmpFileContents file;
    if (!SmpReadFile(mesh, path, SmpReadMode::Add, file, message))
        return false;
    // Counted before the mesh is touched, so a refusal leaves its maps as they were.
    const std::size_t together = static_cast<std::size_t>(mesh.Maps.NrOfMaps) + file.maps.Maps.size();
    if (together > static_cast<std::size_t>(kSmpMaxMaps)) {
        message = "ERROR: The " + std::to_string(file.maps.Maps.size()) + " maps of the file were not added to the " +
                  std::to_string(mesh.Maps.NrOfMaps) + " maps of the mesh: a surface statistical map file holds at "
                  "most " + std::to_string(kSmpMaxMaps) + " maps.";
        return false;
    }
    SurfaceMapSet& s = mesh.Maps;
    // Drops entries beyond the map count, so the first added map gets index NrOfMaps.
    s.Maps.resize(static_cast<std::size_t>(s.NrOfMaps));
    for (SurfaceMap& m : file.maps.Maps)
        s.Maps.push_back(std::move(m));
    s.NrOfMaps = static_cast<std::int32_t>(s.Maps.size());
    // The shown selection is cleared and its list resized to the new number of maps.
    s.NrOfShownMaps = 0;
    s.ShownMaps.assign(s.Maps.size(), 0);
    s.MapSourceSRF = file.maps.MapSourceSRF;
    s.MapFileName = path;
    s.ReadFrom.push_back(HeldFilePath(path));
    source = s.MapSourceSRF;
    return true;
}

bool SaveSurfaceMaps(SurfaceMesh& mesh, const std::string& path, std::string& message)
{
    // A mesh without maps gives false with an empty message, so callers can not rely on a text.
    message.clear();
    if (mesh.Maps.NrOfMaps <= 0)
        return false;
    if (!HasSmpExtension(path)) {
        message = kSmpExtensionMessage;
        return false;
    }
    message = SmpWriteRefusal(mesh.Maps);
    if (!message.empty())
        return false;
    std::string error;
    if (!WriteFileReplacing(path, FormatSmpBytes(mesh.Maps, mesh.NrOfVertices), error)) {
        message = "ERROR: Can not write surface statistical map file!\n" + error;
        return false;
    }
    // Changed only after the write succeeded.
    mesh.Maps.MapFileName = path;
    return true;
}
