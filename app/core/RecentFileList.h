#pragma once
// The recent-file list: the last opened files, newest first, kept in the
// profile section "Recent File List" as "File1", "File2", ...

#include <string>
#include <vector>

class IProfileStore;

class CRecentFileList {
public:
    explicit CRecentFileList(int size = 4, std::string section = "Recent File List", std::string entryFormat = "File");

    // Puts the path at the top (an equal entry further down is removed). A
    // name the list can not give back (empty, holding a control character or
    // longer than the one limit of stored names) is not listed.
    void Add(const std::string& path);
    void Remove(std::size_t index);
    // Removes the entry equal to the path (nothing when there is none).
    void Remove(const std::string& path);
    const std::vector<std::string>& Entries() const { return m_entries; }
    int GetSize() const { return m_nSize; }

    void ReadList(IProfileStore& store);
    // Writes the entries and removes the keys of empty places.
    void WriteList(IProfileStore& store) const;

private:
    int m_nSize;
    std::string m_strSection;
    std::string m_strEntryFormat;
    std::vector<std::string> m_entries;
};
