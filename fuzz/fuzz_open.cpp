// The whole open of a document as the program does it: OnOpenDocument (the
// archive read for bitmap documents) on a document with its 2D view on the
// offscreen platform. A file is refused with a message, or it opens with a
// buffer within the view's cap, and then saves and opens again.
//
// One target per kind: fuzz_open_vmr, fuzz_open_amr and fuzz_open_bmp. A
// libFuzzer build makes one program of each (GY_FUZZ_OPEN_VMR, _AMR or _BMP
// names the one); a replay program holds all three.
#include "fuzz/FuzzDocument.h"
#include "fuzz/FuzzEntry.h"
#include "view2d/render/DisplayBuffer.h"

namespace {

bool OpenAs(gyfuzz::OpenDocument& o, const std::string& path, const std::string& kind)
{
    if (kind == ".bmp") {
        o.doc->m_strDataType = ".bmp";  // bitmap documents are read through the archive
        return o.doc->Serialize(false, path);
    }
    return o.doc->OnOpenDocument(path);
}

int FuzzOpen(const std::string& kind, const std::uint8_t* data, std::size_t size)
{
    gyfuzz::StartQt();
    gyfuzz::EmptyWorkFolder();
    const std::string path = gyfuzz::WriteWorkFile("in" + kind, data, size);
    std::string saved;
    {
        gyfuzz::OpenDocument o;
        if (!OpenAs(o, path, kind)) {
            gyfuzz::Note("refused");
            GYFUZZ_CHECK(o.messages.Count() > 0);  // every refusal says why
            return 0;
        }
        gyfuzz::Note("opened");
        const CDIB* buffer = o.view.GetBuffer();
        GYFUZZ_CHECK(buffer != nullptr);
        GYFUZZ_CHECK(buffer->GetWidth() <= kMaxDisplayBufferSide && buffer->GetHeight() <= kMaxDisplayBufferSide);
        GYFUZZ_CHECK(buffer->GetBitsSize() <= kMaxDisplayBufferBytes);
        o.view.RenderBuffer();
        // What was read is written back and opens again.
        saved = (gyfuzz::WorkFolder() / ("saved" + kind)).string();
        if (kind == ".bmp")
            return 0;  // a bitmap document saves the view's picture, not its file
        GYFUZZ_CHECK(o.doc->SaveDocumentFile(saved));
    }
    gyfuzz::OpenDocument again;
    GYFUZZ_CHECK(OpenAs(again, saved, kind));
    return 0;
}

}  // namespace

#if defined(GY_FUZZ_REPLAY) || defined(GY_FUZZ_OPEN_VMR)
GY_FUZZ_INITIALIZE(fuzz_open_vmr)
{
    gyfuzz::StartQt();
    return 0;
}
GY_FUZZ_TARGET(fuzz_open_vmr)
{
    return FuzzOpen(".vmr", data, size);
}
#endif

#if defined(GY_FUZZ_REPLAY) || defined(GY_FUZZ_OPEN_AMR)
GY_FUZZ_INITIALIZE(fuzz_open_amr)
{
    gyfuzz::StartQt();
    return 0;
}
GY_FUZZ_TARGET(fuzz_open_amr)
{
    return FuzzOpen(".amr", data, size);
}
#endif

#if defined(GY_FUZZ_REPLAY) || defined(GY_FUZZ_OPEN_BMP)
GY_FUZZ_INITIALIZE(fuzz_open_bmp)
{
    gyfuzz::StartQt();
    return 0;
}
GY_FUZZ_TARGET(fuzz_open_bmp)
{
    return FuzzOpen(".bmp", data, size);
}
#endif
