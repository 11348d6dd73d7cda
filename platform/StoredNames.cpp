#include "platform/StoredNames.h"

namespace gy {

std::string ShortNameForMessage(const std::string& name, std::size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    std::size_t cut = bytes;
    // Not inside a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "...";
}

bool HoldsReplacementMark(const std::string& name)
{
    return name.find("\xEF\xBF\xBD") != std::string::npos;
}

std::string StoredNameRefusal(const std::string& name, const std::string& what)
{
    if (name.size() <= kMaxStoredNameBytes)
        return {};
    return "ERROR: The " + what + " > " + ShortNameForMessage(name) + " < is " + std::to_string(name.size()) +
           " bytes long; a file stores names of at most " + std::to_string(kMaxStoredNameBytes) +
           " bytes. Nothing was written.";
}

std::string StoredLineNameRefusal(const std::string& name, const std::string& what, const std::string& file)
{
    std::string refusal = StoredNameRefusal(name, what);
    if (refusal.empty() && name.find_first_of("\r\n") != std::string::npos)
        refusal = "ERROR: The " + what + " > " + ShortNameForMessage(name) + " < holds a line break, which " + file +
                  " can not store. Nothing was written.";
    return refusal;
}

std::string QuoteStoredName(const std::string& name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace gy
