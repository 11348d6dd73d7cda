#include "platform/QtProfile.h"

#include "platform/MessageBox.h"

#include <QSettings>
#include <QString>

#include <atomic>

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
}

CQtProfileStore::CQtProfileStore(const std::string& iniFile)
    : m_settings(std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat))
{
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
