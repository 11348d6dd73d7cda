// CGyroluxDoc: the files of a document that a script removes. The document's
// main file and, for a functional project, its slice files are remembered
// with full paths built from the project's own folder before the document
// closes, and deleted after it closed; nothing is looked up in the current
// folder, which may belong to another project.
#include "document/GyroluxDoc.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct RemovedDocumentFiles {
    std::string mainFile;    // full path; empty when none
    std::string slicePrefix; // full path of the slice files' prefix; empty for other kinds
    int slices = 0;
};

RemovedDocumentFiles& RdfRemembered()
{
    static RemovedDocumentFiles files;
    return files;
}

void RdfDeleteFile(const std::string& path)
{
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec))
        std::filesystem::remove(path, ec);
}

} // namespace

void CGyroluxDoc::RememberFilesForRemoval() const
{
    namespace fs = std::filesystem;
    RemovedDocumentFiles& files = RdfRemembered();
    files = RemovedDocumentFiles{};
    std::error_code ec;
    fs::path main(m_strFMRPath);
    if (!m_strFMRPath.empty() && main.is_relative()) {
        const fs::path base = m_strProjectFolder.empty() ? fs::current_path(ec) : fs::path(m_strProjectFolder);
        main = base / main;
    }
    files.mainFile = m_strFMRPath.empty() ? std::string() : main.lexically_normal().string();
    if (!IsFMR() || m_strPrefix.empty()) {
        files.slices = IsFMR() ? m_nSlices : -1;
        return;
    }
    // The slice files lie in the project's folder: the folder of its header,
    // else the folder it was created in.
    fs::path folder = m_strFMRPath.empty() ? fs::path(m_strProjectFolder) : main.parent_path();
    if (folder.empty())
        folder = fs::current_path(ec);
    const fs::path prefix(m_strPrefix);
    files.slicePrefix = (prefix.is_absolute() ? prefix : folder / prefix).lexically_normal().string();
    files.slices = m_nSlices;
}

int CGyroluxDoc::DeleteRemovedDocumentFiles()
{
    RemovedDocumentFiles& files = RdfRemembered();
    RdfDeleteFile(files.mainFile);
    if (!files.slicePrefix.empty())
        for (int i = 1; i <= files.slices; ++i)
            RdfDeleteFile(files.slicePrefix + std::to_string(i) + ".stc");
    files = RemovedDocumentFiles{};
    return 1;
}
