#pragma once
// The document's protocol files: reading and writing the .prt its protocol
// file member names, and the imports of run logs and protocol tables. Each
// routine shows its own messages; a file that is refused leaves the
// document's protocol as it was.

#include <string>

class CGyroluxDoc;

// Reads the .prt that path names into the protocol members. path is a name
// as the file that holds it stores it: relative to the document's
// ProtocolReferrer() (the project, or the linked VTC), or absolute; it is
// resolved by the rule of app/core/ReferencedFile.h, with the folder of the
// loaded VTC as a further place; a status-bar line tells where a file found
// elsewhere, or outside the referring file's folder, was read
// (m_strProtocolFile keeps the name it had). On failure the message names
// the referring file, the name, why a file there was refused and the folders
// looked in; m_strProtocolFile keeps path and the rest stays. The routine of
// g_hookReadProtocolFile (CGyroluxDoc::ReadProtocolFile).
bool ReadProtocolFile(CGyroluxDoc& doc, const std::string& path);

// Reads the .prt a user or a script names now (path as given, against the
// current folder; nothing else is looked for) and links it: m_strProtocolFile
// becomes its name as the ProtocolReferrer() stores names. A file that is
// missing, no regular file or too large is refused with the reason, and the
// protocol and its link stay as they were. The routine of
// g_hookLinkGivenProtocolFile.
bool LinkGivenProtocolFile(CGyroluxDoc& doc, const std::string& path);

// Writes the protocol to the file m_strProtocolFile names (relative to the
// ProtocolReferrer()), replacing the file only when complete. "ERROR: Unable
// to open protocol file!" with the file when it can not; the document stays
// as it was.
bool WriteProtocolFile(CGyroluxDoc& doc);

// Replaces the protocol by the one of an IFIS run log (.tdat) and takes its
// volume duration as TR; false with the message shown.
bool ImportIFISProtocol(CGyroluxDoc& doc, const std::string& path);

// Writes one protocol file per run of a protocol table, "KW_Run<n>.prt" in
// the table's folder, and keeps the last run's protocol, linked to its file;
// false with the message shown (nothing is kept then; files of runs written
// before a failed write stay).
bool ImportProtocolTable(CGyroluxDoc& doc, const std::string& path);

// Fills the hook and the commands of the protocol files.
void RegisterProtocolFiles();
