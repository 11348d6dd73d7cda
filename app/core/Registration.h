#pragma once
// Registration as a server of the session bus, for the current user: a D-Bus
// service file (so that a client's call starts the program with "-Embedding"),
// a desktop entry (so that the desktop lists the program and opens its files
// with it) and a shared-mime-info package that names the program's data types
// by their extensions. A registration run writes or removes them and ends;
// every start writes the desktop entry and the types again when they differ.

#include <string>
#include <vector>

// The bus name under which the program's automation objects are offered.
inline constexpr const char* kBusServiceName = "com.sulcanet.Gyrolux";

struct RegistrationFiles {
    std::string serviceFile; // <dataHome>/dbus-1/services/com.sulcanet.Gyrolux.service
    std::string desktopFile; // <dataHome>/applications/com.sulcanet.Gyrolux.desktop
    std::string mimeFile;    // <dataHome>/mime/packages/com.sulcanet.Gyrolux.xml
};

// The files under a per-user data folder (normally ~/.local/share).
RegistrationFiles GetRegistrationFiles(const std::string& dataHome);

// One data type of the program: its media type, its file name pattern, the
// name the desktop shows, whether it is text, the pattern's weight against
// other programs' types of the same extension (50 is the desktop's default),
// and whether the program opens such a file as a document.
struct DataFileType {
    const char* mimeType;
    const char* glob;
    const char* comment;
    bool text;
    int weight;
    bool opens;
};
const std::vector<DataFileType>& GetDataFileTypes();

// The text of the files for the program at programPath.
std::string ServiceFileText(const std::string& programPath);
std::string DesktopEntryText(const std::string& programPath);
std::string MimePackageText();

// The program path as one argument of an Exec line: quoted when it holds
// anything but plain path characters, with ", `, $ and \ escaped.
std::string QuoteExecArgument(const std::string& path);

// Writes the three files (folders created as needed; each written to a
// temporary file and renamed). False with a reason in error when one cannot
// be written.
bool RegisterServer(const std::string& dataHome, const std::string& programPath, std::string* error = nullptr);

// Removes the three files; files already missing are no error.
bool UnregisterServer(const std::string& dataHome, std::string* error = nullptr);

// What a start writes: the desktop entry and the types, each only when it is
// missing or differs. changed tells which were written, so that the desktop's
// caches are refreshed only then.
struct DesktopTypesChange {
    bool desktopEntry = false;
    bool mimePackage = false;
};
bool RegisterDesktopTypes(const std::string& dataHome, const std::string& programPath, DesktopTypesChange& changed,
                          std::string* error = nullptr);
