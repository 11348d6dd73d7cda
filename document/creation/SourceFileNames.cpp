/*
 * Works out which source file holds a given slice and volume of a project, and lists the files to
 * choose from. With scheme 4 a name is looked up by its place in a sorted list, counted from a
 * start index; otherwise it is composed from prefix, delimiter, padded numbers and extension, in a
 * pattern that depends on the image type. ListSourceFolder and FindFirstSourceFile yield such a
 * list and a start index. ListGESeries gathers a series spread over numbered folders, and
 * CheckGESeries then looks for gaps in its image numbers.
 */
#include "document/creation/SourceFileNames.h"

#include "math/Sort.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsMultiImageUser(const SourceNaming& n, int singleFuncType)
{
    return n.userType && n.userMultiImage && n.userSingleFuncType == singleFuncType;
}

// `index` counts from 0 but the message from 1: index 10 in a list of 10 files is reported as file
// number 11.
bool ListEntry(const SourceNaming& n, long long index, std::string& name, std::string& error)
{
    if (index < 0 || index >= static_cast<long long>(n.list.size())) {
        error = "ERROR: The alphanumerically sorted list of source files holds " + std::to_string(n.list.size()) +
                " files; the image asked for is file number " + std::to_string(index + 1) +
                ", which the folder does not hold.";
        return false;
    }
    name = n.list[static_cast<std::size_t>(index)];
    return true;
}

char FirstOf(const std::string& text)
{
    return text.empty() ? '\0' : text[0];
}

}  // namespace

// FunctionalSourceName uses this as the distance in the list from one slice's files to the next,
// so skipped volumes count too: 200 volumes with 2 skipped give 202.
int SourceNaming::Vall() const
{
    if (firstVolumeProject && firstVolumeProjectVolumes > 0)
        return firstVolumeProjectVolumes + skipVolumes;
    return volumes + skipVolumes;
}

long long SourceNaming::VolumeNumber(int j) const
{
    return static_cast<long long>(firstVolume) + skipVolumes + j;
}

// Pads but never cuts: 7 with 3 digits gives "007", while 1234 stays "1234".
std::string PadNumber(long long n, int digits)
{
    std::string text = std::to_string(n);
    if (digits > 0 && static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

// `slice` and `j` count from 0. Only the list scheme can fail; a composed name is returned without
// asking whether the file exists. The first case that fits wins, so the order of the branches
// matters.
bool FunctionalSourceName(const SourceNaming& n, int slice, int j, std::string& name, std::string& error)
{
    const long long v = static_cast<long long>(n.skipVolumes) + j;
    const long long s = static_cast<long long>(n.firstFile) + slice;
    const std::string& P = n.prefix;
    const std::string& D = n.delimiter;
    const std::string& E = n.extension;

    if (n.scheme == 4) {
        const long long F = n.first;
        if (n.type == "ANALYZE") {
            // ListSourceFolder keeps both .img and .hdr files, so one image to the next is a step
            // of 2, which counts on a pair sorting side by side. With 20 slices, volume 2 and
            // slice 3 lie 2 x (2 x 20 + 3) = 86 entries after F.
            if (n.analyzeSliceFiles)
                return ListEntry(n, F + 2 * (v * n.slices + slice), name, error);
            if (n.analyze4D)
                return ListEntry(n, F, name, error);
            return ListEntry(n, F + 2 * v, name, error);
        }
        if (n.type == "BSHORT")
            return ListEntry(n, F + slice, name, error);
        if (IsMultiImageUser(n, 4))
            return ListEntry(n, F + v, name, error);
        if (IsMultiImageUser(n, 3))
            return ListEntry(n, F + slice, name, error);
        if (n.type == "Brameko" || IsMultiImageUser(n, 1) || IsMultiImageUser(n, 2))
            return ListEntry(n, F, name, error);
        // Here the volumes of one slice stand together before the next slice begins. With Vall() =
        // 100, slice 2 of volume 5 is entry F + 205; a first-volume project takes F + 200 whatever
        // j is.
        if (n.slicesTimesTime && n.firstVolumeProject)
            return ListEntry(n, F + static_cast<long long>(slice) * n.Vall(), name, error);
        if (n.slicesTimesTime)
            return ListEntry(n, F + static_cast<long long>(slice) * n.Vall() + v, name, error);
        return ListEntry(n, F + v * n.slices + slice, name, error);
    }

    // Image numbers restart in each volume or run on through the series. With firstFile 1, 20
    // slices, volume 2 and slice 3, s is 4 and the number is 4 or 2 x 20 + 4 = 44.
    const std::string img = PadNumber(n.imageNumberPerVolume ? s : v * n.slices + s, n.fileDigits);
    const std::string vol = PadNumber(n.VolumeNumber(j), n.volumeDigits);
    if (n.type == "MA") {
        name = P + "." + PadNumber(v * n.slices + s, n.fileDigits);
    } else if (n.type == "ANALYZE" || IsMultiImageUser(n, 4)) {
        name = P + D + PadNumber(n.firstFile + v, n.fileDigits) + "." + E;
    } else if (n.type == "BSHORT" || IsMultiImageUser(n, 3)) {
        name = P + D + PadNumber(s, n.fileDigits) + "." + E;
    } else if (n.type == "Brameko" || IsMultiImageUser(n, 1) || IsMultiImageUser(n, 2)) {
        name = P + "." + E;
    } else if (n.fixedVolumeNumber) {
        name = P + (n.type == "GE_MR" ? std::string(1, FirstOf(D)) : D) + img + "." + E;
    } else if (P.empty()) {
        name = vol + D + img + "." + E;
    } else if (n.type == "GE_MR") {
        // The two delimiter characters go to different places: "_-" gives prefix, "_", volume,
        // "-", image. With a single character the volume and image numbers adjoin.
        const std::string d0 = D.size() > 0 ? D.substr(0, 1) : std::string();
        const std::string d1 = D.size() > 1 ? D.substr(1, 1) : std::string();
        name = P + d0 + vol + d1 + img + "." + E;
    } else {
        name = P + D + vol + D + img + "." + E;
    }
    return true;
}

bool AnatomicalSourceName(const SourceNaming& n, int i, bool vmr, std::string& name, std::string& error)
{
    const bool multi = n.userType && n.userMultiImage;
    if (n.scheme == 4) {
        const long long F = n.first;
        // Only a VMR steps through separate ANALYZE slice files, two entries at a time; the next
        // test sends the other ANALYZE cases to the one file at F.
        if (n.type == "ANALYZE" && vmr && n.analyzeSliceFiles)
            return ListEntry(n, F + 2LL * i, name, error);
        if (n.type == "ANALYZE" || n.type == "BSHORT" || multi)
            return ListEntry(n, F, name, error);
        return ListEntry(n, F + i, name, error);
    }
    if (n.type == "ANALYZE" || n.type == "BSHORT" || multi) {
        name = n.prefix + "." + n.extension;
        return true;
    }
    const std::string num = PadNumber(static_cast<long long>(n.firstFile) + i, n.fileDigits);
    if (n.type == "MA" || (vmr && n.type == "DCMPI")) {
        name = n.prefix + "." + num;
    } else {
        const std::string d = n.type == "GE_MR" ? std::string(1, FirstOf(n.delimiter)) : n.delimiter;
        name = n.prefix + d + num + "." + n.extension;
    }
    return true;
}

bool MosaicSourceName(const SourceNaming& n, int slice, int j, std::string& name, std::string& error)
{
    const long long v = static_cast<long long>(n.skipVolumes) + j;
    const long long s = static_cast<long long>(n.firstFile) + slice;
    const long long T = std::max(1, n.tilesPerVolume);
    // An image counts as a square of volumes, volsInImage along each side: for 2 that is 4, so
    // volumes 0 to 3 share the list entry n.first and volume 4 takes the next. The lower limit of
    // 1 keeps the divisors from being 0.
    const long long perImage = static_cast<long long>(std::max(1, n.volsInImage)) * std::max(1, n.volsInImage);
    if (n.scheme == 4) {
        if (n.continuousMode)
            return ListEntry(n, n.first + s + v / T, name, error);
        return ListEntry(n, n.first + v / perImage, name, error);
    }
    const bool org = n.extension == "org";
    // The "org" extension and the types DCMPI and DICOM are tested before continuousMode, so they
    // get a new number for each volume in either mode. For the others, continuous mode lets T
    // volumes share a number: with T = 64, volume 130 gives s + 2.
    long long number;
    if (org)
        number = n.VolumeNumber(j);
    else if (n.type == "DCMPI" || n.type == "DICOM")
        number = n.firstFile + v;
    else if (n.continuousMode)
        number = s + v / T;
    else
        number = n.firstFile + v;
    const std::string num = PadNumber(number, n.fileDigits);
    if (org) {
        name = n.prefix + n.delimiter + num + "." + n.extension;
        return true;
    }
    if (n.type == "DCMPI") {
        name = n.prefix + "." + num;
        return true;
    }
    // When this holds, the volume part stays that of the first volume after the skipped ones, and
    // only the image number can move.
    const bool fixed = (n.fixedVolumeNumber && n.type == "DICOM") || (n.continuousMode && n.type != "DICOM");
    const long long u = fixed ? static_cast<long long>(n.firstVolume) + n.skipVolumes : n.VolumeNumber(j);
    const std::string vol = PadNumber(u, n.volumeDigits);
    if (n.prefix.empty())
        name = vol + n.delimiter + num;
    else
        name = n.prefix + n.delimiter + vol + n.delimiter + num;
    name += "." + n.extension;
    return true;
}

// ---- Lists ------------------------------------------------------------------------

std::vector<std::string> ListSourceFolder(const std::string& folder, const std::string& type, char delimiter)
{
    std::vector<std::string> images, headers;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2))
            continue;
        const std::string name = it->path().filename().string();
        // Counted as an image, it would take a place in the list and could shift the indices of
        // the files after it.
        if (name == "sorted_file_list.txt")
            continue;
        if (type == "ANALYZE") {
            const std::string ext = gy::AsciiLower(it->path().extension().string());
            if (ext == ".img")
                images.push_back(name);
            else if (ext == ".hdr")
                headers.push_back(name);
            continue;
        }
        images.push_back(name);
    }
    images.insert(images.end(), headers.begin(), headers.end());
    // A directory_iterator promises no order, and the list scheme counts places, so the sort must
    // come before any lookup.
    SortStringArray(static_cast<int>(images.size()), delimiter, images);
    return images;
}

int FindFirstSourceFile(const std::vector<std::string>& list, const std::string& firstSourceName,
                        const std::string& type)
{
    // An ANALYZE project may be named by its header, but the index must be the image's:
    // "brain.hdr" is looked for as "brain.img" or "brain.IMG". The comparison is exact, so with
    // ListSourceFolder's list the name must come without its folder.
    std::string a = firstSourceName, b;
    if (type == "ANALYZE" && a.size() >= 3) {
        a = firstSourceName.substr(0, firstSourceName.size() - 3) + "img";
        b = firstSourceName.substr(0, firstSourceName.size() - 3) + "IMG";
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == a || (!b.empty() && list[i] == b))
            return static_cast<int>(i);
    return -1;
}

bool ListGESeries(const std::string& firstSourceFile, char delimiter, std::vector<std::string>& list,
                  std::string& error)
{
    list.clear();
    const fs::path first(firstSourceFile);
    const fs::path seriesFolder = first.parent_path();
    const fs::path parent = seriesFolder.parent_path();
    const long n0 = std::strtol(seriesFolder.filename().string().c_str(), nullptr, 10);
    // The folders of a series are numbered in steps of 20: "003", "023", "043" and so on, until
    // one has no I.001. The first is probed by the file given, which may be a later image.
    for (long number = n0;; number += 20) {
        const std::string name = PadNumber(number, 3);
        const fs::path folder = parent / name;
        std::error_code ec;
        const fs::path probe = number == n0 ? first : folder / "I.001";
        if (!fs::exists(probe, ec))
            break;
        std::vector<std::string> files;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e2;
            const std::string file = it->path().filename().string();
            if (file.rfind("I.", 0) == 0 && it->is_regular_file(e2))
                files.push_back(file);
        }
        if (files.empty()) {
            error = "ERROR: Could not find files in current directory!";
            return false;
        }
        // Sorting each folder by itself keeps the folders in number order, which CheckGESeries
        // relies on when the image numbers start again.
        SortStringArray(static_cast<int>(files.size()), delimiter, files);
        for (const std::string& f : files)
            list.push_back((folder / f).string());
        // A folder above 999 is still read, such as 1003 after 983, and then ends the search.
        if (number > 999)
            break;
    }
    if (list.empty()) {
        error = "ERROR: Could not find files in current directory!";
        return false;
    }
    return true;
}

bool CheckGESeries(const std::vector<std::string>& list, int first, std::string& error)
{
    if (first < 0 || first >= static_cast<int>(list.size()))
        return true;
    auto numberOf = [](const std::string& name) {
        const auto dot = name.find_last_of('.');
        return dot == std::string::npos ? 0L : std::strtol(name.c_str() + dot + 1, nullptr, 10);
    };
    auto folderOf = [](const std::string& path) { return fs::path(path).parent_path().filename().string(); };
    // One less than the first number, so that the series may start at any image.
    long previous = numberOf(list[static_cast<std::size_t>(first)]) - 1;
    long folderNumber = std::strtol(folderOf(list[static_cast<std::size_t>(first)]).c_str(), nullptr, 10);
    for (std::size_t i = static_cast<std::size_t>(first); i < list.size(); ++i) {
        const long number = numberOf(list[i]);
        // A 1 marks the step into the next folder. The folder number follows by 20, as in
        // ListGESeries, so that the message names the right one.
        if (number == 1 && i != static_cast<std::size_t>(first)) {
            folderNumber += 20;
            previous = 0;
        }
        // After image 5, a 7 ends up here with `previous` at 5, and I.6 is reported as missing.
        if (number != previous + 1) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "ERROR: Can not create project - file \"I.%li\" is missing in folder \"%s\".", previous + 1,
                          PadNumber(folderNumber, 3).c_str());
            error = text;
            return false;
        }
        previous = number;
    }
    return true;
}

std::string FormatSortedFileList(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& name : list)
        text += name + "\n";
    return text;
}
