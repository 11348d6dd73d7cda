#pragma once
// The values of the event-related averaging dialog and how they become a
// definition: the functional files with the conditions of their protocols,
// the epoch length, the resolution of the data points, the baseline of the
// percent signal change and the kind of variation bars. Qt-free; the dialog
// only binds its controls to EventAveragingValues.

#include "document/StimulationProtocol.h"
#include "view2d/timecourses/AvgFile.h"

#include <functional>
#include <string>
#include <vector>

namespace gy {

struct EventAveragingValues {
    int nPreInterval = 6;    // "Pre:" data points before the onset
    int nPostInterval = 16;  // "Post:"
    int bStdDev = 0;         // "Standard deviation"
    int bStdErr = 1;         // "Standard errors"
    int bVolumes = 1;        // "Volumes"
    int bSeconds = 0;        // "Seconds"
    int bFree = 0;           // "Free:"
    int nFreeResolution = 100;  // ms
    int nBaselineFrom = 0;   // "Avg from:"
    int nBaselineTo = 0;     // "To:"
    int bEpochBased = 1;
    int bFileBased = 0;
    int bConditionPerFile = 0;
    int bPercentSignalChange = 1;  // "Enable % signal change"
    int nProtocolUnit = 0;   // 0 until a file was added, then 1 volumes or 2 milliseconds
    std::vector<std::string> files;       // "Functional data files", in the order added
    std::vector<std::string> conditions;  // "Available conditions ..."
    std::vector<int> selected;            // indices of the selected conditions, in list order

    // The checked box of each group (the boxes act as radio buttons).
    void SelectVariation(bool standardErrors);
    void SelectResolution(int which);  // 0 volumes, 1 seconds, 2 free
    void SelectBaseline(int which);    // 0 epoch, 1 file, 2 condition-per-file
    // FileBasedPSC: 0 off, 1 file, 2 condition-per-file, 3 epoch based.
    int PercentMode() const;
    // The checks of the numbers; false with the message.
    bool Validate(std::string& message) const;
};

// Reads the protocol of a functional file (its linked protocol name, then the
// file): false with the message shown to the user.
using AveragingProtocolReader =
    std::function<bool(const std::string& functionalPath, GyStimulationProtocol& protocol, std::string& message)>;

// The reader of the files themselves: a .vtc's or .fmr's linked protocol,
// looked for beside the file when its stored path does not exist (status
// receives the notice then).
bool ReadProtocolOfFunctionalFile(const std::string& functionalPath, GyStimulationProtocol& protocol,
                                  std::string& message, std::string* status = nullptr);

// "Add func data..": the file and the conditions of its protocol that are
// not yet listed join the lists. A file already listed changes nothing.
// False with the message (nothing changed) when its protocol cannot be read
// or counts time in another unit than the files added before.
bool AddFunctionalFile(EventAveragingValues& values, const std::string& path, const AveragingProtocolReader& read,
                       std::string& message);

// The definition of the selected conditions (version 3.0): per condition the
// files whose protocol has it, in list order, with the starts of its
// intervals; the colours averaged over those files; the look of the last
// protocol read. False with the message when no condition is selected, a
// protocol cannot be read any more, or a selected condition has no interval.
bool BuildAvgDefinition(const EventAveragingValues& values, const AveragingProtocolReader& read, AvgDefinition& def,
                        std::string& message);

extern const char* const kAvgNoProtocolLinked;   // "ERROR: Selected file does not refer to a protocol file!..."
extern const char* const kAvgMixedTimeUnits;     // "ERROR: Protocol file referenced by selected functional file ..."
extern const char* const kAvgNoConditionChosen;  // "ERROR: No condition selected ! ..."

} // namespace gy
