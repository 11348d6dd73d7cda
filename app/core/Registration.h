#pragma once
// Registration as a server of the session bus, for the current user: a D-Bus
// service file (so that a client's call starts the program with "-Embedding")
// and a desktop entry (so that the desktop lists the program and opens its
// files with it). A registration run writes or removes them and ends.

#include <string>

// The bus name under which the program's automation objects are offered.
inline constexpr const char* kBusServiceName = "com.sulcanet.Gyrolux";

struct RegistrationFiles {
    std::string serviceFile; // <dataHome>/dbus-1/services/com.sulcanet.Gyrolux.service
    std::string desktopFile; // <dataHome>/applications/com.sulcanet.Gyrolux.desktop
};

// The two files under a per-user data folder (normally ~/.local/share).
RegistrationFiles GetRegistrationFiles(const std::string& dataHome);

// The text of the two files for the program at programPath.
std::string ServiceFileText(const std::string& programPath);
std::string DesktopEntryText(const std::string& programPath);

// The program path as one argument of an Exec line: quoted when it holds
// anything but plain path characters, with ", `, $ and \ escaped.
std::string QuoteExecArgument(const std::string& path);

// Writes both files (folders created as needed; each written to a temporary
// file and renamed). False with a reason in error when one cannot be written.
bool RegisterServer(const std::string& dataHome, const std::string& programPath, std::string* error = nullptr);

// Removes both files; files already missing are no error.
bool UnregisterServer(const std::string& dataHome, std::string* error = nullptr);
