#pragma once
// Names that the program's files store: the paths of files that one file
// names inside another (a run's protocol, a VTC's source project, the studies
// of a multi-study definition, a map's source mesh ...), and how such a name
// is written between double quotes so that it reads back as written. Qt-free.
//
// Every format holds names of up to the same length, counted in bytes as the
// files store them (UTF-8, or the bytes the system gave for a name that is not
// UTF-8): the longest path the system opens. A writer refuses a longer name
// with this limit named and writes nothing; every reader takes names of this
// length.

#include <cstddef>
#include <string>

namespace gy {

inline constexpr std::size_t kMaxStoredNameBytes = 4095;

// "" when `name` can be stored; else the refusal, naming `what` (for example
// "protocol file name"), the name (shortened), its length and the limit:
// "ERROR: The <what> > ... < is 5000 bytes long; a file stores names of at
// most 4095 bytes. Nothing was written."
std::string StoredNameRefusal(const std::string& name, const std::string& what);

// The same for a name that a file stores as a line of its own or as the rest
// of a key's line: it must also hold no line break (a line feed or a carriage
// return), which would end the line early. `file` says which file, for
// example "a VOI definition file": "ERROR: The <what> > ... < holds a line
// break, which <file> can not store. Nothing was written."
std::string StoredLineNameRefusal(const std::string& name, const std::string& what, const std::string& file);

// The name in double quotes, a double quote inside it written twice; a
// reader takes it back with TextTokens::QuotedText. A name without a double
// quote is written as "name", as files of earlier versions hold it.
std::string QuoteStoredName(const std::string& name);

// Whether a name holds U+FFFD, the mark that a conversion to text puts where
// bytes were not UTF-8 (a folder with a Latin-1 name read by the file prompt,
// the command line or GetCurrentFolder). Such a name names another file than
// the one it was made from; the bytes themselves, kept as they are, work.
bool HoldsReplacementMark(const std::string& name);

// The name shortened for a message: at most `bytes` bytes, cut at a
// character boundary, with "..." when it was cut.
std::string ShortNameForMessage(const std::string& name, std::size_t bytes = 120);

}  // namespace gy
