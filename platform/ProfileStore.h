#pragma once
// The per-user profile: named sections holding integer and string values.
//
// Qt-free interface, so that the settings table and the recent-file list can be
// read and written by code that links no Qt. The program's store is the
// QSettings one (platform/QtProfile.h, organisation "Sulcanet", application
// "Gyrolux"); tests may use CMemoryProfileStore.
//
// Reading never fails: a missing or unreadable value gives the default.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class IProfileStore {
public:
    virtual ~IProfileStore() = default;

    virtual int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) = 0;
    virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) = 0;
    virtual bool WriteProfileInt(const std::string& section, const std::string& key, int value) = 0;
    virtual bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) = 0;
    // Removes a value; removing a missing value is no error.
    virtual void RemoveProfileValue(const std::string& section, const std::string& key) = 0;
    // Writes pending values to permanent storage.
    virtual void Flush() {}
    // What went wrong reading or writing the store that the user has not been
    // told yet ("" when nothing); each problem is told once (the store's
    // file, what happened, what was kept and what the user can do).
    virtual std::string TakeProblems() { return std::string(); }
};

// A profile kept in memory; integers and strings share one value space as
// text, as in the real store (an integer read from a string that is not a
// number gives the default).
class CMemoryProfileStore : public IProfileStore {
public:
    int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) override;
    bool WriteProfileInt(const std::string& section, const std::string& key, int value) override;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;
    void RemoveProfileValue(const std::string& section, const std::string& key) override;

    bool Has(const std::string& section, const std::string& key) const;
    std::size_t Size() const;
    // Every value, by section and key.
    std::map<std::pair<std::string, std::string>, std::string> Values() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_values;
};

// What a settings file holds that is no settings text: binary data (a zero
// byte, or many bytes that are neither UTF-8 nor printable), or lines that are neither blank, a
// comment (";" or "#"), a "[section]" nor "key=value" (line numbers from 1,
// with the line's text).
struct ProfileTextProblems {
    bool binary = false;
    std::vector<std::pair<int, std::string>> badLines;
};
ProfileTextProblems ScanProfileText(const std::string& bytes);

// Parses a stored integer the way every store does: optional sign, decimal
// digits, nothing else (surrounding blanks allowed). False when it is not one
// or does not fit in an int.
bool ParseProfileInt(const std::string& text, int& value);
