/*
 * Passes message boxes to one shared handler, or to standard error when none is set. GyMessageBox
 * shortens the text, lets WitnessBox note a problem, then calls a copy of the handler with the
 * lock released. MessageRecorder and MessageRepeatFilter put themselves in the handler's place and
 * restore the previous one when destroyed, so they must end in the reverse order of their
 * creation. MessageWitness leaves the handler alone and reads the problem count and last text that
 * WitnessBox keeps.
 */
#include "platform/MessageBox.h"
#include "platform/UnansweredDialogs.h"

#include <atomic>
#include <cstdio>

namespace {

// Guards g_handler. It is held only to copy, test or swap the handler, not while one runs: a
// handler that shows a box itself would otherwise lock it twice.
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;

// The boxes that report a problem, kept while a MessageWitness lives.
std::atomic<int> g_witnesses{0};
std::mutex g_problemMutex;  // guards g_lastProblem
// Only grows, so nested witnesses can share it: each compares it with the count at its own start.
std::atomic<std::uint64_t> g_problems{0};  // problem boxes shown while witnessed
std::string g_lastProblem;

// The text without the blanks and line ends around it (some texts of the
// program begin with a blank).
std::string TrimmedBoxText(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsProblemBox(const std::string& text, unsigned type)
{
    const unsigned icon = type & MB_ICONMASK;
    if (icon == MB_ICONERROR || icon == MB_ICONWARNING)
        return true;
    const std::string trimmed = TrimmedBoxText(text);
    // Catches boxes without a problem icon. rfind from position 0 tests the beginning only, so "No
    // Error" does not match.
    for (const char* word : {"ERROR", "Error", "WARNING", "Warning"})
        if (trimmed.rfind(word, 0) == 0)
            return true;
    return false;
}

void WitnessBox(const std::string& text, unsigned type)
{
    // Without a witness the call ends here, before the text is trimmed or the mutex taken.
    if (g_witnesses.load(std::memory_order_acquire) == 0 || !IsProblemBox(text, type))
        return;
    std::lock_guard<std::mutex> lock(g_problemMutex);
    g_lastProblem = TrimmedBoxText(text);
    // Raised under the same lock as the text, so LastProblem sees the two change together.
    g_problems.fetch_add(1, std::memory_order_release);
}

const char* ButtonWord(int id)
{
    switch (id) {
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "OK";
    }
}

// Nobody sees the box: its text goes to standard error and its default button
// answers; a question says which answer it took.
int HeadlessMessageBox(const std::string& text, unsigned type)
{
    const int answer = MessageBoxDefaultAnswer(type);
    std::fprintf(stderr, "%s\n", text.c_str());
    if (MessageBoxButtons(type).size() > 1)
        std::fprintf(stderr, "Gyrolux: nobody is there to answer; the answer is \"%s\".\n", ButtonWord(answer));
    std::fflush(stderr);
    return answer;
}

// The index of the first byte of the UTF-8 character that byte i belongs to.
std::size_t CharacterStart(const std::string& text, std::size_t i)
{
    // Continuation bytes have the form 10xxxxxx; stepping back over them keeps a cut from
    // splitting a character. An index at the end of the text is returned unchanged.
    while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

// The text with its middle left out when it is longer than limit bytes:
// about limit / 2 bytes of each end, with mark between.
std::string ElidedMiddle(const std::string& text, std::size_t limit, const char* mark)
{
    if (text.size() <= limit)
        return text;
    // With limit 1000, a line of 1500 ASCII bytes keeps bytes 0 to 499 and 1000 to 1499. The mark
    // comes on top, giving 1003 bytes with "...".
    const std::size_t head = CharacterStart(text, limit / 2);
    const std::size_t tail = CharacterStart(text, text.size() - limit / 2);
    return text.substr(0, head) + mark + text.substr(tail);
}

} // namespace

std::string MessageBoxText(const std::string& text)
{
    constexpr std::size_t kLineBytes = 1000;
    constexpr std::size_t kTextBytes = 16000;
    std::string shown;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        const std::size_t length = (end == std::string::npos ? text.size() : end) - begin;
        if (length > kLineBytes)
            shown += ElidedMiddle(text.substr(begin, length), kLineBytes, "...");
        else
            shown.append(text, begin, length);
        if (end == std::string::npos)
            break;
        shown += '\n';
        begin = end + 1;
    }
    // Cutting single lines first means one huge name does not push its neighbouring lines out of
    // the text; this second cut then bounds texts of many lines.
    return ElidedMiddle(shown, kTextBytes, "\n...\n");
}

// The order matters: MessageBoxDefaultAnswer picks from this list by position.
std::vector<int> MessageBoxButtons(unsigned type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int MessageBoxDefaultAnswer(unsigned type)
{
    const std::vector<int> buttons = MessageBoxButtons(type);
    // MB_DEFBUTTON2 is 0x100 and gives index 1, which is No for MB_YESNO. An index past the last
    // button falls back to the first.
    std::size_t index = (type & MB_DEFMASK) >> 8;
    if (index >= buttons.size())
        index = 0;
    return buttons[index];
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

bool GyAskOrRefuse(const std::string& question, const std::string& refusal)
{
    if (DialogsAreRefused() || !MessageBoxesReachSomeone()) {
        GyMessageBox(refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    // Any answer but Yes counts as a refusal. If the handler is removed after the check above, the
    // headless outlet answers the default button, No.
    return GyMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

bool MessageBoxesReachSomeone()
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return static_cast<bool>(g_handler);
}

int GyMessageBox(const std::string& whole, unsigned type)
{
    const std::string text = MessageBoxText(whole);
    // Noted before the handler runs, so a box that a recorder or repeat filter keeps off the
    // screen still reaches the witness.
    WitnessBox(text, type);
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler)
        return handler(text, type);
    return HeadlessMessageBox(text, type);
}

// Every member call of a script makes one: no lock on the way in or out.
MessageWitness::MessageWitness()
{
    // Registered before the start count is read; the other way round, a problem between the two
    // steps could go unrecorded.
    g_witnesses.fetch_add(1, std::memory_order_acq_rel);
    m_start = g_problems.load(std::memory_order_acquire);
}

MessageWitness::~MessageWitness()
{
    g_witnesses.fetch_sub(1, std::memory_order_acq_rel);
}

std::string MessageWitness::LastProblem() const
{
    std::lock_guard<std::mutex> lock(g_problemMutex);
    // The mutex already orders the count with the text, so a relaxed load is enough. g_lastProblem
    // may hold a text from before this witness; an unchanged count then gives "".
    return g_problems.load(std::memory_order_relaxed) > m_start ? g_lastProblem : std::string();
}

MessageRecorder::MessageRecorder()
{
    // The handler captures this, so the recorder must stay at its address until the destructor
    // takes the handler out.
    m_previous = SetMessageBoxHandler([this](const std::string& text, unsigned type) { return Record(text, type); });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageBoxHandler(std::move(m_previous));
}

int MessageRecorder::Record(const std::string& text, unsigned type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int answer = MessageBoxDefaultAnswer(type);
    bool standing = false;
    // The first matching prefix in the order added wins, and a standing answer leaves the queue
    // untouched. After AnswerEvery("WARNING", IDYES) and Answer(IDNO), a warning gets Yes and IDNO
    // waits for the next box without that prefix.
    for (const auto& [prefix, id] : m_standingAnswers)
        if (!standing && text.compare(0, prefix.size(), prefix) == 0) {
            answer = id;
            standing = true;
        }
    if (!standing && !m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_entries.push_back({text, type, answer});
    return answer;
}

void MessageRecorder::AnswerEvery(const std::string& prefix, int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_standingAnswers.emplace_back(prefix, id);
}

void MessageRecorder::Answer(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(id);
}

std::vector<MessageRecorder::Entry> MessageRecorder::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::size_t MessageRecorder::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

std::string MessageRecorder::LastText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.empty() ? std::string() : m_entries.back().text;
}

bool MessageRecorder::Has(const std::string& prefix) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& e : m_entries)
        if (e.text.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// Standing answers from AnswerEvery stay in force; only the messages and queued answers go.
void MessageRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_answers.clear();
}

MessageRepeatFilter::MessageRepeatFilter()
{
    m_previous = SetMessageBoxHandler([this](const std::string& text, unsigned type) { return Show(text, type); });
}

MessageRepeatFilter::~MessageRepeatFilter()
{
    SetMessageBoxHandler(std::move(m_previous));
}

int MessageRepeatFilter::Show(const std::string& text, unsigned type)
{
    // The icon is not compared: the same text with another icon counts as a repeat.
    if ((type & MB_TYPEMASK) == MB_OK) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& shown : m_shown)
            if (shown == text)
                return IDOK;
        // Stored before the box is shown, so the same text from another thread is dropped even
        // while the first box is open.
        m_shown.push_back(text);
    }
    // The lock is released by now, because the previous handler may show a box of its own, which
    // comes back through Show.
    return m_previous ? m_previous(text, type) : HeadlessMessageBox(text, type);
}
