#pragma once
// The stimulation protocol of a document: when each condition of a functional
// run was on, the unit of the interval bounds, the experiment name and the
// colours and pen widths with which plots draw it, and the .prt file it came
// from. The document holds one (CGyroluxDoc derives from this record, so the
// members are the document's own); readers build a record apart and assign it
// whole when a file was accepted.
//
// Qt-free. The .prt file format, the protocol imports and the document
// routines that read and write files live in preprocessing/protocols/.

#include <string>
#include <vector>

// One condition. The per-interval vectors always have nIntervals entries; the
// response values and label of an interval are -1, -1, -1 and "" unless a run
// log import filled them (they are not stored in .prt files).
struct GyProtocolCondition {
    std::string strName;
    int nIntervals = 0;
    std::vector<int> anStart;  // 1-based volumes (inclusive) or milliseconds
    std::vector<int> anEnd;
    int color[3] = {0, 0, 0};  // R, G, B
    std::vector<int> anResponse1;
    std::vector<int> anResponse2;
    std::vector<int> anResponse3;
    std::vector<std::string> astrResponseLabel;
};

struct GyStimulationProtocol {
    int m_nProtocolFileVersion = 2;           // "FileVersion" of the .prt read last, written back unchanged
    std::string m_strProtocolFile = "<none>";  // the linked .prt (full path or bare name), "<none>"
    int m_nConditions = 0;                    // always m_aConditions.size()
    int m_nProtocolResolution = 1;            // 1 volumes, 2 milliseconds
    std::vector<GyProtocolCondition> m_aConditions;
    int m_nTimeCourseThick = 3;
    int m_anTimeCourseColor[3] = {255, 255, 255};
    int m_nReferenceFuncThick = 3;
    int m_anReferenceFuncColor[3] = {0, 0, 80};
    int m_anBackgroundColor[3] = {0, 0, 0};
    int m_anTextColor[3] = {255, 255, 255};    // borders and labels
    std::string m_strExperimentName = "<untitled>";

    // Removes every condition; the experiment name becomes "<untitled>" and
    // the file "<none>". The unit, version, colours and pen widths stay.
    void ClearProtocol();
    // The index of the first condition named exactly `name`, else -1.
    int FindProtocolCondition(const std::string& name) const;
    // The index of the condition of that name; a new condition without
    // intervals (colour 0 0 0) at the end when there is none.
    int AddProtocolCondition(const std::string& name);
    // Appends the interval start .. end (responses -1, label "") to a
    // condition; an index outside the conditions changes nothing.
    void AddProtocolInterval(int condition, int start, int end);
    // Sets a condition's colour; an index outside the conditions changes nothing.
    void SetProtocolConditionColor(int condition, int r, int g, int b);
    // Stores three response values and a label with the last interval of the
    // condition; nothing when it has no interval (or the index is outside).
    void SetLastIntervalResponse(int condition, int value1, int value2, int value3, const std::string& label);
    // Milliseconds to volumes with the repetition time TR (ms per volume):
    // start = trunc(start / TR + 0.5) + 1, end = trunc(end / TR + 0.5); only a
    // protocol in milliseconds is converted; the unit becomes volumes.
    void ConvertProtocolToVolumes(float TR);
    // Volumes to milliseconds: start = trunc((start - 1) x TR), end =
    // trunc(end x TR); only a protocol in volumes; the unit becomes milliseconds.
    void ConvertProtocolToMsec(float TR);
    // What the analyses of a run of `volumes` volumes (TR ms each, for a
    // protocol in milliseconds) leave out of the protocol: "" when every
    // interval ends within the run, else a "WARNING:" text with the number of
    // intervals that reach beyond it and the first of them (its condition and
    // its times), saying that they count only up to the run's end.
    std::string IntervalsBeyondRunText(int volumes, float TR) const;
    // The protocol members as one record (for readers and writers).
    GyStimulationProtocol& Protocol() { return *this; }
    const GyStimulationProtocol& Protocol() const { return *this; }
};
