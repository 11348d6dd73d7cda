#pragma once
// The secondary volume of a volume document in files: File > Load secondary
// VMR... and File > Save secondary VMR... (the file format:
// SecondaryVolumeFile.h).

#include <string>
#include <vector>

class CGyroluxDoc;
struct UnsavedWork;

// Reads the .vmr at path as the secondary volume: its first two sizes must be
// those of the document's volume, its third becomes m_nSecondaryDimZ. On
// success the file's path and name become m_strSecondaryVMRPath and
// m_strSecondaryVMRName, the title names it and the 2D view renders again. A
// refused or failed load shows its message and leaves the document as it was
// (the secondary volume held before stays).
bool LoadSecondaryVMR(CGyroluxDoc& doc, const std::string& path);

// Writes the secondary volume in the old layout with m_nSecondaryDimZ slices
// (the document's third size when that is not set); on success the path and
// name are stored as by loading. A document without a secondary volume shows
// "ERROR: No secondary VMR data set loaded!" and writes nothing.
// Over the file the secondary volume was read from it writes only while
// that is still the file read (or after the user agreed). The secondary
// volume has no unsaved changes afterwards.
bool SaveSecondaryVMR(CGyroluxDoc& doc, const std::string& path);
// The same file, written and nothing else changed (a kept copy).
bool WriteSecondaryVMRCopy(CGyroluxDoc& doc, const std::string& path);

// The two commands: a file prompt, then the routine above. Loading asks
// first to save the unsaved changes of the secondary volume held; saving
// answers whether it saved.
void OnLoadSecondaryVMR(CGyroluxDoc& doc);
bool OnSaveSecondaryVMR(CGyroluxDoc& doc);

// The secondary volume's unsaved changes as a piece of the document's unsaved
// work ("the secondary volume /d/p.vmr"): Yes saves it to its file (a prompt
// when it has none).
void AddSecondaryVolumeWork(CGyroluxDoc& doc, std::vector<UnsavedWork>& work);

// Their update rules: loading for ".vmr" documents, saving for ".vmr"
// documents that hold a secondary volume.
bool CanLoadSecondaryVMR(const CGyroluxDoc& doc);
bool CanSaveSecondaryVMR(const CGyroluxDoc& doc);
