// The whole open of a functional project: a header, its slice files and the
// slice stack it may link, opened through OnOpenDocument on a document with
// its 2D view. Then what the program does next with a project: a time course,
// the conversion into a slice stack, and a save of the header.
//
// An input is a pack of files: the .fmr text, then parts separated by a line
// "--8<--"; a part that begins with "AMR\n" is the linked stack "anat.amr",
// the others are the slice files run-1.stc, run-2.stc, ... in order.
#include "fuzz/FuzzEntry.h"
#include "document/edits/AMRRescale.h"
#include "document/formats/FmrHeader.h"
#include "fuzz/FuzzDocument.h"
#include "view2d/render/DisplayBuffer.h"

#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kMaxParts = 300;

}  // namespace

GY_FUZZ_INITIALIZE(fuzz_open_fmr)
{
    gyfuzz::StartQt();
    return 0;
}

GY_FUZZ_TARGET(fuzz_open_fmr)
{
    gyfuzz::StartQt();
    gyfuzz::EmptyWorkFolder();
    const std::vector<std::string_view> parts =
        gyfuzz::SplitPacked(std::string_view(reinterpret_cast<const char*>(data), size), kMaxParts);
    const std::string fmr = gyfuzz::WriteWorkFile("run.fmr", parts[0].data(), parts[0].size());
    int slice = 0;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].substr(0, 4) == "AMR\n")
            gyfuzz::WriteWorkFile("anat.amr", parts[i].data() + 4, parts[i].size() - 4);
        else
            gyfuzz::WriteWorkFile("run-" + std::to_string(++slice) + ".stc", parts[i].data(), parts[i].size());
    }

    gyfuzz::OpenDocument o;
    const bool opened = o.doc->OnOpenDocument(fmr);
    gyfuzz::Note(opened ? "opened" : "refused");
    if (!opened)
        GYFUZZ_CHECK(o.messages.Count() > 0);  // every refused open says why
    if (opened) {
        const CDIB* buffer = o.view.GetBuffer();
        GYFUZZ_CHECK(buffer != nullptr);
        GYFUZZ_CHECK(buffer->GetBitsSize() <= kMaxDisplayBufferBytes);
        o.view.RenderBuffer();
        // The analyses load time courses; each slice file was compared with the header.
        GYFUZZ_CHECK(o.doc->LoadSTCSlice(1));
        GYFUZZ_CHECK(o.doc->WriteFMRHeader());
        FmrHeader back;
        GYFUZZ_CHECK(ReadFmrHeaderFile(fmr, back).status == FmrReadStatus::Ok);
    }
    // The conversion reads the first volume of each slice with the header's sizes.
    if (o.doc->m_nSlices > 0 && o.doc->m_nSlices <= kFmrMaxSlices) {
        AMRRescaleOptions options;
        options.newWidth = options.newHeight = 16;
        o.doc->ConvertFuncToAMR((gyfuzz::WorkFolder() / "converted.amr").string(), options);
    }
    return 0;
}
