#pragma once
// The group "Average 3D data sets" of the Talairach page: the list of files
// (combo box 1468), the buttons that add .vmr, .vmp and .vtc files, "Clear
// all", and the three averaging buttons, each of which asks for the output
// file and writes nothing when that prompt is cancelled.

#include <QGroupBox>

#include <string>

#include "volume/vtc/DataSetAveraging.h"

class QComboBox;

namespace AveragingGroupId {
constexpr int kList = 1468;
constexpr int kAddVMR = 1469, kAddVMP = 2280, kAddVTC = 1684, kClearAll = 2282;
constexpr int kAverageVMR = 1470, kAverageVMP = 2281, kAverageVTC = 1682;
}  // namespace AveragingGroupId

class CDataSetAveragingGroup : public QGroupBox {
    Q_OBJECT

public:
    explicit CDataSetAveragingGroup(QWidget* parent);

    // The buttons; the Add and output prompts go through CFileDialogEx.
    void OnAdd(const char* kind);
    void OnClearAll();
    void OnAverageVolumes();
    void OnAverageMaps();
    void OnAverageTimeCourses();
    // The averaging into a chosen file (what the buttons do after the prompt).
    bool AverageVolumesTo(const std::string& path);
    bool AverageMapsTo(const std::string& path);
    bool AverageTimeCoursesTo(const std::string& path);
    void AddFile(const std::string& path, const char* kind);

    gy::AveragingList m_list;
    QComboBox* m_pList = nullptr;

private:
    // False after a message when the output is one of the listed files.
    bool OutputKeepsFiles(const std::string& path) const;
    void ShowList();
};
