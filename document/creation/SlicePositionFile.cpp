/*
 * Writes, rewrites and reads back the text of a slice position file. FormatSlicePositionFile lays
 * out the fixed keys, with the slab centre and the gap worked out from the slice centres, and
 * leaves the order lines to FormatSliceOrderRecordLines. WithSliceOrderRecord strips those lines
 * from an existing text and appends new ones through the same helper, so both give one layout.
 * ParseSliceOrderRecord reads only the order part back, and MovedSliceOrderRecord renumbers it
 * when slices change places. An empty list stands for an order that is not known.
 */
#include "document/creation/SlicePositionFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

// Measures from centre to centre, so n slices have n - 1 steps. Three slices of 3 mm with outer
// centres 8 mm apart give (8 - 2 x 3) / 2 = 1; at 4 mm apart they overlap and give -1.
double SlicePositionGap(const SlicePositions& p)
{
    if (p.siemensMosaic || p.sliceGap >= 0.0)
        return p.sliceGap;
    if (p.slices < 2)
        return 0.0;
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k)
        d2 += (p.last[k] - p.first[k]) * (p.last[k] - p.first[k]);
    const double n1 = p.slices - 1;
    return (std::sqrt(d2) - n1 * p.sliceThickness) / n1;
}

void SlicePositionTranslation(const SlicePositions& p, double t[3])
{
    // Only the last centre is known here, so the slab centre is reached from it by half of D, the
    // distance between the outer centres. For 31 slices of 3 mm with a gap of 1 mm, D is 120; a
    // column direction of (0, 1, 0) leaves y alone and lowers z by 60.
    if (p.siemensMosaic) {
        const double D = (p.slices - 1) * (p.sliceThickness + p.sliceGap);
        t[0] = p.last[0];
        t[1] = p.last[1] + D * p.colDir[2] * 0.5;
        t[2] = p.last[2] - D * p.colDir[1] * 0.5;
        return;
    }
    for (int k = 0; k < 3; ++k)
        t[k] = (p.first[k] + p.last[k]) / 2.0;
}

namespace {

// 0 to 2 for FirstSliceX/Y/Z, 3 to 5 for LastSliceX/Y/Z, else -1.
int SliceCentreKey(const std::string& key)
{
    static const char* const kKeys[6] = {"FirstSliceX:", "FirstSliceY:", "FirstSliceZ:",
                                         "LastSliceX:",  "LastSliceY:",  "LastSliceZ:"};
    for (int k = 0; k < 6; ++k)
        if (key == kKeys[k])
            return k;
    return -1;
}

// The text followed by the record's lines.
std::string FormatSliceOrderRecordLines(std::string text, const SliceOrderRecord& record, bool vmr)
{
    if (record.hasCentres) {
        char b[512];
        std::snprintf(b, sizeof b,
                      "FirstSliceX:      %10.6f\n"
                      "FirstSliceY:      %10.6f\n"
                      "FirstSliceZ:      %10.6f\n"
                      "LastSliceX:       %10.6f\n"
                      "LastSliceY:       %10.6f\n"
                      "LastSliceZ:       %10.6f\n",
                      record.first[0], record.first[1], record.first[2], record.last[0], record.last[1],
                      record.last[2]);
        text += b;
    }
    text += "SliceFileOrder:   " + SliceNumberList(record.fileOrder) + "\n";
    if (!vmr)
        text += "SliceAcquisitionOrder: " + SliceNumberList(record.acquisition) + "\n";
    return text;
}

}  // namespace

std::string FormatSlicePositionFile(const SlicePositions& p)
{
    double t[3];
    SlicePositionTranslation(p, t);
    const double gap = SlicePositionGap(p);
    char b[2048];
    std::snprintf(b, sizeof b,
                  "FileVersion:               2\n"
                  "ProjectType:             %s\n"
                  "NrOfSlices:       %10.0f\n"
                  "TranslationX:     %10.6f\n"
                  "TranslationY:     %10.6f\n"
                  "TranslationZ:     %10.6f\n"
                  "RowDirX:          %10.6f\n"
                  "RowDirY:          %10.6f\n"
                  "RowDirZ:          %10.6f\n"
                  "ColDirX:          %10.6f\n"
                  "ColDirY:          %10.6f\n"
                  "ColDirZ:          %10.6f\n"
                  "MatrixRows:       %10.0f\n"
                  "MatrixCols:       %10.0f\n"
                  "FoVRows:          %10.0f\n"
                  "FoVCols:          %10.0f\n"
                  "SliceThickness:   %10.6f\n"
                  "GapThickness:     %10.6f\n"
                  "CoordinateSystem: %10i\n",
                  p.vmr ? "VMR" : "FMR", static_cast<double>(p.slices), t[0], t[1], t[2], p.rowDir[0], p.rowDir[1],
                  p.rowDir[2], p.colDir[0], p.colDir[1], p.colDir[2], static_cast<double>(p.rows),
                  static_cast<double>(p.columns), static_cast<double>(p.fovRows), static_cast<double>(p.fovColumns),
                  p.sliceThickness, gap, p.coordinateSystem);
    SliceOrderRecord record;
    record.present = true;
    // One slice has no direction to record and a mosaic has no first centre, so neither gets the
    // six centre lines.
    record.hasCentres = !p.siemensMosaic && p.slices >= 2;
    std::copy(p.first, p.first + 3, record.first);
    std::copy(p.last, p.last + 3, record.last);
    record.fileOrder = p.fileOrder;
    record.acquisition = p.acquisition;
    return FormatSliceOrderRecordLines(b, record, p.vmr);
}

// The project type is picked up while copying, because it decides whether the acquisition line is
// written; a text without ProjectType is treated as FMR. The kept lines stay in their order.
std::string WithSliceOrderRecord(const std::string& text, const SliceOrderRecord& record)
{
    std::string kept;
    std::istringstream lines(text);
    std::string line;
    bool vmr = false;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key, value;
        in >> key >> value;
        if (SliceCentreKey(key) >= 0 || key == "SliceFileOrder:" || key == "SliceAcquisitionOrder:")
            continue;
        vmr = vmr || (key == "ProjectType:" && value == "VMR");
        kept += line + "\n";
    }
    return FormatSliceOrderRecordLines(kept, record, vmr);
}

// `moved` must name each of 1 to n once, a file order that is not empty must hold n entries, and
// acquisition entries must lie in 1 to n: all serve as indices without a check.
SliceOrderRecord MovedSliceOrderRecord(const SliceOrderRecord& record, const std::vector<int>& moved)
{
    SliceOrderRecord r = record;
    const int n = static_cast<int>(moved.size());
    std::vector<int> now(static_cast<std::size_t>(n) + 1, 0);  // where each old slice is now
    // Inverts `moved`: {3, 1, 2} gives now[3] = 1, now[1] = 2 and now[2] = 3. Place 0 stays
    // unused.
    for (int k = 1; k <= n; ++k)
        now[static_cast<std::size_t>(moved[static_cast<std::size_t>(k - 1)])] = k;
    // The file order is indexed by slice, so its entries change places: with {3, 1, 2}, files 2 3
    // 1 become 1 2 3. The source is `record`, since r is being overwritten.
    if (!record.fileOrder.empty())
        for (int k = 1; k <= n; ++k)
            r.fileOrder[static_cast<std::size_t>(k - 1)] =
                record.fileOrder[static_cast<std::size_t>(moved[static_cast<std::size_t>(k - 1)] - 1)];
    // The acquisition order holds slices as values, so the numbers change and the places stay: 1 2
    // 3 becomes 2 3 1 in the same example.
    for (int& slice : r.acquisition)
        slice = now[static_cast<std::size_t>(slice)];
    // With {3, 1, 2}, a is 1 and b is 0.5: the new first centre is the old last one, the new last
    // centre the midpoint. Fewer than two slices would divide by zero.
    if (record.hasCentres && n >= 2) {
        // The old slice m lies (m - 1) / (n - 1) of the way from the first to the last.
        const double a = double(moved.front() - 1) / (n - 1), b = double(moved.back() - 1) / (n - 1);
        for (int k = 0; k < 3; ++k) {
            const double d = record.last[k] - record.first[k];
            r.first[k] = record.first[k] + a * d;
            r.last[k] = record.first[k] + b * d;
        }
    }
    return r;
}

std::string SliceNumberList(const std::vector<int>& slices)
{
    if (slices.empty())
        return "unknown";
    std::string text;
    for (int k : slices)
        text += (text.empty() ? "" : " ") + std::to_string(k);
    return text;
}

namespace {

// The numbers of a list that must name each of the slices 1 to n once.
bool ReadSliceList(const std::string& value, int slices, std::vector<int>& list, const char* key, std::string& error)
{
    list.clear();
    std::istringstream in(value);
    std::string word;
    std::vector<char> seen(static_cast<std::size_t>(std::max(slices, 0)) + 1, 0);
    while (in >> word) {
        // The word counts only when it stands alone; with more behind it the list is still empty
        // at the count check below.
        if (word == "unknown" && list.empty()) {
            if (in >> word)
                break;  // more after "unknown": no list
            return true;
        }
        char* end = nullptr;
        const long k = std::strtol(word.c_str(), &end, 10);
        // The range is tested before `seen` is indexed, so the order of these conditions matters.
        // A repeated number fails on `seen`.
        if (*end != '\0' || k < 1 || k > slices || seen[static_cast<std::size_t>(k)]) {
            list.clear();
            error = std::string(key) + " names \"" + word + "\", which is not one of the slices 1 to " +
                    std::to_string(slices) + " named once";
            return false;
        }
        seen[static_cast<std::size_t>(k)] = 1;
        list.push_back(static_cast<int>(k));
    }
    // Repeated and out-of-range numbers have been turned away by now, so a full count means that
    // every slice is named.
    if (static_cast<int>(list.size()) != slices) {
        list.clear();
        error = std::string(key) + " does not name each of the " + std::to_string(slices) + " slices";
        return false;
    }
    return true;
}

}  // namespace

// A text without any record key gives true with `present` false. After a false return, `record`
// may hold what was read before the bad line.
bool ParseSliceOrderRecord(const std::string& text, int slices, SliceOrderRecord& record, std::string& error)
{
    record = SliceOrderRecord{};
    error.clear();
    std::istringstream lines(text);
    std::string line;
    int centres = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream in(line);
        std::string key;
        if (!(in >> key))
            continue;
        std::string value;
        std::getline(in, value);
        if (const int c = SliceCentreKey(key); c >= 0) {
            char* end = nullptr;
            // A blank value makes find_first_not_of return npos; the min turns that into an empty
            // number, which is then refused, where substr would throw.
            const std::string number = value.substr(std::min(value.size(), value.find_first_not_of(' ')));
            const double v = std::strtod(number.c_str(), &end);
            if (end == number.c_str() || !std::isfinite(v) || std::fabs(v) > 1.0e6) {
                error = key + " \"" + number + "\" is no coordinate";
                return false;
            }
            (c < 3 ? record.first : record.last)[c % 3] = v;
            centres |= 1 << c;
            record.present = true;
        } else if (key == "SliceFileOrder:") {
            record.present = true;
            if (!ReadSliceList(value, slices, record.fileOrder, "SliceFileOrder", error))
                return false;
        } else if (key == "SliceAcquisitionOrder:") {
            record.present = true;
            if (!ReadSliceList(value, slices, record.acquisition, "SliceAcquisitionOrder", error))
                return false;
        }
    }
    // Each of the six centre keys has set its own bit, 0 to 5. Five of the six lines leave
    // hasCentres false.
    record.hasCentres = centres == 0x3f;
    return true;
}
