#include "platform/ProfileStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

bool ParseProfileInt(const std::string& text, int& value)
{
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    const std::string t = text.substr(begin, end - begin + 1);
    std::size_t i = 0;
    if (t[0] == '-' || t[0] == '+')
        i = 1;
    if (i >= t.size())
        return false;
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return false;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

int CMemoryProfileStore::GetProfileInt(const std::string& section, const std::string& key, int defaultValue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find({section, key});
    if (it == m_values.end())
        return defaultValue;
    int v = 0;
    return ParseProfileInt(it->second, v) ? v : defaultValue;
}

std::string CMemoryProfileStore::GetProfileString(const std::string& section, const std::string& key,
                                                  const std::string& defaultValue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find({section, key});
    return it == m_values.end() ? defaultValue : it->second;
}

bool CMemoryProfileStore::WriteProfileInt(const std::string& section, const std::string& key, int value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[{section, key}] = std::to_string(value);
    return true;
}

bool CMemoryProfileStore::WriteProfileString(const std::string& section, const std::string& key,
                                             const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[{section, key}] = value;
    return true;
}

void CMemoryProfileStore::RemoveProfileValue(const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.erase({section, key});
}

bool CMemoryProfileStore::Has(const std::string& section, const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.count({section, key}) != 0;
}

std::size_t CMemoryProfileStore::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.size();
}
