#include "app/core/RecentFileList.h"

#include "platform/ProfileStore.h"
#include "platform/StoredNames.h"

#include <algorithm>

CRecentFileList::CRecentFileList(int size, std::string section, std::string entryFormat)
    : m_nSize(size < 1 ? 1 : size), m_strSection(std::move(section)), m_strEntryFormat(std::move(entryFormat))
{
}

namespace {
bool PlausiblePath(const std::string& path);
}  // namespace

void CRecentFileList::Add(const std::string& path)
{
    // A name the list could not give back is not listed.
    if (!PlausiblePath(path))
        return;
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_nSize)
        m_entries.resize(m_nSize);
}

void CRecentFileList::Remove(std::size_t index)
{
    if (index < m_entries.size())
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void CRecentFileList::Remove(const std::string& path)
{
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
}

namespace {

// An entry that can be a file name: not longer than the one limit of stored
// names and without control characters (a line break would spill into the
// menu).
bool PlausiblePath(const std::string& path)
{
    if (path.empty() || path.size() > gy::kMaxStoredNameBytes)
        return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

}  // namespace

void CRecentFileList::ReadList(IProfileStore& store)
{
    m_entries.clear();
    for (int i = 1; i <= m_nSize; ++i) {
        const std::string path = store.GetProfileString(m_strSection, m_strEntryFormat + std::to_string(i), "");
        if (PlausiblePath(path) && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

void CRecentFileList::WriteList(IProfileStore& store) const
{
    for (int i = 1; i <= m_nSize; ++i) {
        const std::string key = m_strEntryFormat + std::to_string(i);
        if (i <= static_cast<int>(m_entries.size()))
            store.WriteProfileString(m_strSection, key, m_entries[i - 1]);
        else
            store.RemoveProfileValue(m_strSection, key);
    }
    store.Flush();
}
