/*
 * Turns the steps of a file change into checksummed journal lines, reads such a journal back, and
 * settles a change that was interrupted by undoing or finishing its steps. ParseJournal yields the
 * steps and the numbered places they refer to; PlaceFolders holds an open folder for each place
 * under the same number, so places must be added in journal order. UndoSteps and FinishSteps then
 * act through those descriptors, and compare a file's stamp with the recorded one before they
 * remove or move it. Files to be removed pass through temporary names, which are noted in a set
 * shared under a mutex.
 */
#include "platform/FileChangeJournalText.h"
#include "platform/StepLimits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <functional>
#include <mutex>
#include <set>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gyjournal {

std::string HostName()
{
    // The buffer is zeroed and its last byte is withheld from the call, so a name that was cut off
    // still ends in a zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

std::string UserText(long long uid)
{
    const std::string number = std::to_string(uid);
    // The range is checked before the cast to uid_t: 4294967296 would wrap to 0 there and be shown
    // with the name of user 0.
    if (uid < 0 || uid > 0xffffffffLL)
        return "user number " + number;
    // If an entry does not fit this buffer, getpwuid_r returns an error and the text falls back to
    // the number alone.
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return "user " + std::string(found->pw_name) + " (number " + number + ")";
    return "user number " + number;
}

std::string MachineId()
{
    // The first file with a non-empty first line wins; a file that can not be opened fails in
    // getline and the next one is tried.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string id;
        if (std::getline(in, id) && !id.empty())
            return id;
    }
    return std::string();
}

std::string BootId()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

std::string PidNamespace()
{
    // The stat follows the link to the namespace itself, so its device and inode tell whether two
    // processes count process numbers in the same namespace. An empty text means it could not be
    // found out.
    struct stat st {};
    return ::stat("/proc/self/ns/pid", &st) == 0 ? std::to_string(st.st_dev) + "." + std::to_string(st.st_ino)
                                                 : std::string();
}

std::string ProcessStartTime(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name in parentheses may hold anything; the fields after it are
    // numbers, the start the 20th of them.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::string();
    // The first space found stands before the state, the third field of the line, so the 20th
    // stands before field 22, the start time. Counting starts at the last parenthesis because a
    // process name such as "a) b" would shift a count from the left.
    std::size_t at = close + 1;
    for (int field = 0; field < 20; ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos)
            return std::string();
        ++at;
    }
    // Without a further space, find gives npos and the length becomes huge; substr cuts it at the
    // end of the text.
    const std::string start = stat.substr(at, stat.find(' ', at) - at);
    return !start.empty() && start.find_first_not_of("0123456789") == std::string::npos ? start : std::string();
}

// Keeps a name within one field of one line: tab separates fields and newline ends a line, so both
// must not appear raw. The backslash is doubled so that SplitLine can tell a real one from an
// escape.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> SplitLine(const std::string& line)
{
    // Starting with one empty field means the result is never empty, so ParseJournal can read f[0]
    // without a test, even for an empty line.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            // An escape that is not t, n or r stands for the character itself, which also turns a
            // doubled backslash into one. A lone backslash at the very end has nothing to escape
            // and is kept as it is.
            const char e = line[++i];
            fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

namespace {

// The table for the reflected CRC-32, one entry for each byte value, built by shifting out eight
// bits. The static is initialised once, even when several threads come here first.
const std::array<std::uint32_t, 256>& CrcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t Crc32(std::uint32_t crc, const std::string& bytes)
{
    const auto& table = CrcTable();
    // The inversion here and at the return cancel out between calls, so a result can be passed in
    // again to go on with more bytes; a fresh sum starts from 0.
    crc = ~crc;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A whole decimal number of at most `digits` digits.
bool Number(const std::string& text, unsigned long long& value, std::size_t digits = 20)
{
    // The length limit also bounds the value: 6 digits give at most 999999. On failure the output
    // may already hold part of a number, so callers must not use it then.
    if (text.empty() || text.size() > digits)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // A wrapped product is smaller than value * 10, so dividing it by 10 no longer gives
        // value. With 1844674407370955161 and the digit 6 the sum wraps to 0, and 0 / 10 differs,
        // so 2^64 is refused while 2^64 - 1 still passes.
        const unsigned long long next = value * 10 + static_cast<unsigned>(c - '0');
        if (next / 10 != value)
            return false;
        value = next;
    }
    return true;
}

}  // namespace

// Puts the previous sum, as 8 hex digits, before the content. A line that was changed, dropped or
// moved therefore fails its own check or that of the line after it. The first line is chained to
// 0, that is to "00000000".
std::uint32_t ChainedChecksum(std::uint32_t previous, const std::string& content)
{
    return Crc32(0, ChecksumText(previous) + content);
}

std::string ChecksumText(std::uint32_t sum)
{
    static const char* const hex = "0123456789abcdef";
    std::string text(8, '0');
    // Fills from the right, four bits at a time, so the text has 8 lower-case digits whatever the
    // value: 0x1a gives "0000001a". ParseJournal compares sums as text, so the width and the case
    // are part of the format.
    for (int i = 7; i >= 0; --i, sum >>= 4)
        text[static_cast<std::size_t>(i)] = hex[sum & 0xF];
    return text;
}

// Such a name stays inside the folder it is used in: no slash, no dot entries. A zero byte is
// refused because c_str() would end there, and another file than the one checked would be acted
// on.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

namespace {

// The checksum of the first and last 4 KiB of the open file (all of a
// smaller one); false when they could not be read.
bool EndsChecksum(int fd, std::uint64_t size, std::uint32_t& sum)
{
    constexpr std::uint64_t kBlock = 4096;
    std::string bytes;
    const auto add = [&](std::uint64_t from, std::uint64_t count) {
        // Each call appends to the same buffer, so the head and the tail are summed as one run of
        // bytes.
        const std::size_t at = bytes.size();
        bytes.resize(at + count);
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd, bytes.data() + at + got, count - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR)
                continue;
            // An end of file before the expected count means the file shrank since its size was
            // read; no sum is given then.
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    // Up to 8192 bytes the file is read whole, so the two blocks never overlap. At 8193 bytes, 0
    // to 4095 and 4097 to 8192 are read. An empty file reads nothing, succeeds and sums to 0.
    const bool read = size <= 2 * kBlock ? add(0, size) : add(0, kBlock) && add(size - kBlock, kBlock);
    if (!read)
        return false;
    sum = Crc32(0, bytes);
    return true;
}

}  // namespace

// Describes the regular file at a name so that it can be recognised later. A missing name, a link,
// a folder or a place without a descriptor gives a stamp that is not valid. Birth time, generation
// and ends each have their own flag, since a file system or the file's permissions may not allow
// them.
FileStamp StampAt(int folder, const std::string& name)
{
    FileStamp s;
    struct stat st {};
    if (folder == -1 || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.valid = true;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    struct statx sx {};
    // This is a second look by name, so the birth time is taken only if the inode is still the one
    // fstatat saw; otherwise it could belong to a file put there in between.
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_INO, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME) != 0 && sx.stx_ino == s.inode) {
        s.hasBirth = true;
        s.birthNs = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
    }
    // What only the open file tells, from the file just looked at (opened
    // without following a link or waiting on a pipe; a file that can not be
    // read here, of another user, goes without it).
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat held {};
    // The name is resolved a third time by the open. Device, inode and size must agree with the
    // first look, or the generation and the sum would describe some other file.
    if (fd >= 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_dev == st.st_dev &&
        held.st_ino == st.st_ino && held.st_size == st.st_size) {
        int generation = 0;
        // The generation tells apart two files that had the same inode number one after the other.
        // File systems that do not offer it fail here, and the flag stays off.
        if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
            s.hasGeneration = true;
            s.generation = static_cast<std::uint32_t>(generation);
        }
        s.hasEnds = EndsChecksum(fd, s.size, s.ends);
    }
    if (fd >= 0)
        ::close(fd);
    return s;
}

std::string StampText(const FileStamp& s)
{
    if (!s.valid)
        return "-";
    // An unknown part is written as "-" and not as 0, because 0 is a possible value of its own. A
    // stamp with no optional part looks like "2049:131:5:1000:-:-:-".
    const auto known = [](bool has, auto value) { return has ? std::to_string(value) : std::string("-"); };
    return std::to_string(s.device) + ":" + std::to_string(s.inode) + ":" + std::to_string(s.size) + ":" +
           std::to_string(s.mtimeNs) + ":" + known(s.hasBirth, s.birthNs) + ":" +
           known(s.hasGeneration, s.generation) + ":" + known(s.hasEnds, s.ends);
}

// Reads what StampText writes. The single "-" is accepted and gives a stamp that is not valid, so
// callers that need an identity must test s.valid as well as the result. When it returns false, s
// is left in its default state.
bool ParseStamp(const std::string& text, FileStamp& s)
{
    s = FileStamp();
    if (text == "-")
        return true;
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ':')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // Four parts as an earlier version wrote them, or seven.
    if (parts.size() != 4 && parts.size() != 7)
        return false;
    unsigned long long v[7] = {};
    bool has[7] = {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Only the last three parts may be unknown; a "-" among the first four goes on to Number
        // and is refused there.
        if (i >= 4 && parts[i] == "-")
            continue;
        if (!Number(parts[i], v[i]))
            return false;
        has[i] = true;
    }
    // The ranges are checked before the casts below, which would otherwise change the value
    // silently. Parts that were absent are still 0 and pass.
    if (v[3] > static_cast<unsigned long long>(INT64_MAX) || v[4] > static_cast<unsigned long long>(INT64_MAX) ||
        v[6] > 0xffffffffULL)
        return false;
    s.valid = true;
    s.device = v[0];
    s.inode = v[1];
    s.size = v[2];
    s.mtimeNs = static_cast<std::int64_t>(v[3]);
    s.hasBirth = has[4];
    s.birthNs = static_cast<std::int64_t>(v[4]);
    s.hasGeneration = has[5];
    s.generation = v[5];
    s.hasEnds = has[6];
    s.ends = static_cast<std::uint32_t>(v[6]);
    return true;
}

// Gives the line of a step without its checksum. The field counts are what ParseJournal tests: 6
// for keep and move, 4 for create. Names are escaped, so a tab in a name adds no field.
std::string StepContent(const RecordedFileStep& s)
{
    const std::string a = std::to_string(s.placeA) + "\t" + Escape(s.nameA);
    const std::string b = std::to_string(s.placeB) + "\t" + Escape(s.nameB);
    switch (s.kind) {
    case FileStepKind::Keep: return "keep\t" + a + "\t" + b + "\t" + StampText(s.stamp);
    case FileStepKind::Create: return "create\t" + a + "\t" + StampText(s.stamp);
    case FileStepKind::Move: return "move\t" + a + "\t" + b + "\t" + StampText(s.stamp);
    }
    return std::string();
}

// Supplies the identity of a created file after its create line was written with "-". ParseJournal
// gives it to the earliest create of the same place and name that has none yet.
std::string MadeContent(const RecordedFileStep& s)
{
    return "made\t" + std::to_string(s.placeA) + "\t" + Escape(s.nameA) + "\t" + StampText(s.stamp);
}

bool IsRecordName(const std::string& name)
{
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest of the name.
    return name.rfind(kJournalStem, 0) == 0 || name.rfind(kOldJournalStem, 0) == 0 || name.rfind(kLockStem, 0) == 0;
}

namespace {

const char* const kNamesARecord = "a step names a journal or a lock file of the program, which no change touches";

}  // namespace

// Reads line by line and checks the checksum before anything else in a line is used. The result
// comes back in every case: j.problem says why reading stopped, and what was read up to there
// stays in it. An incomplete last line is no error in itself, as each step is recorded before it
// is made.
ParsedJournal ParseJournal(const std::string& text)
{
    ParsedJournal j;
    // The old header must be the whole first line, followed by the end of the text or a newline; a
    // longer line that merely starts the same way is not taken for it.
    if (text.rfind(kOldJournalHeader, 0) == 0 &&
        (text.size() == std::string(kOldJournalHeader).size() || text[std::string(kOldJournalHeader).size()] == '\n')) {
        j.version = 1;
        j.problem = "it was written by an earlier version of the program, whose journals name files by whole paths";
        return j;
    }
    // Room for every step at once (a step takes a line, of at least 22
    // bytes): grown step by step, the steps were moved and held twice over.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // The smaller of the two bounds is used, so a text of little but newlines can not reserve far
    // more than it could hold: 1000 newlines in 2200 bytes reserve 100 steps.
    j.steps.reserve(std::min(lines, text.size() / 22));
    std::uint32_t chain = 0;
    std::size_t at = 0;
    // The creates without an identity yet, by file: their steps, and how many
    // of them got one (a file is mostly created once: no queue of its own).
    struct Awaiting {
        std::vector<std::size_t> steps;
        std::size_t given = 0;
    };
    // The steps are remembered by index and not by pointer, since j.steps still grows while they
    // wait.
    std::map<std::pair<int, std::string>, Awaiting> awaiting;
    bool header = false, process = false, user = false, host = false, machine = false, boot = false;
    const auto bad = [&j](const std::string& why) {
        j.problem = why;
        return j;
    };
    // A step may use only a place already declared above it; a number beyond the list is refused,
    // so places can later be indexed with it.
    const auto placeOf = [&j](const std::string& field, int& place) {
        unsigned long long v = 0;
        if (!Number(field, v, 6) || v >= j.places.size())
            return false;
        place = static_cast<int>(v);
        return true;
    };
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            // The writer ended while it wrote this line: its step was never made.
            j.cutShort = true;
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // The checksum follows the last tab. The content before it has tabs of its own, so the
        // search must run from the end.
        const std::size_t tab = line.rfind('\t');
        if (tab == std::string::npos)
            return bad("a line has no checksum");
        const std::string content = line.substr(0, tab);
        // The chain is moved on from the content read, and only then compared with the sum in the
        // line, so the next line is tied to this one.
        chain = ChainedChecksum(chain, content);
        if (line.substr(tab + 1) != ChecksumText(chain))
            return bad("a line does not match its checksum (the file was changed or damaged)");
        if (!header) {
            if (content != kJournalHeader && content != kJournalHeader2)
                return bad("it does not begin as a journal of this program");
            header = true;
            j.version = content == kJournalHeader ? 3 : 2;
            continue;
        }
        if (j.committed)
            return bad("a line follows the mark of the finished change");
        const std::vector<std::string> f = SplitLine(content);
        const std::string& key = f[0];
        // "place" is left out on purpose of this test: a change may declare a further folder
        // between its steps, while the lines named here must come before the first step.
        const bool headerKey = key == "process" || key == "user" || key == "host" || key == "machine" ||
                               key == "boot" || key == "started" || key == "locked" || key == "folder" ||
                               key == "pidns";
        if (headerKey && !j.steps.empty())
            return bad("a heading line follows the steps");
        unsigned long long v = 0, w = 0;
        // The upper bound keeps the number within a positive 32-bit process number; 0 is refused
        // because it names no single process.
        if (key == "process" && f.size() == 2 && Number(f[1], v, 10) && v > 0 && v < 0x7fffffff) {
            j.pid = static_cast<long>(v);
            process = true;
        } else if (key == "user" && f.size() == 2 && Number(f[1], v, 10) && v <= 0xffffffffULL) {
            j.uid = static_cast<long long>(v);
            user = true;
        } else if (key == "host" && f.size() == 2) {
            j.host = f[1];
            host = true;
        } else if (key == "machine" && f.size() == 2) {
            j.machine = f[1];
            machine = true;
        } else if (key == "started" && f.size() == 2 && Number(f[1], v) && j.started.empty()) {
            j.started = f[1];
        } else if (key == "pidns" && f.size() == 2 && j.version >= 3 && j.pidns.empty() && !f[1].empty()) {
            j.pidns = f[1];
        } else if (key == "boot" && f.size() == 2) {
            j.boot = f[1];
            boot = true;
        } else if (key == "locked" && f.size() == 2 && (f[1] == "0" || f[1] == "1")) {
            j.locked = f[1] == "1";
        } else if (key == "folder" && f.size() == 3 && Number(f[1], v) && Number(f[2], w) && !j.hasFolder) {
            j.hasFolder = true;
            j.device = v;
            j.inode = w;
            // The journal's own folder becomes place 0 with an empty path, so the first "place"
            // line after it must carry the number 1.
            j.places.push_back({std::string(), v, w});
        } else if (key == "place" && f.size() == 5 && j.hasFolder && Number(f[1], v, 6) && v == j.places.size() &&
                   j.places.size() < 64 && !f[2].empty() && f[2][0] == '/' && f[2].find('\0') == std::string::npos &&
                   Number(f[3], v) && Number(f[4], w)) {
            // At this point v holds the device and no longer the place number: the condition
            // compared the number with the count of places first and then read the device into the
            // same variable. Changing the order of those tests would store wrong values.
            j.places.push_back({f[2], v, w});
        } else if ((key == "keep" || key == "move") && f.size() == 6 && j.hasFolder) {
            RecordedFileStep s;
            s.kind = key == "keep" ? FileStepKind::Keep : FileStepKind::Move;
            s.nameA = f[2];
            s.nameB = f[4];
            // Keep and move need an identity, so the "-" that ParseStamp accepts is turned down
            // here. Without one the undo could not tell the file from a stranger's.
            if (!placeOf(f[1], s.placeA) || !placeOf(f[3], s.placeB) || !ParseStamp(f[5], s.stamp) || !s.stamp.valid)
                return bad("a step is not valid");
            if (!IsPlainName(s.nameA) || !IsPlainName(s.nameB))
                return bad("a step names a file outside the folders it declares");
            if (IsRecordName(s.nameA) || IsRecordName(s.nameB))
                return bad(kNamesARecord);
            // UndoSteps and FinishSteps remove the copy's name when the stamp matches. If both
            // names were the same, that would delete the only name of the old file.
            if (s.kind == FileStepKind::Keep && s.placeA == s.placeB && s.nameA == s.nameB)
                return bad("a step keeps a file under its own name");
            j.steps.push_back(std::move(s));
        } else if ((key == "create" || key == "made") && f.size() == 4 && j.hasFolder) {
            RecordedFileStep s;
            s.kind = FileStepKind::Create;
            s.nameA = f[2];
            if (!placeOf(f[1], s.placeA) || !ParseStamp(f[3], s.stamp))
                return bad("a step is not valid");
            if (!IsPlainName(s.nameA))
                return bad("a step names a file outside the folders it declares");
            if (IsRecordName(s.nameA))
                return bad(kNamesARecord);
            if (key == "create") {
                // The current size is the index this step is about to get, so it must be noted
                // before the push_back.
                if (!s.stamp.valid)
                    awaiting[{s.placeA, s.nameA}].steps.push_back(j.steps.size());
                j.steps.push_back(std::move(s));
                continue;
            }
            // The identity of a file a step made after it was recorded (the
            // first of its name still without one).
            const auto waiting = awaiting.find({s.placeA, s.nameA});
            // When as many identities were given as creates are waiting, this line belongs to no
            // step. A "made" line without a valid stamp says nothing and is refused too.
            if (waiting == awaiting.end() || waiting->second.given == waiting->second.steps.size() || !s.stamp.valid)
                return bad("a step is not valid");
            // Creates are served in order: with steps 0 and 3 both creating "a", the first "made"
            // line for it fills step 0 and the second step 3.
            j.steps[waiting->second.steps[waiting->second.given++]].stamp = s.stamp;
        } else if (key == "committed" && f.size() == 1 && j.hasFolder) {
            j.committed = true;
        } else {
            return bad("a line is not one this program writes");
        }
    }
    // "started", "locked" and "pidns" are not asked for here, so a journal without them is still
    // complete. The flag is set only when the loop ended without a bad line.
    j.headless = !header || !process || !user || !host || !machine || !boot || !j.hasFolder;
    if (!header)
        return bad(j.cutShort ? "it ends before its first line was complete" : "it is empty");
    if (j.headless)
        return bad("it ends before its heading was complete");
    return j;
}

// ---- the folders of a journal -----------------------------------------------------------

PlaceFolders::~PlaceFolders()
{
    // The three vectors run side by side, and the index is the place number. Borrowed descriptors
    // belong to the caller and are left open.
    for (std::size_t i = 0; i < m_fds.size(); ++i)
        if (m_own[i] && m_fds[i] >= 0)
            ::close(m_fds[i]);
}

void PlaceFolders::Open(const std::string& path, std::uint64_t device, std::uint64_t inode)
{
    OpenIn(AT_FDCWD, path, path, device, inode);
}

void PlaceFolders::OpenIn(int parent, const std::string& name, const std::string& path, std::uint64_t device,
                          std::uint64_t inode)
{
    // O_NOFOLLOW refuses a link as the last part of the path, so a folder replaced by a link is
    // not entered.
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    // The path may lead to another folder by now. Device and inode are read from the open
    // descriptor, so what is checked is what will be used.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != device ||
                    static_cast<std::uint64_t>(st.st_ino) != inode)) {
        ::close(fd);
        fd = -1;
    }
    // A folder that failed is added too, as -1. Leaving it out would shift the numbers of the
    // places after it, and their steps would act in the wrong folder.
    m_fds.push_back(fd);
    m_own.push_back(true);
    m_paths.push_back(path);
}

void PlaceFolders::Borrow(int fd, const std::string& path)
{
    m_fds.push_back(fd);
    m_own.push_back(false);
    m_paths.push_back(path);
}

int PlaceFolders::Fd(int place) const
{
    // Gives -1 for a place out of range as well as for one that did not open. Callers compare with
    // -1 and not with "less than 0", because AT_FDCWD is negative and still a usable folder.
    return place >= 0 && static_cast<std::size_t>(place) < m_fds.size() ? m_fds[static_cast<std::size_t>(place)] : -1;
}

std::string PlaceFolders::PathOf(int place, const std::string& name) const
{
    if (place < 0 || static_cast<std::size_t>(place) >= m_paths.size())
        return name;
    const std::string& folder = m_paths[static_cast<std::size_t>(place)];
    // Without a folder path the name stands alone; otherwise a slash is added only where it is
    // lacking, so "/" and "a" give "/a" and not "//a".
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// ---- undo and finish ---------------------------------------------------------------------

namespace {

// Counts whatever stands at the name, including a folder or a link that leads nowhere, because
// each of them would be in the way of a rename. StampAt sees regular files only.
bool ExistsAt(int folder, const std::string& name)
{
    struct stat st {};
    return folder != -1 && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::mutex g_actHookMutex;
std::function<void(const std::string&)> g_actHook;
std::atomic<unsigned> g_asideCounter{0};

}  // namespace

void CallRecoveryActHook(const std::string& path)
{
    std::function<void(const std::string&)> hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook that calls
        // SetRecoveryActHook does not wait for itself.
        std::lock_guard<std::mutex> lock(g_actHookMutex);
        hook = g_actHook;
    }
    if (hook)
        hook(path);
}

// Returns 0 or an errno value, EEXIST when the new name is taken. It tries three ways, from one
// step in the kernel down to a test followed by a rename.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these errors say that the flag is not supported. Others, such as ENOENT or EEXIST, are
    // the real answer and must not lead to a second attempt.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the flag: a second name fails when the name is taken.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) {
        if (::unlinkat(fromDir, from.c_str(), 0) == 0)
            return 0;
        // The error is saved before the new name is taken away again, since that unlinkat may
        // overwrite errno. Removing the new name leaves the file under its old name alone.
        const int error = errno;
        ::unlinkat(toDir, to.c_str(), 0);
        return error;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Neither (a file system without second names): test, then rename.
    if (ExistsAt(toDir, to))
        return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

// Gives a file the access its folder implies, so that others who share the folder can read it, and
// write it when asked. Permissions are only added. A file of mode 0600 in a group folder of mode
// 02775 becomes 0660 with write, or 0640 without.
void ShareWithFolder(int fd, const struct stat& folder, bool write)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    mode_t mode = st.st_mode & 07777;
    const bool groupFolder = (folder.st_mode & (S_ISGID | S_IWGRP)) != 0;
    // The user id -1 leaves the owner as it is. The change of group can be refused; st then keeps
    // the old group, and the next test gives no rights to that unrelated group.
    if (groupFolder && st.st_gid != folder.st_gid && ::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) == 0)
        st.st_gid = folder.st_gid;
    if (groupFolder && st.st_gid == folder.st_gid)
        mode |= S_IRGRP | (write ? S_IWGRP : 0);
    if ((folder.st_mode & S_IWOTH) != 0)
        mode |= S_IROTH | (write ? S_IWOTH : 0);
    if (mode != (st.st_mode & 07777))
        ::fchmod(fd, mode);
}

// The removal of RemoveFileIfStill in the open folder `folder`
// (folderPath: its path, ending in '/', for the test seam).
RemoveIfStillOutcome RemoveIfStillAt(int folder, const std::string& folderPath, const std::string& name,
                                     const FileStamp& stamp, std::string& kept, int& error);

namespace {

enum class Act { Done, NotIt, Failed };

// Renames the file `from` of the folder, without replacing, to a free name
// "<name>.gyrolux~<kind>-<uid>-<pid>-<n>": 0 with that name in `to`, or an
// errno value (ENAMETOOLONG: no room for such a name).
int SetAsideAt(int folder, const std::string& from, const std::string& name, const char* kind, std::string& to)
{
    // This value is what comes back when the loop does not run at all, that is for names of 200
    // bytes or more, which leave too little room for the suffix under the usual limit of 255.
    int moved = ENAMETOOLONG;
    for (int attempt = 0; attempt < 100 && name.size() < 200; ++attempt) {
        // The counter is shared by all threads of the process, so two of them do not try the same
        // name; user and process number keep other processes apart.
        to = name + kOwnMark + kind + "-" + std::to_string(::getuid()) + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(900000 + g_asideCounter.fetch_add(1));
        // Noted before the rename, so there is no moment in which the file bears the name while
        // OwnNameGivenHere still denies it.
        NoteOwnNameGiven(to);
        moved = RenameNoReplaceAt(folder, from, folder, to);
        if (moved != EEXIST)
            break;
        NoteOwnNameGiven(to, false);  // another's file has the name
    }
    return moved;
}

// Removes `name` only while it is the file with that stamp. It is first set
// aside under a temporary name of the program's own (which a later settling
// removes, should this process end right then) and checked there, so that a
// file another program puts at `name` after the check is never the one
// removed; such a file goes back to its name, or, when that was taken again
// meanwhile, stays under a backup name, named in out.kept.
Act RemoveIfStill(int folder, const std::string& name, const FileStamp& stamp, const std::string& path,
                  FolderRecovery& out, int& error)
{
    CallRecoveryActHook(path);
    // Relies on the path ending in the name: "/d/a.txt" less its 5 last characters leaves "/d/",
    // with the slash that RemoveIfStillAt expects.
    const std::string folderPath = path.substr(0, path.size() - name.size());
    std::string kept;
    const RemoveIfStillOutcome removed = RemoveIfStillAt(folder, folderPath, name, stamp, kept, error);
    if (!kept.empty())
        out.kept.push_back(folderPath + kept + " (a file that took the name " + path +
                           " while the change was settled; rename it to " + name + " to take it back)");
    switch (removed) {
    case RemoveIfStillOutcome::Removed: return Act::Done;
    case RemoveIfStillOutcome::NotIt: return Act::NotIt;
    // A file that vanished since the caller looked is reported as ENOENT, so UndoSteps counts it
    // among the steps that are stuck.
    case RemoveIfStillOutcome::Gone: error = ENOENT; return Act::Failed;
    case RemoveIfStillOutcome::Failed: break;
    }
    return Act::Failed;
}

// Both values are negative while errno values are positive, so a single int can carry either kind
// of answer.
constexpr int kNotItPutBack = -1;  // another file had taken the name `from`; it has it again
constexpr int kNotItMoved = -2;    // the same, and it could not be given its name again

// Renames `from` back to `to` only while it is the file with that stamp and
// `to` is free; a file that took the name `from` after the check goes back.
// 0, kNotIt..., or an errno value (EEXIST: `to` is taken).
int MoveBackIfStill(int fromDir, const std::string& from, int toDir, const std::string& to, const FileStamp& stamp,
                    const std::string& toPath)
{
    CallRecoveryActHook(toPath);
    // The file is moved first and checked afterwards. A check beforehand would leave a gap in
    // which another file could take the name and be moved unnoticed.
    if (const int moved = RenameNoReplaceAt(fromDir, from, toDir, to); moved != 0)
        return moved;
    // A rename changes neither inode, size nor modification time, so the recorded stamp must still
    // match under the new name.
    if (StampAt(toDir, to) == stamp)
        return 0;
    return RenameNoReplaceAt(toDir, to, fromDir, from) == 0 ? kNotItPutBack : kNotItMoved;
}

}  // namespace

RemoveIfStillOutcome RemoveIfStillAt(int folder, const std::string& folderPath, const std::string& name,
                                     const FileStamp& stamp, std::string& kept, int& error)
{
    // On return, kept is empty unless a stranger's file could not get its name back; it then holds
    // the plain name the file has now, and callers put the folder before it.
    kept.clear();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        error = EINVAL;
        return RemoveIfStillOutcome::Failed;
    }
    std::string aside;
    // From here until the check the file stands under the temporary name, and its own name is free
    // for others to take. The steps below must deal with that when they put a file back.
    const int moved = SetAsideAt(folder, name, name, "tmp", aside);
    if (moved == ENOENT)
        return RemoveIfStillOutcome::Gone;
    if (moved == ENAMETOOLONG) {
        // A name too long for a second one beside it: checked and removed in place.
        if (StampAt(folder, name) != stamp)
            return RemoveIfStillOutcome::NotIt;
        if (::unlinkat(folder, name.c_str(), 0) == 0)
            return RemoveIfStillOutcome::Removed;
        error = errno;
        return RemoveIfStillOutcome::Failed;
    }
    if (moved != 0) {
        error = moved;
        return RemoveIfStillOutcome::Failed;
    }
    CallRecoveryActHook(folderPath + aside);
    if (StampAt(folder, aside) == stamp) {
        if (::unlinkat(folder, aside.c_str(), 0) == 0)
            return RemoveIfStillOutcome::Removed;
        // The error is kept before the rename that gives the file its name back, as that call may
        // set errno itself.
        error = errno;
        RenameNoReplaceAt(folder, aside, folder, name);
        return RemoveIfStillOutcome::Failed;
    }
    if (RenameNoReplaceAt(folder, aside, folder, name) != 0) {
        // The name was taken again meanwhile: the file stays under a backup
        // name (a temporary one would go with a later clean-up).
        std::string backup;
        // If no backup name can be given either, the file stays under the temporary one, and that
        // name is reported instead.
        kept = SetAsideAt(folder, aside, name, "bak", backup) == 0 ? backup : aside;
    }
    return RemoveIfStillOutcome::NotIt;
}

// Tells whether two stamps stand for the same content. With both sums known, equal size and ends
// are enough, so a copy with another inode or time still counts. Without them the whole stamp has
// to agree. A stamp that is not valid matches nothing.
bool SameBytesAs(const FileStamp& recorded, const FileStamp& now)
{
    if (!recorded.valid || !now.valid || recorded.size != now.size)
        return false;
    if (recorded.hasEnds && now.hasEnds)
        return recorded.ends == now.ends;
    return recorded == now;
}

// Goes through the undo without touching a file and returns the first obstacle as text, or an
// empty text when nothing stands in the way. Its cases follow those of UndoSteps, so a change to
// one must be made in the other.
std::string UndoBlocked(const std::vector<RecordedFileStep>& steps, const PlaceFolders& folders)
{
    // The undo is walked through newest first as it would go, over the names
    // as they are: a name it frees (a file it removes, or moves back) or
    // takes (a file given back its name) counts so for the steps before.
    std::set<std::pair<int, std::string>> freed, taken;
    // The walk's own record goes before the disk: a name given back counts as there, a freed one
    // as gone, and only names in neither set are looked up.
    const auto there = [&](int place, const std::string& name) {
        return taken.count({place, name}) != 0 || (freed.count({place, name}) == 0 && ExistsAt(folders.Fd(place), name));
    };
    // Each insertion is paired with an erase in the other set, so a name is never both freed and
    // taken.
    const auto give = [&](int fromPlace, const std::string& from, int toPlace, const std::string& to) {
        freed.insert({fromPlace, from});
        taken.erase({fromPlace, from});
        taken.insert({toPlace, to});
        freed.erase({toPlace, to});
    };
    std::vector<std::string> why;
    // Take steps that keep a as a.bak and then create a: the create comes first here and frees a,
    // so the keep finds the name free and gives a.bak back to it. Walked forward, the new a would
    // seem to be in the way.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const RecordedFileStep& s = *it;
        const int fa = folders.Fd(s.placeA);
        const int fb = folders.Fd(s.placeB);
        if (fa == -1 || (s.kind != FileStepKind::Create && fb == -1))
            continue;  // (a folder that is not the change's: nothing of it is touched)
        const std::string pathA = folders.PathOf(s.placeA, s.nameA);
        const std::string pathB = folders.PathOf(s.placeB, s.nameB);
        // A stamp on disk says something only about a name the walk has not changed yet; after
        // that, the file that stands there now is not the one that would.
        const bool untouchedA = taken.count({s.placeA, s.nameA}) == 0 && freed.count({s.placeA, s.nameA}) == 0;
        const bool untouchedB = taken.count({s.placeB, s.nameB}) == 0 && freed.count({s.placeB, s.nameB}) == 0;
        switch (s.kind) {
        case FileStepKind::Create:
            if (untouchedA && s.stamp.valid && StampAt(fa, s.nameA) == s.stamp)
                freed.insert({s.placeA, s.nameA});
            break;
        case FileStepKind::Keep: {
            const bool copyThere = untouchedB && ExistsAt(fb, s.nameB);
            const bool copyIsIt = copyThere && StampAt(fb, s.nameB) == s.stamp;
            const bool targetIsIt = untouchedA && StampAt(fa, s.nameA) == s.stamp;
            if (copyIsIt) {
                if (targetIsIt)
                    freed.insert({s.placeB, s.nameB});  // a second name of the file in place
                else if (there(s.placeA, s.nameA))
                    why.push_back(pathA + " is a file the change did not make, and its older copy " + pathB +
                                  " waits for its name");
                else
                    give(s.placeB, s.nameB, s.placeA, s.nameA);
            } else if (copyThere) {
                why.push_back("the older copy " + pathB + " is not the file the change kept (it was copied or put "
                              "back from a backup)");
            } else if (!targetIsIt) {
                // With nothing at either name the text says so; if something stands at the target,
                // only the older copy is missing.
                why.push_back(!untouchedA || ExistsAt(fa, s.nameA)
                                  ? "the older copy of " + pathA + " is not there, so the file as it was before the "
                                    "change can not be put back"
                                  : "neither " + pathA + " nor its older copy is there");
            }
            break;
        }
        case FileStepKind::Move:
            if (untouchedB && StampAt(fb, s.nameB) == s.stamp) {
                if (there(s.placeA, s.nameA))
                    why.push_back(pathB + " goes back to " + pathA + ", where another file stands now");
                else
                    give(s.placeB, s.nameB, s.placeA, s.nameA);
            }
            break;
        }
    }
    if (why.empty())
        return std::string();
    std::string text = why.front();
    // Only the first reason is spelled out: with three of them the text ends in "(and 2 more of
    // its files)".
    if (why.size() > 1)
        text += " (and " + std::to_string(why.size() - 1) + " more of its files)";
    return text;
}

// Undoes the steps newest first and sorts each file into out.restored, out.removed, out.kept or
// stuck. A name in stuck can be tried again later, while one in out.kept is left alone for good.
// Running it again is harmless to steps already undone, since their stamps are no longer found at
// the old names.
bool UndoSteps(const std::vector<RecordedFileStep>& steps, const PlaceFolders& folders, FolderRecovery& out,
               std::vector<std::string>& stuck)
{
    // The old files the change kept: a Create's target that is one of them
    // was never replaced.
    // (Found by the fields every stamp has: a change of many files looks
    // through the few of the same identity, not through all.)
    using Identity = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t>;
    const auto identity = [](const FileStamp& st) { return Identity{st.device, st.inode, st.size, st.mtimeNs}; };
    std::multimap<Identity, const FileStamp*> kept;
    for (const RecordedFileStep& s : steps)
        if (s.kind == FileStepKind::Keep)
            kept.emplace(identity(s.stamp), &s.stamp);
    const auto isKept = [&kept, &identity](const FileStamp& st) {
        // The four fields only narrow the search; the whole stamp is compared after that, so files
        // that share them but differ in generation or ends are told apart.
        const auto [from, to] = kept.equal_range(identity(st));
        return std::any_of(from, to, [&st](const auto& k) { return *k.second == st; });
    };
    const auto moveBack = [&](int fb, const std::string& nameB, const std::string& pathB, int fa,
                              const std::string& nameA, const std::string& pathA, const FileStamp& stamp,
                              const char* how) {
        const int moved = MoveBackIfStill(fb, nameB, fa, nameA, stamp, pathA);
        if (moved == 0)
            out.restored.push_back(pathA);
        else if (moved == EEXIST)
            // The journal stays, so that the file goes back once the way is clear.
            stuck.push_back(pathB + " (it goes back to " + pathA + ", where another file stands now: move that "
                            "file away)");
        else if (moved == kNotItPutBack)
            out.kept.push_back(pathB + " (not the file the change moved here)");
        else if (moved == kNotItMoved)
            out.kept.push_back(pathA + " (a file that took the name " + pathB + " while the change was settled; "
                               "rename it to " + nameB + " to take it back)");
        else
            stuck.push_back(pathB + " (" + how + pathA + ": " + SystemErrorText(moved) + ")");
    };
    // The caller may pass a list that already has entries, so success is judged by whether this
    // run added to it.
    const std::size_t stuckBefore = stuck.size();
    // A later step may have put its file at a name an earlier step needs back, so the order must
    // be the reverse of how the change was made.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const RecordedFileStep& s = *it;
        const int fa = folders.Fd(s.placeA);
        const int fb = folders.Fd(s.placeB);
        const std::string pathA = folders.PathOf(s.placeA, s.nameA);
        const std::string pathB = folders.PathOf(s.placeB, s.nameB);
        int error = 0;
        switch (s.kind) {
        case FileStepKind::Move: {
            if (fa == -1 || fb == -1)
                break;
            const FileStamp to = StampAt(fb, s.nameB);
            if (to == s.stamp) {
                if (ExistsAt(fa, s.nameA))
                    stuck.push_back(pathB + " (it goes back to " + pathA +
                                    ", where another file stands now: move that file away)");
                else
                    moveBack(fb, s.nameB, pathB, fa, s.nameA, pathA, s.stamp, "it could not be moved back to ");
            } else if (StampAt(fa, s.nameA) != s.stamp && ExistsAt(fb, s.nameB) && !isKept(to)) {
                // Reported only when the moved file is not back at its old name either, and the
                // file found here is not one the change kept from before; those two cases need no
                // word to the user.
                out.kept.push_back(pathB + " (not the file the change moved here)");
            }
            break;
        }
        case FileStepKind::Keep: {
            if (fa == -1 || fb == -1 || StampAt(fb, s.nameB) != s.stamp)
                break;  // never set aside, or put back already
            const FileStamp target = StampAt(fa, s.nameA);
            if (target == s.stamp) {
                // A second name of the file still in place.
                if (RemoveIfStill(fb, s.nameB, s.stamp, pathB, out, error) == Act::Failed)
                    stuck.push_back(pathB + " (" + SystemErrorText(error) + ")");
            } else if (!ExistsAt(fa, s.nameA)) {
                moveBack(fb, s.nameB, pathB, fa, s.nameA, pathA, s.stamp, "it could not be given back the name ");
            } else {
                // The copy is left where it is, since putting it back would replace a file that is
                // not the change's. This goes to out.kept, so it does not make the undo fail.
                out.kept.push_back(pathB + " (the older copy of " + pathA + ", which is now a file the change did "
                                   "not make)");
            }
            break;
        }
        case FileStepKind::Create: {
            if (fa == -1 || !ExistsAt(fa, s.nameA))
                break;
            const FileStamp now = StampAt(fa, s.nameA);
            if (s.stamp.valid && now == s.stamp) {
                switch (RemoveIfStill(fa, s.nameA, s.stamp, pathA, out, error)) {
                case Act::Done: out.removed.push_back(pathA); break;
                case Act::NotIt: out.kept.push_back(pathA + " (not the file the change made)"); break;
                case Act::Failed:
                    stuck.push_back(pathA + " (it could not be removed: " + SystemErrorText(error) + ")");
                    break;
                }
            } else if (!isKept(now)) {
                // Not reached for a file the change had kept: the create was then never carried
                // out, and the old file still stands at its target.
                out.kept.push_back(pathA + (s.stamp.valid ? " (not the file the change made)"
                                                          : " (the change did not record which file it made)"));
            }
            break;
        }
        }
    }
    return stuck.size() == stuckBefore;
}

// Completes a change that was committed by removing the older copies, which only Keep steps leave
// behind. A copy whose stamp no longer matches stays. A second run finds the removed copies gone
// and passes over them.
void FinishSteps(const std::vector<RecordedFileStep>& steps, const PlaceFolders& folders, FolderRecovery& out)
{
    for (const RecordedFileStep& s : steps) {
        if (s.kind != FileStepKind::Keep)
            continue;
        const int fb = folders.Fd(s.placeB);
        int error = 0;
        if (fb != -1 && StampAt(fb, s.nameB) == s.stamp &&
            RemoveIfStill(fb, s.nameB, s.stamp, folders.PathOf(s.placeB, s.nameB), out, error) == Act::Done)
            out.finished.push_back(folders.PathOf(s.placeB, s.nameB));
    }
}

namespace {

// Empties an open folder and returns true only if nothing was left. It goes on after a failure, so
// as much as possible is removed.
bool RemoveContentsAt(int folder, std::uint64_t device, int depth)
{
    if (depth > 64)
        return false;  // deeper than any working folder of the program
    // closedir closes the descriptor given to fdopendir, so a duplicate is handed over; the
    // original is still needed for the removals below.
    DIR* d = ::fdopendir(::dup(folder));
    if (!d)
        return false;
    // The names are collected before anything is removed, because deleting entries while readdir
    // is running may change what it returns.
    std::vector<std::string> entries;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            entries.push_back(name);
    }
    ::closedir(d);
    bool all = true;
    for (const std::string& name : entries) {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            all = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Opened without following a link, and checked to be the folder
            // just looked at.
            const int sub = static_cast<std::uint64_t>(st.st_dev) == device
                                ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)
                                : -1;
            struct stat held {};
            const bool same = sub >= 0 && ::fstat(sub, &held) == 0 && held.st_dev == st.st_dev &&
                              held.st_ino == st.st_ino;
            const bool emptied = same && RemoveContentsAt(sub, device, depth + 1);
            if (sub >= 0)
                ::close(sub);
            // "all" stands last in the condition: put first, one earlier failure would keep the
            // later folders from being removed.
            all = emptied && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && all;
        } else {
            all = ::unlinkat(folder, name.c_str(), 0) == 0 && all;
        }
    }
    return all;
}

}  // namespace

bool RemoveFolderAt(int parent, const std::string& name, std::uint64_t device, std::uint64_t inode)
{
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    // The folder is emptied only if it is the one recorded; another that took the name since is
    // left as it is, and the result is false.
    const bool same = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device &&
                      static_cast<std::uint64_t>(st.st_ino) == inode;
    const bool emptied = same && RemoveContentsAt(fd, device, 0);
    ::close(fd);
    // (Only an empty folder is removed by its name.)
    return emptied && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

// ---- names of the program's own files --------------------------------------------------------

namespace {
std::mutex g_givenMutex;
// Plain names without their folder, for the life of the process, guarded by g_givenMutex.
std::set<std::string> g_given;
}  // namespace

void NoteOwnNameGiven(const std::string& name, bool given)
{
    const std::size_t slash = name.rfind('/');
    // The folder is cut off, so a path and a bare name give the same entry. OwnNameGivenHere does
    // not cut, and must be asked with the plain name.
    const std::string plain = slash == std::string::npos ? name : name.substr(slash + 1);
    std::lock_guard<std::mutex> lock(g_givenMutex);
    if (given)
        g_given.insert(plain);
    else
        g_given.erase(plain);
}

bool OwnNameGivenHere(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_givenMutex);
    return g_given.count(name) != 0;
}

bool ParseOwnName(const std::string& name, OwnName& out)
{
    // "<base>.gyrolux~<kind>-<uid>-<pid>-<n>", or ".gyrolux~<kind>-[<what>-]<uid>-<pid>-<n>".
    const std::size_t mark = name.rfind(kOwnMark);
    if (mark == std::string::npos)
        return false;
    // The mark was searched from the end, so a base that holds a mark itself, as when one of these
    // files is set aside again, stays whole.
    std::string rest = name.substr(mark + std::string(kOwnMark).size());
    unsigned long long numbers[3] = {};
    // The numbers are taken from the right, since the part before them may hold a dash of its own:
    // "work-render-1000-42-7" yields 7, 42 and 1000 and leaves "work-render".
    for (int i = 2; i >= 0; --i) {
        const std::size_t dash = rest.rfind('-');
        if (dash == std::string::npos || !Number(rest.substr(dash + 1), numbers[i], 10))
            return false;
        rest.resize(dash);
    }
    OwnName n;
    n.base = name.substr(0, mark);
    n.uid = static_cast<long long>(numbers[0]);
    n.pid = static_cast<long>(numbers[1]);
    // Temporary and backup files stand beside the file they belong to and need its name as base;
    // journals and working folders stand for themselves and must have none.
    if (rest == "tmp" || rest == "bak") {
        if (n.base.empty())
            return false;
    } else if (rest == "journal" || rest.rfind("work-", 0) == 0) {
        if (!n.base.empty())
            return false;
        if (rest != "journal") {
            // The five characters of "work-" are skipped. The word after them must be lower-case
            // letters only; it is checked and then dropped, so the kind is plain "work".
            const std::string what = rest.substr(5);
            if (what.empty() || what.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
                return false;
            rest = "work";
        }
    } else {
        return false;
    }
    n.kind = rest;
    // Ten digits allow up to 9999999999, more than a user or process number can be, so the ranges
    // are checked here. The output is written only after this, and stays untouched when the name
    // is refused.
    if (numbers[0] > 0xffffffffULL || n.pid <= 0 || n.pid > ProcessNumberLimit())
        return false;
    out = n;
    return true;
}

long ProcessNumberLimit()
{
    // Read once and kept, so a limit raised while the program runs is not noticed until the next
    // start.
    static const long limit = [] {
        std::ifstream in("/proc/sys/kernel/pid_max");
        long value = 0;
        if (in >> value && value > 0)
            return value;
        return 4194304L;  // the largest the system allows
    }();
    return limit;
}

}  // namespace gyjournal

// Sets the function that CallRecoveryActHook runs before a recovery step acts on a path. An empty
// function switches it off, as the hook is tested before it is called.
void SetRecoveryActHook(std::function<void(const std::string& path)> hook)
{
    std::lock_guard<std::mutex> lock(gyjournal::g_actHookMutex);
    gyjournal::g_actHook = std::move(hook);
}

RemoveIfStillOutcome RemoveFileIfStill(const std::string& path, const FileStamp& stamp, std::string* keptAs)
{
    // Without a valid stamp nothing is removed, whatever stands at the path.
    if (!stamp.valid) {
        // Nothing known of the file meant: only whether something is there.
        struct stat st {};
        // lstat looks at the name itself, so a link that leads nowhere counts as something there.
        // An error other than ENOENT does not prove the file gone and gives NotIt.
        return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT ? RemoveIfStillOutcome::Gone
                                                                 : RemoveIfStillOutcome::NotIt;
    }
    const std::size_t slash = path.rfind('/');
    // The slash stays on the folder path because names are appended to it directly: "/d/a.txt"
    // gives "/d/", and a bare "a.txt" gives "./".
    const std::string folderPath = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A missing folder means the file is gone too; any other error leaves that open and counts as
    // a failure.
    if (folder < 0)
        return errno == ENOENT ? RemoveIfStillOutcome::Gone : RemoveIfStillOutcome::Failed;
    std::string kept;
    int error = 0;
    const RemoveIfStillOutcome outcome = gyjournal::RemoveIfStillAt(folder, folderPath, name, stamp, kept, error);
    ::close(folder);
    // keptAs may be null. Otherwise it is set in either case, to an empty text when no file had to
    // stay under another name.
    if (keptAs)
        *keptAs = kept.empty() ? std::string() : folderPath + kept;
    return outcome;
}
