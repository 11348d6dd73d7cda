#include "document/maps/MapDialogValues.h"

bool ExportMapValuesValues::SliceRange(int slices, int& first, int& last, std::string& message) const
{
    if (slices < 1) {
        message = "ERROR: The project has no slices to export.";
        return false;
    }
    if (bAllSlices) {
        first = 1;
        last = slices;
        return true;
    }
    if (nSliceNr < 1 || nSliceNr > slices) {
        message = "ERROR: Slice " + std::to_string(nSliceNr) + " is not a slice of the project (1 - " +
                  std::to_string(slices) + ").";
        return false;
    }
    first = last = nSliceNr;
    return true;
}

void VTCFilesValues::SetLoadIntoMemory(bool on)
{
    bLoadIntoMemory = on ? 1 : 0;
    if (on)
        bReference = 0;
}

void VTCFilesValues::SetReference(bool on)
{
    bReference = on ? 1 : 0;
    if (on)
        bLoadIntoMemory = 0;
}

void VTCFilesValues::Browse(const std::string& path, const std::string& shortName)
{
    strPath = path;
    strShortName = shortName;
    SetReference(true);
}

void VTCFilesValues::Detach()
{
    bLoadIntoMemory = 0;
    bReference = 0;
    bDetachChosen = true;
}

std::string VTCFilesValues::NothingLinkedReason() const
{
    if (!Detaching() || bDetachChosen)
        return {};
    if (strPath.empty())
        return "INFO: No .vtc file is linked: choose one with \"Browse...\".";
    return "INFO: No .vtc file is linked: tick \"Reference .VTC file\" or \"Load .VTC into working memory\" "
           "to link > " + strPath + " <.";
}
