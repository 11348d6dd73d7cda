#include "document/formats/SafeFile.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;


bool FileExistsPath(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}


bool MoveFilePath(const std::string& from, const std::string& to, std::string& error)
{
    std::error_code ec;
    if (MoveOrCopyFile(from, to, ec))
        return true;
    error = "can not move " + from + " to " + to + " (" + ec.message() + ")";
    return false;
}

namespace {

// A target set aside under backup ("" when none was) goes back in place after
// its move failed.
void PutBack(const std::string& backup, const std::string& to)
{
    std::string ignored;
    if (!backup.empty())
        MoveFilePath(backup, to, ignored);
}

}  // namespace

FileMoveJournal::FileMoveJournal(std::string folder) : m_folder(std::move(folder)) {}

FileMoveJournal::~FileMoveJournal()
{
    Rollback();
}

bool FileMoveJournal::Started(const std::string& firstTarget, std::string& error)
{
    if (m_journal)
        return true;
    auto journal = std::make_unique<FileChangeJournal>();
    const std::string folder = m_folder.empty() ? fs::path(firstTarget).parent_path().string() : m_folder;
    if (!journal->Begin(folder, error))
        return false;
    m_journal = std::move(journal);
    return true;
}

bool FileMoveJournal::Move(const std::string& from, const std::string& to, std::string& error)
{
    if (!FileExistsPath(from)) {
        error = "the file " + from + " does not exist";
        return false;
    }
    if (!Started(to, error))
        return false;
    std::error_code ec;
    std::string backup;
    if (fs::exists(to, ec)) {
        backup = FreeBackupName(to);
        if (!m_journal->Keep(to, backup)) {
            error = "can not record the move of " + to + " in " + m_journal->Path();
            return false;
        }
        if (!MoveFilePath(to, backup, error))
            return false;
    }
    if (!m_journal->Move(from, to) || !MoveFilePath(from, to, error)) {
        if (error.empty())
            error = "can not record the move of " + from + " in " + m_journal->Path();
        PutBack(backup, to);
        return false;
    }
    ++m_moves;
    return true;
}

bool FileMoveJournal::MoveAll(const std::vector<std::pair<std::string, std::string>>& moves, std::string& error)
{
    for (const auto& [from, to] : moves) {
        if (!FileExistsPath(from)) {
            error = "the file " + from + " does not exist";
            return false;
        }
    }
    if (moves.empty())
        return true;
    if (!Started(moves.front().second, error))
        return false;
    // Every step is recorded, with one flush, before the first file moves (a
    // step not yet made is passed over when the change is undone): a target
    // that exists is set aside first.
    std::vector<FileChangeJournal::Step> steps;
    std::vector<std::string> backups;
    for (const auto& [from, to] : moves) {
        std::error_code ec;
        backups.push_back(fs::exists(to, ec) ? FreeBackupName(to) : std::string());
        if (!backups.back().empty())
            steps.push_back({FileChangeJournal::Step::Kind::Keep, to, backups.back()});
        steps.push_back({FileChangeJournal::Step::Kind::Move, from, to});
    }
    if (!m_journal->Record(steps)) {
        error = "can not record the moves in " + m_journal->Path();
        return false;
    }
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const auto& [from, to] = moves[i];
        const std::string& backup = backups[i];
        if (!backup.empty() && !MoveFilePath(to, backup, error))
            return false;
        if (!MoveFilePath(from, to, error)) {
            PutBack(backup, to);
            return false;
        }
        ++m_moves;
    }
    return true;
}

void FileMoveJournal::Created(const std::string& path)
{
    std::string ignored;
    if (Started(path, ignored))
        m_journal->Create(path);
}

bool FileMoveJournal::Remove(const std::string& path, std::string& error)
{
    if (!FileExistsPath(path))
        return true;
    if (!Started(path, error))
        return false;
    std::error_code ec, ec2;
    const fs::path here = fs::canonical(fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path(), ec);
    const fs::path own = fs::canonical(m_journal->Folder(), ec2);
    if (!ec && !ec2 && here == own) {
        const std::string backup = FreeBackupName(path);
        if (!m_journal->Keep(path, backup)) {
            error = "can not record the removal of " + path + " in " + m_journal->Path();
            return false;
        }
        return MoveFilePath(path, backup, error);
    }
    // A file of another folder is moved into the journal's folder (the only
    // step a change makes outside it) and removed after the commit.
    const std::string backup = FreeBackupName((own / fs::path(path).filename()).string());
    if (!m_journal->Move(path, backup)) {
        error = "can not record the removal of " + path + " in " + m_journal->Path();
        return false;
    }
    if (!MoveFilePath(path, backup, error))
        return false;
    m_setAside.push_back(backup);
    return true;
}

void FileMoveJournal::Rollback()
{
    m_setAside.clear();
    if (m_journal)
        m_journal->RollBack();
    m_journal.reset();
    m_moves = 0;
}

bool FileMoveJournal::Commit()
{
    const bool ok = !m_journal || m_journal->Commit();
    if (ok) {
        std::error_code ec;
        for (const std::string& path : m_setAside)
            fs::remove(path, ec);
    }
    m_setAside.clear();
    Rollback();  // nothing left to undo after a commit
    return ok;
}
