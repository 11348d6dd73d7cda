// The DICOM element walker that every DICOM reader and writer uses: any bytes
// are walked to their end without reading outside them; every element it
// reports lies inside the data, offsets only grow, and a skip never moves
// past the end.
#include "fuzz/FuzzEntry.h"
#include "document/dicom/DicomWalker.h"
#include "fuzz/FuzzSupport.h"

GY_FUZZ_TARGET(fuzz_dicom_walker)
{
    DicomLayout layout;
    const DicomProbe probe = ProbeDicomLayout(data, size, layout);
    gyfuzz::Note(probe == DicomProbe::Ok ? "layout" : probe == DicomProbe::NoPixelData ? "no pixel data" : "no meta");
    GYFUZZ_CHECK(layout.nStart <= size);
    if (probe == DicomProbe::Ok)
        GYFUZZ_CHECK(layout.nPixelTagOffset + 4 <= size && layout.nPixelTagOffset % 2 == 0);
    DicomElementWalker walker(data, size, layout);
    DicomElement e;
    std::size_t last = 0, elements = 0;
    while (walker.Next(e)) {
        ++elements;
        GYFUZZ_CHECK(e.offset >= last || elements == 1);
        GYFUZZ_CHECK(e.valueOffset > e.offset && e.valueOffset <= size);
        GYFUZZ_CHECK(e.lengthOffset >= e.offset && e.lengthOffset + e.lengthBytes <= e.valueOffset);
        last = e.offset;
        if (!e.Undefined() && e.length <= walker.BytesLeft(e)) {
            // Values read inside the data.
            if (e.length >= 2)
                (void)walker.ValueU16(e);
            if (e.length >= 4)
                (void)walker.ValueU32(e);
            const std::string_view text = walker.ValueText(e, 64);
            GYFUZZ_CHECK(text.size() <= e.length && text.size() <= 64);
            (void)DicomTextNumber(text);
            double values[6];
            (void)DicomTextNumbers(text, values, 6);
            (void)DicomTextInteger(text);
        }
        const std::size_t before = walker.Pos();
        if (walker.Skip(e))
            GYFUZZ_CHECK(walker.Pos() >= before && walker.Pos() <= size);
        else
            GYFUZZ_CHECK(walker.Pos() == before);
        GYFUZZ_CHECK(elements <= size);  // every element takes at least one byte
    }
    return 0;
}
