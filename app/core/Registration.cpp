/*
 * Builds the texts of three per-user files (a session bus service file, a desktop entry and a MIME
 * package) and writes, compares or removes them below a data folder. GetRegistrationFiles gives
 * the paths to the writing and the removing functions alike, and the table of data types feeds
 * both the desktop entry and the MIME package. RegisterServer writes the three files
 * unconditionally; RegisterDesktopTypes leaves out the service file and writes the other two only
 * where the bytes on disk differ. An empty data folder is refused before a path is built from it.
 */
#include "app/core/Registration.h"

#include "platform/ReplacingFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The folders as needed, then the replacing writer: a failed write leaves
// the file as it was.
bool WriteTextFile(const fs::path& path, const std::string& text, std::string* error)
{
    // This error code is not looked at: a folder that could not be made shows up as the failed
    // write below, and that reason is the one reported.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::string why;
    if (WriteFileReplacing(path.string(), text, why))
        return true;
    if (error)
        *error = why;
    return false;
}

// True when the file holds exactly text (a missing file does not).
bool RegistrationFileHolds(const fs::path& path, const std::string& text)
{
    // Binary mode, so that the comparison sees the bytes as they lie on disk. A file that can not
    // be opened counts as different, which makes the caller write it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return have == text;
}

} // namespace

// The three base names come from kBusServiceName. If that constant changes, UnregisterServer looks
// for the new names only, and files written under the old one stay behind.
RegistrationFiles GetRegistrationFiles(const std::string& dataHome)
{
    const fs::path home(dataHome);
    return {(home / "dbus-1" / "services" / (std::string(kBusServiceName) + ".service")).string(),
            (home / "applications" / (std::string(kBusServiceName) + ".desktop")).string(),
            (home / "mime" / "packages" / (std::string(kBusServiceName) + ".xml")).string()};
}

// The rows are copied into the XML and the desktop entry without escaping, so a text here must
// hold no '<', '&' or '"', and a media type no ';'. Any change to a row changes the generated
// text, so the next RegisterDesktopTypes rewrites the files concerned.
const std::vector<DataFileType>& GetDataFileTypes()
{
    // Extensions that other programs use as well (linker maps, spreadsheet
    // templates, camera raw files, ...) get a low weight, so that the desktop
    // keeps their other meaning where it knows one.
    static const std::vector<DataFileType> types = {
        {"application/x-gyrolux-vmr", "*.vmr", "3D MRI volume", false, 50, true},
        {"application/x-gyrolux-fmr", "*.fmr", "Functional MRI project", true, 50, true},
        {"application/x-gyrolux-amr", "*.amr", "Anatomical MRI slices", false, 50, true},
        {"application/x-gyrolux-stc", "*.stc", "Slice time courses of a functional run", false, 20, false},
        {"application/x-gyrolux-vtc", "*.vtc", "Volume time courses", false, 50, false},
        {"application/x-gyrolux-vmp", "*.vmp", "3D statistical maps", false, 50, false},
        {"application/x-gyrolux-map", "*.map", "2D statistical maps", false, 20, false},
        {"application/x-gyrolux-v16", "*.v16", "16-bit MRI volume", false, 50, false},
        {"application/x-gyrolux-prt", "*.prt", "Stimulation protocol", true, 20, false},
        {"application/x-gyrolux-rtc", "*.rtc", "Reference time courses", true, 20, false},
        {"application/x-gyrolux-srf", "*.srf", "Surface mesh", false, 20, false},
        {"application/x-gyrolux-vwp", "*.vwp", "Surface viewpoint", true, 20, false},
        {"application/x-gyrolux-voi", "*.voi", "Volumes of interest", true, 20, false},
        {"application/x-gyrolux-trf", "*.trf", "Spatial transformation", true, 20, false},
        {"application/x-gyrolux-tal", "*.tal", "Talairach landmarks", true, 20, false},
    };
    return types;
}

std::string QuoteExecArgument(const std::string& path)
{
    // An empty path is not plain: it comes out as a pair of quotes, which still stands as one
    // (empty) argument.
    bool plain = !path.empty();
    for (char c : path) {
        // Spelled-out ASCII ranges do not depend on the locale. Bytes of a non-ASCII letter fall
        // outside them, so such a path is quoted.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '.' || c == '_' || c == '-' || c == '+';
        if (!ok)
            plain = false;
    }
    if (plain)
        return path;
    std::string out = "\"";
    for (char c : path) {
        // These four keep a special meaning inside double quotes. For example /opt/a$b becomes
        // "/opt/a\$b", while a blank needs only the quotes around it.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '\n' || c == '\r')
            continue; // a line break would end the entry
        out += c;
    }
    out += '"';
    return out;
}

// The path is escaped once here, without the second round that DesktopEntryText adds. The switch
// stands outside the quotes, so it reaches the program as an argument of its own.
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
    // Quoting has to come first, as its own backslashes must be doubled too: /opt/a$b is quoted as
    // "/opt/a\$b" and ends as "/opt/a\\$b". A path /opt/50%/gy becomes /opt/50%%/gy inside its
    // quotes.
    for (char c : QuoteExecArgument(programPath)) {
        if (c == '\\')
            exec += "\\\\";
        else if (c == '%')
            exec += "%%";
        else
            exec += c;
    }
    // The files the desktop hands over arrive as separate arguments (%F).
    std::string mimeTypes;
    // Only types the program opens as documents are offered, here those of *.vmr, *.fmr and *.amr.
    // Each is followed by ';', the last one too, as lists in desktop entries are written.
    for (const DataFileType& t : GetDataFileTypes())
        if (t.opens)
            mimeTypes += std::string(t.mimeType) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Gyrolux\n"
           "GenericName=MRI analysis and visualisation\n"
           "Comment=Analysis and visualisation of MRI data of the human brain\n"
           "Exec=" +
           exec +
           " %F\n"
           "Terminal=false\n"
           "Categories=Science;MedicalSoftware;\n"
           "MimeType=" +
           mimeTypes +
           "\n"
           "DBusActivatable=false\n"
           "X-DBus-ServiceName=" +
           std::string(kBusServiceName) + "\n";
}

std::string MimePackageText()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // Unlike the desktop entry, this names every row of the table, also types the program does not
    // open as documents.
    for (const DataFileType& t : GetDataFileTypes()) {
        xml += "  <mime-type type=\"" + std::string(t.mimeType) + "\">\n";
        xml += "    <comment>" + std::string(t.comment) + "</comment>\n";
        if (t.text)
            xml += "    <sub-class-of type=\"text/plain\"/>\n";
        xml += "    <glob pattern=\"" + std::string(t.glob) + "\"";
        // 50 is the default weight and is left out; a *.stc row gets weight="20".
        if (t.weight != 50)
            xml += " weight=\"" + std::to_string(t.weight) + "\"";
        xml += "/>\n  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    return xml;
}

bool RegisterServer(const std::string& dataHome, const std::string& programPath, std::string* error)
{
    if (dataHome.empty()) {
        if (error)
            *error = "no folder for per-user data";
        return false;
    }
    const RegistrationFiles files = GetRegistrationFiles(dataHome);
    // The && chain stops at the first failure, so error holds that file's reason. Files written
    // before it stay in place.
    return WriteTextFile(files.serviceFile, ServiceFileText(programPath), error) &&
           WriteTextFile(files.desktopFile, DesktopEntryText(programPath), error) &&
           WriteTextFile(files.mimeFile, MimePackageText(), error);
}

bool RegisterDesktopTypes(const std::string& dataHome, const std::string& programPath, DesktopTypesChange& changed,
                          std::string* error)
{
    changed = {};
    if (dataHome.empty()) {
        if (error)
            *error = "no folder for per-user data";
        return false;
    }
    const RegistrationFiles files = GetRegistrationFiles(dataHome);
    const std::string desktop = DesktopEntryText(programPath);
    if (!RegistrationFileHolds(files.desktopFile, desktop)) {
        if (!WriteTextFile(files.desktopFile, desktop, error))
            return false;
        // Set only after the write succeeded, and before the second file is tried. If the MIME
        // package then fails, the result is false but changed still tells that the desktop entry
        // is new.
        changed.desktopEntry = true;
    }
    const std::string mime = MimePackageText();
    if (!RegistrationFileHolds(files.mimeFile, mime)) {
        if (!WriteTextFile(files.mimeFile, mime, error))
            return false;
        changed.mimePackage = true;
    }
    return true;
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
    // A failure does not end the loop: the remaining files are still removed. Where several fail,
    // error names the last of them.
    for (const std::string& f : {files.serviceFile, files.desktopFile, files.mimeFile}) {
        std::error_code ec;
        // A file that does not exist leaves ec clear, so removing twice succeeds both times.
        fs::remove(f, ec);
        if (ec) {
            ok = false;
            if (error)
                *error = "cannot remove " + f + ": " + ec.message();
        }
    }
    return ok;
}
