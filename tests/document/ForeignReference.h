/*
 * Runs a script once per process and turns the manifest it writes into two lists of fixture
 * descriptions, one for Analyze images and one for raw files. The folder with the fixture files
 * sits in the same static object as the lists, so the stored paths and the folder share one
 * lifetime. A failed run is reported through ok and error, so a caller checks ok before it uses
 * the lists.
 */
#pragma once
// The fixtures written by nibabel and numpy (reference/foreign_reference.py),
// made once per test program in a temporary folder.

#include "document/CoreTestSupport.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace coretest {

struct AnalyzeFixture {
    std::string name;  // path without extension
    int datatype = 0;
    bool bigEndian = false;
    int dims = 0;
    int dim[4] = {};
    double pixdim[3] = {};
};

struct RawFixture {
    std::string name;  // path without extension
    bool timeFastest = false;
    int format = 0;
    bool bigEndian = false;
    int rows = 0, columns = 0, images = 0;
    int header = 0, subHeader = 0;
};

struct ForeignFixtures {
    TempFolder folder;
    bool ok = false;
    std::string error;
    std::vector<AnalyzeFixture> analyze;
    std::vector<RawFixture> raw;
};

inline const ForeignFixtures& ForeignReference()
{
    static std::unique_ptr<ForeignFixtures> fixtures = [] {
        auto f = std::make_unique<ForeignFixtures>();
        f->ok = RunReferenceScript("foreign_reference.py", {f->folder.Path()}, f->error);
        if (!f->ok)
            return f;
        std::ifstream manifest(f->folder.File("manifest.txt"));
        std::string line;
        // Each line is split at white space and its first word picks the record type; lines of
        // another kind are skipped.
        while (std::getline(manifest, line)) {
            std::istringstream in(line);
            std::string kind;
            in >> kind;
            if (kind == "analyze") {
                AnalyzeFixture a;
                int big = 0;
                in >> a.name >> a.datatype >> big >> a.dims >> a.dim[0] >> a.dim[1] >> a.dim[2] >> a.dim[3] >>
                    a.pixdim[0] >> a.pixdim[1] >> a.pixdim[2];
                a.bigEndian = big != 0;
                // The manifest gives a name relative to the folder; the tests get a full path.
                a.name = f->folder.File(a.name);
                f->analyze.push_back(a);
            } else if (kind == "raw") {
                RawFixture r;
                std::string layout;
                int big = 0;
                in >> r.name >> layout >> r.format >> big >> r.rows >> r.columns >> r.images >> r.header >>
                    r.subHeader;
                r.timeFastest = layout == "timefastest";
                r.bigEndian = big != 0;
                r.name = f->folder.File(r.name);
                f->raw.push_back(r);
            }
        }
        // A run that lists just one of the two kinds also counts as failed, so a test looping over
        // an empty list can't pass unnoticed.
        if (f->analyze.empty() || f->raw.empty()) {
            f->ok = false;
            f->error = "the reference script wrote no fixtures";
        }
        return f;
    }();
    return *fixtures;
}

}  // namespace coretest
