// The small text files of the 2D view's dialogs: intensity (.ilt), overlay
// (.olt) and multi-map (.mol) look-up tables and text labels (.lbl). The
// first byte of an input chooses the format; the rest is the file. A refused
// file gives an "ERROR:" message and leaves the table it was read into as it
// was; an accepted one writes and reads back the same values.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "view2d/display/LookUpTableFiles.h"
#include "view2d/display/TextLabelFile.h"

#include <string>

namespace {

template <class T>
void CheckKeyedTable(const std::string& text, bool (*parse)(const std::string&, T&, const std::string&, std::string&),
                     std::string (*format)(const T&))
{
    T start;
    start.r[0] = 17;
    T table = start;
    std::string message;
    if (!parse(text, table, "in.txt", message)) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(message.rfind("ERROR: ", 0) == 0);
        GYFUZZ_CHECK(table == start);
        return;
    }
    gyfuzz::Note("read");
    T back;
    GYFUZZ_CHECK(parse(format(table), back, "out.txt", message));
    GYFUZZ_CHECK(back == table);
}

void CheckLabels(const std::string& text)
{
    gy::TextLabelSet set;
    set.texts = {"kept"};
    set.points.assign(gy::kTextLabelInts, 3);
    std::string message;
    if (!gy::ParseTextLabelFile(text, set, "in.lbl", message)) {
        gyfuzz::Note("refused");
        GYFUZZ_CHECK(message.rfind("ERROR: ", 0) == 0);
        GYFUZZ_CHECK(set.Count() == 1 && set.texts[0] == "kept");
        return;
    }
    gyfuzz::Note("read");
    GYFUZZ_CHECK(set.points.size() == static_cast<std::size_t>(set.Count()) * gy::kTextLabelInts);
    // Every label took at least seven numbers of the file.
    GYFUZZ_CHECK(set.points.size() <= text.size());
    gy::TextLabelSet back;
    GYFUZZ_CHECK(gy::ParseTextLabelFile(gy::FormatTextLabelFile(set), back, "out.lbl", message));
    GYFUZZ_CHECK(back.Count() == set.Count());
    GYFUZZ_CHECK(back.points == set.points);
    GYFUZZ_CHECK(back.fontHeight == set.fontHeight && back.penColor == set.penColor);
}

}  // namespace

GY_FUZZ_TARGET(fuzz_view2d_tables)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: {
        gy::GreyTable current, loaded, start;
        current.r[5] = 99;
        start.g[7] = 3;
        loaded = start;
        std::string message;
        if (gy::ParseIltFile(text, current, loaded, "in.ilt", message)) {
            gyfuzz::Note("read");
            for (int i = gy::kIltRecords; i < 226; ++i)
                GYFUZZ_CHECK(loaded.r[i] == start.r[i] && loaded.g[i] == start.g[i] && loaded.b[i] == start.b[i]);
        } else {
            gyfuzz::Note("refused");
            GYFUZZ_CHECK(message.rfind("ERROR: ", 0) == 0);
            GYFUZZ_CHECK(loaded == start);
        }
        break;
    }
    case 1:
        CheckKeyedTable<gy::OverlayColors>(text, &gy::ParseOltFile, &gy::FormatOltFile);
        break;
    case 2:
        CheckKeyedTable<gy::MultiMapColors>(text, &gy::ParseMolFile, &gy::FormatMolFile);
        break;
    default:
        CheckLabels(text);
        break;
    }
    return 0;
}
