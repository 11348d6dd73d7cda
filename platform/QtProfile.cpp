#include "platform/QtProfile.h"

#include "platform/MessageBox.h"

#include <QSettings>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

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
    Examine();
}

CQtProfileStore::CQtProfileStore(const std::string& iniFile)
    : m_settings(std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat))
{
    Examine();
}

namespace {

// Why a file cannot be read or written: a folder, no permission, ...
std::string AccessReason(const std::string& path, int mode)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return "it is a folder, not a file";
    if (::access(path.c_str(), mode) != 0)
        return std::strerror(errno);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (mode == W_OK && ::access(folder.c_str(), W_OK) != 0)
        return "its folder is not writable: " + std::string(std::strerror(errno));
    return "the file system refused it";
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
        m_problems += "WARNING: The settings file > " + path + " < can not be read (" + AccessReason(path, R_OK) +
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
    m_settings->sync();
    // A status once set stays (a file read with lines left out keeps its
    // format error): the file itself tells whether it can be written.
    const std::string path = m_settings->fileName().toStdString();
    const bool failed = m_settings->status() == QSettings::AccessError ||
                        (m_settings->status() != QSettings::NoError && ::access(path.c_str(), W_OK) != 0);
    if (failed && !m_toldUnwritable) {
        m_toldUnwritable = true;
        m_problems += "WARNING: The settings can not be written to > " + path + " < (" + AccessReason(path, W_OK) +
                      "): the settings changed in this session are not kept. Make the file and its folder "
                      "writable for you; the settings are written again when they next change, and when the "
                      "program ends.\n";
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
