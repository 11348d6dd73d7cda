#pragma once
// The per-user profile on QSettings: organisation "Sulcanet", application
// "Gyrolux" (on Linux ~/.config/Sulcanet/Gyrolux.conf). Sections are QSettings
// groups ("Settings", "Recent File List", "ScriptEditor", ...).

#include "platform/ProfileStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class QSettings;

inline constexpr const char* kProfileOrganisation = "Sulcanet";
inline constexpr const char* kProfileApplication = "Gyrolux";

class CQtProfileStore : public IProfileStore {
public:
    CQtProfileStore();
    // A store on the given INI file instead of the user's profile (tests and
    // the fuzz targets read settings files through it).
    explicit CQtProfileStore(const std::string& iniFile);
    ~CQtProfileStore() override;

    int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) override;
    bool WriteProfileInt(const std::string& section, const std::string& key, int value) override;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;
    void RemoveProfileValue(const std::string& section, const std::string& key) override;
    // Writes the settings to the file. A write the file system refused, or
    // took only in part (the file is then put back as it was), is named once
    // in TakeProblems with its cause (a full disk, the file-size limit, no
    // permission) and what helps against it.
    void Flush() override;
    std::string TakeProblems() override;

    // The file behind the store (for messages and tests).
    std::string FileName() const;

private:
    // Looks at the file before anything is read from it: a file that cannot
    // be read, holds binary data or lines that are no settings is named, and
    // what cannot be read is not kept (nor written back).
    void Examine();
    // The file is written by Flush (and when the store goes), not by
    // QSettings on its own from the event loop: each write is checked.
    void WriteOnlyWhenFlushed();

    std::unique_ptr<QSettings> m_settings;
    std::mutex m_mutex;
    // The texts refused on reading, by their key: the default that was used
    // instead, which is not written over them.
    std::map<std::string, std::string> m_refused;
    std::string m_problems;      // not told yet
    bool m_toldUnwritable = false;
};

// The program's one profile store (created on first use; thread-safe).
IProfileStore& GetAppProfile();

// Replaces the program's profile store (tests); nullptr returns to the QSettings
// one. The caller keeps ownership of the given store.
void SetAppProfileOverride(IProfileStore* store);
