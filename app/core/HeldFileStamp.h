#pragma once
// The file a document (or a mesh, a protocol, a script) was read from or last
// saved to, known by its identity on the disk: device, inode, size and
// modification time. A save that would replace that file first checks that
// it is still the one read: when another program, or another copy of this
// one, saved or changed it meanwhile, the save asks before replacing that
// version (unattended: refuses with the reason). Qt-free.

#include "platform/FileChangeJournal.h"

#include <string>

namespace gy {

class HeldFileStamp {
public:
    // After reading or saving the file at path: its identity is what the
    // holder has now ("" forgets).
    void Hold(const std::string& path);
    void Forget() { Hold(std::string()); }

    const std::string& Path() const { return m_path; }

    // Whether path names the file held (also through another spelling or a
    // link).
    bool Names(const std::string& path) const;

    // Whether the file held is still there as it was read or last saved.
    bool Unchanged() const;

    // Before a save writes path: true when path is not the file held, when
    // nothing is there any more, or when it is still the file read or last
    // saved. Otherwise the user is asked whether to replace the version on
    // the disk with `what` (No is the default); unattended the save is
    // refused: false, with the reason shown and given in refusal.
    bool MayReplace(const std::string& path, const std::string& what, std::string* refusal = nullptr) const;

private:
    std::string m_path;
    FileStamp m_stamp;
};

// The identity of the file a path names, links followed.
FileStamp StampOfNamedFile(const std::string& path);

}  // namespace gy
