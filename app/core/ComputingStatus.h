#pragma once
// Progress of the running background task: the percent and the status text
// that a task routine writes and the "Computing..." dialog shows every 100 ms.
//
// Qt-free, so that file-format and algorithm code can report progress. The
// percent is an atomic int and the status text is copied under a lock, so the
// dialog's timer never sees a partly written text.

#include <atomic>
#include <string>

// Progress of the running task, 0 to 100; set back to 0 when a task ends.
extern std::atomic<int> g_ComputingPercent;

// Longest status text kept; longer texts are cut to this many bytes.
inline constexpr std::size_t kComputingStatusTextMax = 255;

// Stores the status text of the running task (at most 255 bytes are kept).
// Callable from any thread.
void SetComputingStatusText(const std::string& text);
void SetComputingStatusText(const char* text);

// The last status text stored ("" after ClearComputingStatusText).
std::string GetComputingStatusText();

// Empties the status text (the dialog does this when it opens).
void ClearComputingStatusText();
