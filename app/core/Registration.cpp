#include "app/core/Registration.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool WriteTextFile(const fs::path& path, const std::string& text, std::string* error)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            if (error)
                *error = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        if (error)
            *error = "cannot write " + path.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

RegistrationFiles GetRegistrationFiles(const std::string& dataHome)
{
    const fs::path home(dataHome);
    return {(home / "dbus-1" / "services" / (std::string(kBusServiceName) + ".service")).string(),
            (home / "applications" / (std::string(kBusServiceName) + ".desktop")).string()};
}

std::string QuoteExecArgument(const std::string& path)
{
    bool plain = !path.empty();
    for (char c : path) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '.' || c == '_' || c == '-' || c == '+';
        if (!ok)
            plain = false;
    }
    if (plain)
        return path;
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '\n' || c == '\r')
            continue; // a line break would end the entry
        out += c;
    }
    out += '"';
    return out;
}

std::string ServiceFileText(const std::string& programPath)
{
    return "[D-BUS Service]\nName=" + std::string(kBusServiceName) + "\nExec=" + QuoteExecArgument(programPath) +
           " -Embedding\n";
}

std::string DesktopEntryText(const std::string& programPath)
{
    // Inside a desktop entry the Exec value is a string value too: its
    // backslashes are doubled once more, and '%' (a field code) is doubled.
    std::string exec;
    for (char c : QuoteExecArgument(programPath)) {
        if (c == '\\')
            exec += "\\\\";
        else if (c == '%')
            exec += "%%";
        else
            exec += c;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Gyrolux\n"
           "GenericName=MRI analysis and visualisation\n"
           "Comment=Analysis and visualisation of MRI data of the human brain\n"
           "Exec=" +
           exec +
           "\n"
           "Terminal=false\n"
           "Categories=Science;MedicalSoftware;\n"
           "DBusActivatable=false\n"
           "X-DBus-ServiceName=" +
           std::string(kBusServiceName) + "\n";
}

bool RegisterServer(const std::string& dataHome, const std::string& programPath, std::string* error)
{
    if (dataHome.empty()) {
        if (error)
            *error = "no folder for per-user data";
        return false;
    }
    const RegistrationFiles files = GetRegistrationFiles(dataHome);
    return WriteTextFile(files.serviceFile, ServiceFileText(programPath), error) &&
           WriteTextFile(files.desktopFile, DesktopEntryText(programPath), error);
}

bool UnregisterServer(const std::string& dataHome, std::string* error)
{
    if (dataHome.empty()) {
        if (error)
            *error = "no folder for per-user data";
        return false;
    }
    const RegistrationFiles files = GetRegistrationFiles(dataHome);
    bool ok = true;
    for (const std::string& f : {files.serviceFile, files.desktopFile}) {
        std::error_code ec;
        fs::remove(f, ec);
        if (ec) {
            ok = false;
            if (error)
                *error = "cannot remove " + f + ": " + ec.message();
        }
    }
    return ok;
}
