#pragma once
// Helpers of the STC and AMR tests: a temporary folder and a Python with numpy
// that writes and checks files independently of the program's own code.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace stctest {

class TempFolder {
public:
    TempFolder()
    {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() / ("gy-stc-test-" + std::to_string(rd()) + "-" +
                                                           std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A Python interpreter that can import numpy, or "" when none is found.
inline std::string PythonWithNumpy()
{
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            std::string cmd = std::string(candidate) + " -c \"import numpy\" >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0)
                return std::string(candidate);
        }
        return std::string();
    }();
    return found;
}

// Runs a Python script (written to the folder) with the given arguments;
// returns the exit code.
inline int RunPython(const TempFolder& folder, const std::string& script, const std::string& args = "")
{
    const std::filesystem::path file = folder / "script.py";
    {
        std::ofstream out(file);
        out << script;
    }
    std::string cmd = PythonWithNumpy() + " '" + file.string() + "' " + args;
    return std::system(cmd.c_str());
}

}  // namespace stctest
