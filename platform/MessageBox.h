#pragma once
// The program's one outlet for message boxes ("ERROR: ...", "WARNING: ...").
//
// Qt-free, so that file-format and numerical code can report through it. The
// user-interface layer installs a handler that shows a QMessageBox on the
// user-interface thread; with no handler (tests, headless runs) the text goes
// to standard error and the call answers the box's default button (named there
// for a question). Tests can install a MessageRecorder, which records and answers.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Button sets, icons and default-button flags of a message box.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
};

// Answers of a message box.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows a message box and returns the button chosen (IDOK, IDYES, ...).
// Safe to call from any thread.
int GyMessageBox(const std::string& text, unsigned type = MB_OK);

// The box of an "ERROR:" message: OK with the error icon.
inline void GyErrorBox(const std::string& text)
{
    GyMessageBox(text, MB_OK | MB_ICONERROR);
}

// Before the program replaces something that another user or program made
// (a file changed on disk since it was read, a file the user may not write in
// place): where someone can answer, asks the question (Yes and No, No the
// default) and answers whether it was Yes; where nobody can (a box that
// reaches nobody, a dialog that is refused: UnansweredDialogs.h) shows the
// refusal (an "ERROR:" text with the reason) and answers false.
bool GyAskOrRefuse(const std::string& question, const std::string& refusal);

// The text a box shows of `text`: a line of more than 1000 bytes (a name
// passed on whole, which may be megabytes long) keeps its first and last
// bytes with "..." between, and a text of more than 16000 bytes its first and
// last part, so that no box lays out more than a few pages. GyMessageBox shows,
// writes and records every text through it.
std::string MessageBoxText(const std::string& text);

// The answer a box of this type gives when nobody can click: its default button.
int MessageBoxDefaultAnswer(unsigned type);

// The buttons a box of this type shows, in order.
std::vector<int> MessageBoxButtons(unsigned type);

using MessageBoxHandler = std::function<int(const std::string& text, unsigned type)>;

// Installs the handler behind GyMessageBox (empty: back to the headless outlet).
// Returns the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Whether a box reaches someone who answers it: a handler is installed (the
// boxes on screen, or a test's recorder). False when boxes go to standard
// error, as in a program without a display.
bool MessageBoxesReachSomeone();

// Records messages instead of showing them, while it lives. Answers are taken
// from the queue given to Answer(); with an empty queue the default button is
// chosen. Recorders nest: the innermost one records.
class MessageRecorder {
public:
    struct Entry {
        std::string text;
        unsigned type;
        int answer;
    };

    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Queues the answer of the next unanswered message.
    void Answer(int id);
    // Answers every message that begins with prefix with id (before the
    // queued answers), as a user who always answers that question so.
    void AnswerEvery(const std::string& prefix, int id);

    std::vector<Entry> Entries() const;
    std::size_t Count() const;
    // The text of the last message, or "" when none came.
    std::string LastText() const;
    // True when some recorded message begins with the given prefix.
    bool Has(const std::string& prefix) const;
    void Clear();

private:
    int Record(const std::string& text, unsigned type);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::deque<int> m_answers;
    std::vector<std::pair<std::string, int>> m_standingAnswers;
    MessageBoxHandler m_previous;
};

// While it lives, keeps the text of the last error or warning box shown (by
// its icon, or by its text beginning with "ERROR", "Error", "WARNING" or
// "Warning"), from any thread; the boxes are shown as before. For a caller
// that reports a failure to someone who does not see the boxes, such as a
// script or a bus client whose call failed after the work said why in a box.
// Witnesses nest: each sees the boxes shown while it lives.
class MessageWitness {
public:
    MessageWitness();
    ~MessageWitness();
    MessageWitness(const MessageWitness&) = delete;
    MessageWitness& operator=(const MessageWitness&) = delete;

    // The text of the last error or warning box shown while this witness
    // lived, or "" when none was.
    std::string LastProblem() const;

private:
    std::uint64_t m_start;  // problems shown before this witness began
};

// While it lives, an OK box whose text was already shown while it lived is
// not shown again (it answers OK); other boxes, which ask something, always
// show. For a command that reads the same files twice in a row (a project's
// first volume, then the whole run), so that one bad file gives one message.
class MessageRepeatFilter {
public:
    MessageRepeatFilter();
    ~MessageRepeatFilter();
    MessageRepeatFilter(const MessageRepeatFilter&) = delete;
    MessageRepeatFilter& operator=(const MessageRepeatFilter&) = delete;

private:
    int Show(const std::string& text, unsigned type);

    std::mutex m_mutex;
    std::vector<std::string> m_shown;
    MessageBoxHandler m_previous;
};
