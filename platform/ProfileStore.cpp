/*
 * Keeps settings as text in memory and checks raw settings text. The memory store is one map from
 * a section and key pair to a string, and each access takes m_mutex, so threads may share a store.
 * Integers go in through std::to_string and come out through ParseProfileInt, which decides what
 * counts as a number. ScanProfileText works on the bytes of a file instead: it first rules out
 * binary data, then judges line by line.
 */
#include "platform/ProfileStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// Leaves value untouched whenever it returns false.
bool ParseProfileInt(const std::string& text, int& value)
{
    // Spaces and tabs are trimmed, but a newline is not: "5" followed by one is refused.
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    const std::string t = text.substr(begin, end - begin + 1);
    std::size_t i = 0;
    if (t[0] == '-' || t[0] == '+')
        i = 1;
    if (i >= t.size())
        return false;
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return false;
    // Cleared first because strtoll does not reset errno on success. The digits are checked by
    // now, so only the range can fail: 3000000000 fits a long long but exceeds a 32-bit INT_MAX,
    // and a far longer number sets ERANGE.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

int CMemoryProfileStore::GetProfileInt(const std::string& section, const std::string& key, int defaultValue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looked up with find, since operator[] would add an empty entry for a missing key.
    auto it = m_values.find({section, key});
    if (it == m_values.end())
        return defaultValue;
    int v = 0;
    return ParseProfileInt(it->second, v) ? v : defaultValue;
}

std::string CMemoryProfileStore::GetProfileString(const std::string& section, const std::string& key,
                                                  const std::string& defaultValue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find({section, key});
    return it == m_values.end() ? defaultValue : it->second;
}

bool CMemoryProfileStore::WriteProfileInt(const std::string& section, const std::string& key, int value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[{section, key}] = std::to_string(value);
    return true;
}

bool CMemoryProfileStore::WriteProfileString(const std::string& section, const std::string& key,
                                             const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[{section, key}] = value;
    return true;
}

void CMemoryProfileStore::RemoveProfileValue(const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.erase({section, key});
}

bool CMemoryProfileStore::Has(const std::string& section, const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.count({section, key}) != 0;
}

std::size_t CMemoryProfileStore::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.size();
}

// Returns a copy made under the lock, so later writes do not disturb a caller walking through it.
std::map<std::pair<std::string, std::string>, std::string> CMemoryProfileStore::Values() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values;
}

namespace {

// Whether the bytes are binary data rather than text: a zero byte, or many
// bytes that are neither UTF-8 nor printable (a stray Latin-1 letter in a
// value written by hand is text: the value itself is refused when read).
bool IsBinary(const std::string& bytes)
{
    std::size_t bad = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0)
            return true;
        // The number of continuation bytes that must follow; -1 marks a byte that cannot start a
        // character, such as 0x80 to 0xC1.
        int follow = -1;
        if (c < 0x80)
            follow = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? -1 : 0;
        else if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        bool ok = follow >= 0 && i + static_cast<std::size_t>(follow) < bytes.size();
        for (int k = 1; ok && k <= follow; ++k)
            ok = (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
        // Moves on by one byte only, so that a broken sequence does not swallow the readable
        // character after it.
        if (!ok) {
            ++bad;
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(follow) + 1;
    }
    // Both limits must be passed: nine bad bytes make a 179-byte text binary (9 * 20 = 180 > 179),
    // but not one of 180 bytes.
    return bad > 8 && bad * 20 > bytes.size();
}

}  // namespace

ProfileTextProblems ScanProfileText(const std::string& bytes)
{
    ProfileTextProblems problems;
    if (IsBinary(bytes)) {
        problems.binary = true;
        return problems;
    }
    std::size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        // Counted before blank lines are skipped, so the numbers match the file's own lines.
        ++number;
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos)
            continue;
        const std::size_t e = line.find_last_not_of(" \t");
        const std::string t = line.substr(b, e - b + 1);
        // An empty "[]" fails the size test, and below "=x" fails because no key stands before the
        // sign.
        bool good = t[0] == ';' || t[0] == '#' || (t[0] == '[' && t.back() == ']' && t.size() > 2);
        if (!good) {
            const std::size_t eq = t.find('=');
            good = eq != std::string::npos && eq > 0;
        }
        // A control character other than a tab spoils even a comment or a well-formed key=value
        // line.
        bool control = false;
        for (const char ch : t)
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t')
                control = true;
        if (!good || control)
            problems.badLines.emplace_back(number, t);
    }
    return problems;
}
