// The lines of the "Document informations" dialog for a document.
#include "document/DocumentInfo.h"

#include "document/GyroluxDoc.h"
#include "platform/DIB.h"

#include <cstdio>

namespace {

// snprintf stops at 1023 characters plus the terminator, so a longer row, for instance one with a
// very long path, is cut short. The arguments reach it as C varargs: strings must be passed as
// c_str() and each argument must fit its conversion.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Just two spellings match: ".fmr" and ".FMR" do, ".Fmr" does not.
bool Is(const std::string& kind, const char* lower, const char* upper)
{
    return kind == lower || kind == upper;
}

}  // namespace

std::vector<std::string> DocumentInfoLines(const CGyroluxDoc& doc)
{
    std::vector<std::string> lines;
    lines.push_back("Document");
    lines.push_back(Format("\tName:\t%s", doc.m_strFileName.c_str()));

    const std::string& kind = doc.m_strDataType;
    // A kind that no branch matches keeps this row without a value column.
    std::string type = "\tType:";
    if (Is(kind, ".fmr", ".FMR"))
        type += "\tFunctional MRI data set";
    else if (Is(kind, ".vmr", ".VMR"))
        type += "\t3D MRI volume";
    else if (Is(kind, ".amr", ".AMR"))
        type += "\tAnatomical MRI";
    else if (Is(kind, ".bmp", ".BMP"))
        type += "\tBitmap";
    else if (Is(kind, ".slc", ".SLC"))
        type += "\tSingle image";
    else if (Is(kind, ".ima", ".IMA"))
        type += "\tSiemens image";
    lines.push_back(type);

    // Volumes leave here, so the project rows further down are not built for them.
    if (Is(kind, ".vmr", ".VMR")) {
        // The volume time course of a volume, when it has one: linked (its
        // file held open) or loaded into memory.
        if (doc.HasLinkedVTC() || doc.m_pVTCData) {
            lines.push_back("");
            lines.push_back("VTC");
            lines.push_back(Format("\tFile:\t%s", doc.m_strVTCFile.c_str()));
            lines.push_back(doc.HasLinkedVTC() ? "\tState:\tlinked" : "\tState:\tin working memory");
        }
        return lines;
    }
    if (!Is(kind, ".fmr", ".FMR"))
        return lines;

    lines.push_back(Format("\tResolution:\tX: %i  Y: %i", doc.m_nDimX, doc.m_nDimY));
    const bool namesAnatomy = !doc.m_strLoadAMRFile.empty() && doc.m_strLoadAMRFile != "<none>";
    if (namesAnatomy) {
        lines.push_back(Format("\tAnatomical scan:\t%s", doc.m_strLoadAMRFile.c_str()));
        // The name can be set while slice 0 is null; the resolution row is then left out.
        if (const CDIB* first = doc.m_apAMRSlices[0])
            lines.push_back(Format("\tAMR resolution:\tX: %i  Y: %i", first->GetWidth(), first->GetHeight()));
    } else {
        lines.push_back("\tRef.AMR:\t<none>");
    }

    lines.push_back("");
    lines.push_back("2D maps");
    // A map counts as present when the pointer to its first slice is set.
    if (doc.m_apMap2D1[0]) {
        lines.push_back(Format("\tMap 1:\t%s", doc.m_strMap2DFile1.c_str()));
        lines.push_back(Format("\tbased on:\t%s", doc.m_strMap2DName1.c_str()));
    } else {
        lines.push_back("\t<none>");
    }
    // The table holds pointers into doc, so nothing is copied and it must not outlive this call.
    const struct {
        float* const* maps;
        const std::string* file;
        const std::string* name;
    } others[] = {{doc.m_apMap2D2, &doc.m_strMap2DFile2, &doc.m_strMap2DName2},
                  {doc.m_apMap2D3, &doc.m_strMap2DFile3, &doc.m_strMap2DName3},
                  {doc.m_apMap2D4, &doc.m_strMap2DFile4, &doc.m_strMap2DName4}};
    int number = 2;
    for (const auto& map : others) {
        if (map.maps[0]) {
            lines.push_back(Format("\tMap %i:\t%s", number, map.file->c_str()));
            lines.push_back(Format("\tbased on:\t%s", map.name->c_str()));
        }
        // The number also advances past an absent map, so each map keeps its own number: with maps
        // 1 and 3 present the rows read "Map 1" and "Map 3".
        ++number;
    }
    return lines;
}
