#include "volume/vtc/DataSetAveragingGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>

#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "platform/FileIdentity.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "volume/tools/VolumeToolsControls.h"

using namespace gy;
using namespace gyui;

namespace {

struct Kind {
    const char* name;
    const char* ext;
    const char* addFilter;
};
const Kind kKinds[] = {{"VMR", "vmr", "3D talairach data sets (*.vmr)|*.vmr||"},
                       {"VMP", "vmp", "3D statistical maps (*.vmp)|*.vmp||"},
                       {"VTC", "vtc", "3D time course data sets (*.vtc)|*.vtc||"}};

const Kind& KindOf(const char* name)
{
    for (const Kind& k : kKinds)
        if (std::string(k.name) == name)
            return k;
    return kKinds[0];
}

std::string PromptSave(QWidget* parent, const char* ext, const char* filter, const std::string& name = {})
{
    CFileDialogEx dlg(false, ext, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, parent);
    return dlg.DoModal() == IDOK ? dlg.GetPathName() : std::string();
}

// The wait cursor while it lives.
}  // namespace

CDataSetAveragingGroup::CDataSetAveragingGroup(QWidget* parent)
    : QGroupBox(QStringLiteral("Average 3D data sets"), parent)
{
    using namespace AveragingGroupId;
    auto* grid = new QGridLayout(this);
    m_pList = new QComboBox(this);
    m_pList->setObjectName(IdName(kList));
    m_pList->setEditable(true);
    grid->addWidget(m_pList, 0, 0, 1, 4);
    QPushButton* addVmr = MakeButton(this, kAddVMR, QStringLiteral("Add .VMR..."));
    QPushButton* addVmp = MakeButton(this, kAddVMP, QStringLiteral("Add .VMP..."));
    QPushButton* addVtc = MakeButton(this, kAddVTC, QStringLiteral("Add .VTC..."));
    QPushButton* clear = MakeButton(this, kClearAll, QStringLiteral("Clear all"));
    QPushButton* avgVmr = MakeButton(this, kAverageVMR, QStringLiteral("A&vg .VMR's"));
    QPushButton* avgVmp = MakeButton(this, kAverageVMP, QStringLiteral("Avg. VMP's"));
    QPushButton* avgVtc = MakeButton(this, kAverageVTC, QStringLiteral("Avg .VTC's"));
    grid->addWidget(addVmr, 1, 0);
    grid->addWidget(addVmp, 1, 1);
    grid->addWidget(addVtc, 1, 2);
    grid->addWidget(clear, 1, 3);
    grid->addWidget(avgVmr, 2, 0);
    grid->addWidget(avgVmp, 2, 1);
    grid->addWidget(avgVtc, 2, 2);
    connect(addVmr, &QPushButton::clicked, this, [this] { OnAdd("VMR"); });
    connect(addVmp, &QPushButton::clicked, this, [this] { OnAdd("VMP"); });
    connect(addVtc, &QPushButton::clicked, this, [this] { OnAdd("VTC"); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearAll(); });
    connect(avgVmr, &QPushButton::clicked, this, [this] { OnAverageVolumes(); });
    connect(avgVmp, &QPushButton::clicked, this, [this] { OnAverageMaps(); });
    connect(avgVtc, &QPushButton::clicked, this, [this] { OnAverageTimeCourses(); });
}

void CDataSetAveragingGroup::ShowList()
{
    m_pList->clear();
    for (const std::string& f : m_list.files)
        m_pList->addItem(QString::fromStdString(f));
    if (m_list.files.empty())
        m_pList->setEditText(QString());
}

void CDataSetAveragingGroup::AddFile(const std::string& path, const char* kind)
{
    std::string message;
    if (!m_list.Add(path, kind, message)) {
        GyMessageBox(message);
        return;
    }
    ShowList();
}

void CDataSetAveragingGroup::OnAdd(const char* kind)
{
    const Kind& k = KindOf(kind);
    CFileDialogEx dlg(true, k.ext, std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, k.addFilter, this);
    if (dlg.DoModal() != IDOK)
        return;
    AddFile(dlg.GetPathName(), kind);
}

void CDataSetAveragingGroup::OnClearAll()
{
    m_list.Clear();
    ShowList();
}

// The average must not replace one of the files it is the average of, nor a
// file an open document reads or holds.
bool CDataSetAveragingGroup::OutputKeepsFiles(const std::string& path) const
{
    std::vector<InputFile> files;
    for (const std::string& f : m_list.files)
        files.push_back({"averaged file", f});
    const std::vector<InputFile> held = OpenDocumentsInputFiles();
    files.insert(files.end(), held.begin(), held.end());
    const std::string refused = OutputOverInputMessage(path, files, "the averaging");
    if (refused.empty())
        return true;
    GyErrorBox(refused);
    return false;
}

bool CDataSetAveragingGroup::AverageVolumesTo(const std::string& path)
{
    if (!OutputKeepsFiles(path))
        return false;
    std::vector<std::uint8_t> mean;
    std::string message;
    GyWaitCursor wait;
    if (!AverageVmrFiles(m_list.files, mean, message) || !WriteAveragedVmr(path, mean, message)) {
        GyMessageBox(message);
        return false;
    }
    return true;
}

bool CDataSetAveragingGroup::AverageMapsTo(const std::string& path)
{
    if (!OutputKeepsFiles(path))
        return false;
    AveragedMap map;
    std::string message;
    GyWaitCursor wait;
    if (!AverageVmpFiles(m_list.files, map, message) || !WriteAveragedVmp(path, map, message)) {
        GyMessageBox(message);
        return false;
    }
    return true;
}

bool CDataSetAveragingGroup::AverageTimeCoursesTo(const std::string& path)
{
    if (!OutputKeepsFiles(path))
        return false;
    VtcHeader header;
    std::vector<std::uint16_t> mean;
    std::string message;
    GyWaitCursor wait;
    if (!AverageVtcFiles(m_list.files, header, mean, message) ||
        !WriteVtc(path, header, mean.data(), nullptr, message)) {
        if (!message.empty())
            GyMessageBox(message);
        return false;
    }
    return true;
}

// The files are checked before the output is asked for, so a list that does
// not fit is reported at once; a cancelled prompt writes nothing.
void CDataSetAveragingGroup::OnAverageVolumes()
{
    if (m_list.files.size() < 2) {
        GyMessageBox(kAverageTooFew);
        return;
    }
    const std::string path = PromptSave(this, "vmr", "3D map volume (*.vmr)|*.vmr||");
    if (!path.empty())
        AverageVolumesTo(path);
}

void CDataSetAveragingGroup::OnAverageMaps()
{
    if (m_list.files.size() < 2) {
        GyMessageBox(kAverageTooFew);
        return;
    }
    const std::string path = PromptSave(this, "vmp", "3D statistical map (*.vmp)|*.vmp||");
    if (!path.empty())
        AverageMapsTo(path);
}

void CDataSetAveragingGroup::OnAverageTimeCourses()
{
    if (m_list.files.empty())
        return;
    const std::string path =
        PromptSave(this, "vtc", "Volume time course files (*.vtc)|*.vtc||", "Average.vtc");
    if (!path.empty())
        AverageTimeCoursesTo(path);
}

#include "moc_DataSetAveragingGroup.cpp"
