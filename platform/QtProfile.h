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
    void Flush() override;

    // The file behind the store (for messages and tests).
    std::string FileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
    std::mutex m_mutex;
    // The texts refused on reading, by their key: the default that was used
    // instead, which is not written over them.
    std::map<std::string, std::string> m_refused;
};

// The program's one profile store (created on first use; thread-safe).
IProfileStore& GetAppProfile();

// Replaces the program's profile store (tests); nullptr returns to the QSettings
// one. The caller keeps ownership of the given store.
void SetAppProfileOverride(IProfileStore* store);
