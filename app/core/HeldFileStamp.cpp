/*
 * Remembers which file a holder last read or saved and detects whether another version has since
 * taken its place. Hold records a path and its stamp; Names, Unchanged and MayReplace compare
 * against that pair without altering it. A holder therefore has to call Hold again after a
 * successful save, or its own save would look like a foreign change the next time.
 */
#include "app/core/HeldFileStamp.h"

#include "platform/FileIdentity.h"
#include "platform/MessageBox.h"

#include <filesystem>
#include <system_error>

namespace gy {

FileStamp StampOfNamedFile(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    // Links are resolved first, so the stamp describes the target. When resolving fails, as for a
    // missing file, the path is used as given.
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    return FileStampOf(ec ? path : resolved.string());
}

void HeldFileStamp::Hold(const std::string& path)
{
    m_path = path.empty() ? std::string() : HeldFilePath(path);
    m_stamp = StampOfNamedFile(m_path);
}

bool HeldFileStamp::Names(const std::string& path) const
{
    // Equal spelling settles the matter without going to the disk; SameFile is asked only when the
    // texts differ.
    return !m_path.empty() && !path.empty() && (path == m_path || SameFile(path, m_path));
}

bool HeldFileStamp::Unchanged() const
{
    // The valid test comes first so that a file which could not be stamped when held does not
    // count as unchanged.
    return m_stamp.valid && StampOfNamedFile(m_path) == m_stamp;
}

bool HeldFileStamp::MayReplace(const std::string& path, const std::string& what, std::string* refusal) const
{
    if (refusal)
        refusal->clear();
    // With no valid stamp there is nothing to compare against, so the save goes ahead without a
    // question.
    if (!m_stamp.valid || !Names(path))
        return true;
    const FileStamp now = StampOfNamedFile(path);
    if (!now.valid || now == m_stamp)
        return true;  // gone (nothing to lose), or still the file read
    const std::string question =
        "WARNING: The file > " + path +
        " < was changed on the disk after it was read or last saved here (by another program, or by another "
        "Gyrolux that saved it). Saving " + what +
        " now replaces that version, and what was saved there is lost.\n\nReplace it?";
    // The refusal puts the subject after a colon as the start of a sentence, so "the mesh" becomes
    // "The mesh"; only ASCII letters are changed.
    std::string subject = what;
    if (!subject.empty() && subject[0] >= 'a' && subject[0] <= 'z')
        subject[0] = static_cast<char>(subject[0] - 'a' + 'A');
    const std::string why = "ERROR: " + subject + " was not saved: the file > " + path +
                            " < was changed on the disk after it was read or last saved here (by another program, "
                            "or by another Gyrolux that saved it), and saving would replace that version. Save "
                            "under another name, or open the file again to see what it holds now.";
    if (GyAskOrRefuse(question, why))
        return true;
    if (refusal)
        *refusal = why;
    return false;
}

}  // namespace gy
