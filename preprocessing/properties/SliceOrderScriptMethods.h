#pragma once
// The slice order of an FMR project repaired by scripts: "Reverse order" and
// "Un-Interleave" on the project's own slice files, the linked AMR and the
// project file, all-or-nothing (see UnInterleaveSTCFiles). Other document
// kinds return true and change nothing; a failure shows its message and
// returns false with it in `message`.

#include "preprocessing/properties/STCRenaming.h"

#include <string>

class CGyroluxDoc;

namespace gy {

// Most slices whose images the project keeps in its slice table.
inline constexpr int kScriptMaxSlices = 256;

// rename (optional) does the forward renames of the slice files.
bool ReverseSliceOrder(CGyroluxDoc& doc, std::string& message, const STCRenameFunction& rename = {});
bool UninterleaveSliceOrder(CGyroluxDoc& doc, std::string& message, const STCRenameFunction& rename = {});

}  // namespace gy
