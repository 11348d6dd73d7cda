// .fmr project headers: every malformed header is refused with a message, and
// whatever the reader takes, the writer writes (no value the reader accepts is
// refused by the writer, nothing written is refused by the reader), and the
// text written is stable: read and written again it is the same.
#include "fuzz/FuzzEntry.h"
#include "document/formats/FmrHeader.h"
#include "fuzz/FuzzSupport.h"

GY_FUZZ_TARGET(fuzz_fmr_header)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FmrHeader h;
    const FmrReadResult r = ParseFmrHeader(text, h, "fuzz.fmr");
    gyfuzz::Note(r.status == FmrReadStatus::Ok ? "read" : "refused");
    if (r.status != FmrReadStatus::Ok) {
        GYFUZZ_CHECK(!r.message.empty());
        GYFUZZ_CHECK(h.nFileVersion == -1 && h.nVolumes == 0);  // nothing taken over
        return 0;
    }
    GYFUZZ_CHECK(h.nVolumes >= 1 && h.nVolumes <= kFmrMaxVolumes);
    GYFUZZ_CHECK(h.nSlices >= 1 && h.nSlices <= kFmrMaxSlices);
    GYFUZZ_CHECK(h.nLayoutColumns >= 1 && h.nLayoutColumns <= kFmrMaxLayoutColumns);
    GYFUZZ_CHECK(h.nLayoutRows >= 1 && h.nLayoutRows <= kFmrMaxLayoutRows);
    GYFUZZ_CHECK(h.nZoomLevel >= 1 && h.nZoomLevel <= kFmrMaxZoomLevel);
    GYFUZZ_CHECK(h.nImageIndex >= 0 && static_cast<long long>(h.nImageIndex) < 1LL * h.nVolumes * h.nSlices);

    std::string written, error;
    GYFUZZ_CHECK(FormatFmrHeader(h, 2, written, error));
    FmrHeader back;
    const FmrReadResult again = ParseFmrHeader(written, back, "fuzz.fmr");
    GYFUZZ_CHECK(again.status == FmrReadStatus::Ok);
    std::string rewritten;
    GYFUZZ_CHECK(FormatFmrHeader(back, 2, rewritten, error));
    GYFUZZ_CHECK(rewritten == written);
    GYFUZZ_CHECK(back.nVolumes == h.nVolumes && back.nSlices == h.nSlices && back.nDimX == h.nDimX &&
                 back.nDimY == h.nDimY && back.strPrefix == h.strPrefix && back.strLoadAMRFile == h.strLoadAMRFile);
    return 0;
}
