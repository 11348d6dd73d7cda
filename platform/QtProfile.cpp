#include "platform/QtProfile.h"

#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "platform/StepLimits.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString Key(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

std::atomic<IProfileStore*> g_override{nullptr};

} // namespace

CQtProfileStore::CQtProfileStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(kProfileOrganisation),
                                             QString::fromLatin1(kProfileApplication)))
{
    WriteOnlyWhenFlushed();
    Examine();
}

CQtProfileStore::CQtProfileStore(const std::string& iniFile)
    : m_settings(std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat))
{
    WriteOnlyWhenFlushed();
    Examine();
}

void CQtProfileStore::WriteOnlyWhenFlushed()
{
    // QSettings writes its changes by itself from the event loop, where
    // nothing sees whether the file took them; here it writes them when the
    // store is flushed (and when it goes).
    m_settings->moveToThread(nullptr);
}

namespace {

// Why a file cannot be read: a folder, no permission, ...
std::string ReadAccessReason(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return "it is a folder, not a file";
    if (::access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    return "the file system refused it";
}

// The error number of a write beside the settings file: a probe file of as
// many bytes as the settings take (at least 64 KiB) meets what the settings'
// own write met (a full disk, a used-up quota, the file-size limit); 0 when
// it was written. The probe is removed.
int ProbeWriteError(const std::string& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    const std::uintmax_t bytes = std::max<std::uintmax_t>(ec ? 0 : 2 * size, 64 * 1024);
    const std::string probe = path + ".gyrolux-probe-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const std::vector<char> zeros(64 * 1024, 0);
    int error = 0;
    for (std::uintmax_t done = 0; done < bytes && error == 0;) {
        const auto step = static_cast<std::size_t>(std::min<std::uintmax_t>(zeros.size(), bytes - done));
        const ssize_t n = ::write(fd, zeros.data(), step);
        if (n > 0)
            done += static_cast<std::uintmax_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return error;
}

// Why the settings can not be written to their file, and what the user can
// do about it.
struct SettingsWriteProblem {
    std::string reason;
    std::string advice;
};

SettingsWriteProblem WriteProblemOf(const std::string& path)
{
    const std::string permissions = "Make the file and its folder writable for you";
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return {"it is a folder, not a file", "Remove or rename the folder"};
    const std::string folder = std::filesystem::path(path).parent_path().string();
    int error = ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    if (error == 0 || error == ENOENT) {
        if (::access(folder.c_str(), W_OK) != 0)
            return {"its folder is not writable: " + std::string(std::strerror(errno)), permissions};
        error = ProbeWriteError(path);
    }
    switch (error) {
    case 0: return {"the file system refused it without saying why", "Check the disk"};
    case ENOSPC: return {SystemErrorText(error), "Free space on that disk"};
    case EDQUOT: return {SystemErrorText(error), "Free space within your disk quota"};
    case EFBIG: return {SystemErrorText(error), "Raise the file-size limit (ulimit -f)"};
    case EROFS: return {SystemErrorText(error), "Keep the settings on a writable disk (XDG_CONFIG_HOME)"};
    case EACCES:
    case EPERM: return {std::strerror(error), permissions};
    default: return {SystemErrorText(error), "Check the disk"};
    }
}

// The whole file, "" when it can not be read (or is empty); whether a file
// was there in exists (a folder is none).
std::string FileBytes(const std::string& path, bool& exists)
{
    std::error_code ec;
    exists = std::filesystem::is_regular_file(path, ec);
    std::ifstream in;
    if (exists)
        in.open(path, std::ios::binary);
    exists = exists && static_cast<bool>(in);
    return exists ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())
                  : std::string();
}

// Whether the file holds every setting as the store holds it. A write that
// the disk cut short (the file-size limit, a disk that filled up on the way)
// leaves a shorter file in place, and QSettings does not tell. (The file is
// read from a copy: QSettings keeps what it wrote for every QSettings of the
// same file in the process.) True when no copy can be made to look at.
bool FileHoldsTheSettings(QSettings& held)
{
    bool exists = false;
    const std::string bytes = FileBytes(held.fileName().toStdString(), exists);
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/gyrolux-settings-XXXXXX.conf"));
    const auto size = static_cast<qint64>(bytes.size());
    if (!copy.open() || copy.write(bytes.data(), size) != size || !copy.flush())
        return true;
    copy.close();
    QSettings file(copy.fileName(), QSettings::IniFormat);
    // (Only what the file itself holds, not the system's or the maker's
    // settings that the store falls back on.)
    const bool fallbacks = held.fallbacksEnabled();
    held.setFallbacksEnabled(false);
    const QStringList keys = held.allKeys();
    bool same = file.allKeys().size() == keys.size();
    const auto list = [](const QVariant& v) { return v.userType() == QMetaType::QStringList; };
    for (const QString& key : keys) {
        // (A number set is read back as its text; a value with a comma
        // outside quotes as a list of texts.)
        const QVariant a = held.value(key), b = file.value(key);
        same = same && (list(a) || list(b) ? a.toStringList() == b.toStringList() : a.toString() == b.toString());
    }
    held.setFallbacksEnabled(fallbacks);
    return same;
}

}  // namespace

void CQtProfileStore::Examine()
{
    const std::string path = m_settings->fileName().toStdString();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return;  // a first run: the defaults
    const bool folder = std::filesystem::is_directory(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (folder || !in) {
        m_problems += "WARNING: The settings file > " + path + " < can not be read (" + ReadAccessReason(path) +
                      "). The program starts with its default settings, and the settings of this session can not "
                      "be kept there. Remove or repair it (or make it readable and writable for you) to keep "
                      "your settings.\n";
        m_toldUnwritable = true;  // told here: a write fails for the same reason
        return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ProfileTextProblems found = ScanProfileText(bytes);
    if (found.binary) {
        // Nothing of it is read as settings, and nothing of it is written back.
        m_settings->clear();
        m_problems += "WARNING: The settings file > " + path +
                      " < holds no settings text (it holds binary data). Nothing of it was kept: the program "
                      "starts with its default settings, and the file is written anew with the settings of this "
                      "session.\n";
        return;
    }
    if (!found.badLines.empty()) {
        std::string lines;
        for (std::size_t i = 0; i < found.badLines.size() && i < 5; ++i) {
            std::string text = found.badLines[i].second;
            if (text.size() > 60)
                text = text.substr(0, 60) + "...";
            lines += (i ? "; " : "") + std::string("line ") + std::to_string(found.badLines[i].first) + ": \"" +
                     text + "\"";
        }
        if (found.badLines.size() > 5)
            lines += "; and " + std::to_string(found.badLines.size() - 5) + " more";
        m_problems += "WARNING: " + std::to_string(found.badLines.size()) + " line" +
                      (found.badLines.size() == 1 ? " of the settings file > " : "s of the settings file > ") + path +
                      " < " + (found.badLines.size() == 1 ? "is" : "are") +
                      " no settings and " + (found.badLines.size() == 1 ? "was" : "were") + " left out (" + lines +
                      "). The other settings were kept; the file is written without those lines when the settings "
                      "are saved.\n";
    }
}

std::string CQtProfileStore::TakeProblems()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string told;
    told.swap(m_problems);
    if (!told.empty() && told.back() == '\n')
        told.pop_back();
    return told;
}

CQtProfileStore::~CQtProfileStore()
{
    m_settings->sync();
}

int CQtProfileStore::GetProfileInt(const std::string& section, const std::string& key, int defaultValue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QVariant v = m_settings->value(Key(section, key));
    if (!v.isValid())
        return defaultValue;
    int value = 0;
    return ParseProfileInt(v.toString().toStdString(), value) ? value : defaultValue;
}

std::string CQtProfileStore::GetProfileString(const std::string& section, const std::string& key,
                                              const std::string& defaultValue)
{
    std::string why;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QVariant v = m_settings->value(Key(section, key));
        if (!v.isValid())
            return defaultValue;
        // A value written by hand may not be one text of the program's: a
        // comma outside double quotes makes a list, and bytes that are not
        // UTF-8 read as replacement characters. Neither is taken in part (a
        // start-up script so named could be another file).
        if (v.userType() == QMetaType::QStringList && v.toStringList().size() != 1)
            why = "is not one text: a comma stands outside double quotes";
        else if (v.toString().contains(QChar::ReplacementCharacter))
            why = "holds bytes that are not UTF-8 text";
        else
            return v.toString().toStdString();
        why = "WARNING: The setting " + key + " in " + m_settings->fileName().toStdString() + " " + why +
              ". Write the value in double quotes, with \\\\ and \\\" for a backslash and a double quote inside, "
              "in UTF-8. The setting's default (" + defaultValue + ") is used; the file keeps what it holds.";
        // Written back unchanged, the default would replace what the user
        // wrote: the file keeps it until another value is set.
        m_refused[Key(section, key).toStdString()] = defaultValue;
    }
    GyMessageBox(why, MB_OK | MB_ICONWARNING);
    return defaultValue;
}

bool CQtProfileStore::WriteProfileInt(const std::string& section, const std::string& key, int value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->setValue(Key(section, key), value);
    return m_settings->status() == QSettings::NoError;
}

bool CQtProfileStore::WriteProfileString(const std::string& section, const std::string& key,
                                         const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString k = Key(section, key);
    if (const auto refused = m_refused.find(k.toStdString()); refused != m_refused.end()) {
        if (refused->second == value)
            return true;
        m_refused.erase(refused);
    }
    m_settings->setValue(k, QString::fromStdString(value));
    return m_settings->status() == QSettings::NoError;
}

void CQtProfileStore::RemoveProfileValue(const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->remove(Key(section, key));
}

void CQtProfileStore::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string path = m_settings->fileName().toStdString();
    bool existed = false;
    const std::string before = FileBytes(path, existed);
    m_settings->sync();
    // A status once set stays (a file read with lines left out keeps its
    // format error): the file itself tells whether it can be written.
    bool failed = m_settings->status() == QSettings::AccessError ||
                  (m_settings->status() != QSettings::NoError && ::access(path.c_str(), W_OK) != 0);
    // A file the disk took only in part is no settings file: the one before
    // it is put back (it fitted), and the write counts as failed.
    if (!failed && !FileHoldsTheSettings(*m_settings)) {
        failed = true;
        std::string error;
        if (existed)
            WriteFileReplacing(path, before, error);
    }
    if (failed && !m_toldUnwritable) {
        m_toldUnwritable = true;
        const SettingsWriteProblem problem = WriteProblemOf(path);
        m_problems += "WARNING: The settings can not be written to > " + path + " < (" + problem.reason +
                      "): the settings changed in this session are not kept. " + problem.advice +
                      "; the settings are written again when they next change, and when the program ends.\n";
    }
}

std::string CQtProfileStore::FileName() const
{
    return m_settings->fileName().toStdString();
}

IProfileStore& GetAppProfile()
{
    if (IProfileStore* store = g_override.load())
        return *store;
    static CQtProfileStore store;
    return store;
}

void SetAppProfileOverride(IProfileStore* store)
{
    g_override.store(store);
}
