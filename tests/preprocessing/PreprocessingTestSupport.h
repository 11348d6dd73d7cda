#pragma once
// Helpers of the preprocessing tests: a temporary project folder, runs of
// slice files made by code, the numpy transcriptions of
// reference/preprocessing_reference.py, and the current folder kept.

#include "common/FileBytes.h"
#include "common/PythonScript.h"
#include "document/formats/STCFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace pptest {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder()
    {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("gy-pre-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with its trailing '/', as a project folder is held.
    std::string Folder() const { return m_path.string() + "/"; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const fs::path& Path() const { return m_path; }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path m_path;
};

// The current folder put back at the end of a scope.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper() : m_folder(fs::current_path()) {}
    ~CurrentFolderKeeper()
    {
        std::error_code ec;
        fs::current_path(m_folder, ec);
    }

private:
    fs::path m_folder;
};

// A run held slice by slice: value (slice s, volume v, pixel p) at
// [(s x volumes + v) x pixels + p], the order of the slice files.
struct RunData {
    int slices = 0, volumes = 0, rows = 0, columns = 0;
    std::vector<std::uint16_t> values;

    RunData(int s, int v, int r, int c) : slices(s), volumes(v), rows(r), columns(c)
    {
        values.resize(static_cast<std::size_t>(s) * v * r * c);
    }
    std::size_t Pixels() const { return static_cast<std::size_t>(rows) * columns; }
    std::uint16_t* Image(int slice, int volume)
    {
        return values.data() + (static_cast<std::size_t>(slice) * volumes + volume) * Pixels();
    }
    const std::uint16_t* Image(int slice, int volume) const
    {
        return values.data() + (static_cast<std::size_t>(slice) * volumes + volume) * Pixels();
    }
    // Uniform values in [low, high] from a fixed seed.
    void Fill(unsigned seed, int low, int high)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> d(low, high);
        for (auto& v : values)
            v = static_cast<std::uint16_t>(d(rng));
    }
};

// The run's slice files folder + prefix + n + ".stc".
inline bool WriteRun(const std::string& folder, const std::string& prefix, const RunData& run)
{
    for (int s = 0; s < run.slices; ++s) {
        std::vector<const std::uint16_t*> images;
        for (int v = 0; v < run.volumes; ++v)
            images.push_back(run.Image(s, v));
        if (WriteSTCFile(STCSliceFileName(folder, prefix, s + 1), run.rows, run.columns,
                         static_cast<std::size_t>(run.volumes), images.data()) != STCError::None)
            return false;
    }
    return true;
}

// The slice files read back (an empty run's values when one is missing or short).
inline RunData ReadRun(const std::string& folder, const std::string& prefix, int slices, int volumes, int rows,
                   int columns)
{
    RunData run(slices, volumes, rows, columns);
    for (int s = 0; s < slices; ++s) {
        std::vector<std::uint16_t*> images;
        for (int v = 0; v < volumes; ++v)
            images.push_back(run.Image(s, v));
        if (ReadSTCImages(STCSliceFileName(folder, prefix, s + 1), rows, columns, 0, images.size(), images.data(),
                          true) != STCError::None) {
            run.values.clear();
            return run;
        }
    }
    return run;
}

inline std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return gytest::StreamBytes(in);
}

// Runs tests/preprocessing/reference/preprocessing_reference.py with a
// manifest: one job per line, its words separated by blanks. False when
// python with numpy and scipy is missing or the script fails.
inline bool RunReference(const TempFolder& folder, const std::vector<std::string>& jobs)
{
    const std::string manifest = folder.File("manifest.txt");
    {
        std::ofstream out(manifest);
        for (const std::string& job : jobs)
            out << job << "\n";
    }
    std::string script = GY_SOURCE_DIR;
    script.append("/tests/preprocessing/reference/preprocessing_reference.py");
    const char* const run =
        "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";
    return gytest::RunPython(run, {script, manifest});
}

inline bool HavePython()
{
    return !gytest::FindScientificPython().empty();
}

template <class T>
void WriteRaw(const std::string& path, const std::vector<T>& values)
{
    gytest::WriteRaw(path, values);
}

template <class T>
std::vector<T> ReadRaw(const std::string& path)
{
    return gytest::ReadRaw<T>(path);
}

}  // namespace pptest
