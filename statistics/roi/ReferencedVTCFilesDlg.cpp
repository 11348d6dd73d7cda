/*
 * Lets the user view the VTC files of a study list, change their common base directory and pick
 * one of them. The paths are split into a base and entries for display, and joined again with the
 * edited base on OK. Depending on the mode, the picked entry is either returned as an index or
 * loaded into the document. OnReferencedVTCFiles wraps this for a document, reading the list
 * through one hook and storing it through another.
 */
#include "statistics/roi/ReferencedVTCFilesDlg.h"

#include "app/DialogControls.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "statistics/roi/VoiOperations.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

void ReferencedVTCFilesValues::FromPaths(const std::vector<std::string>& paths)
{
    const gy::VtcPathList list = gy::SplitVtcBaseDirectory(paths);
    strBaseDirectory = list.base;
    entries = list.entries;
    // An index from an earlier list would point at the wrong entry, so the selection is cleared.
    nSelected = -1;
}

std::vector<std::string> ReferencedVTCFilesValues::Paths() const
{
    return gy::RelocateVtcPaths(strBaseDirectory, entries);
}

// The joined paths are returned in both modes. In choice mode the index is handed back, or -1
// without a selection, and nothing is loaded; otherwise a selected file is loaded if there is a
// document.
ReferencedVTCFilesResult AcceptReferencedVTCFiles(CGyroluxDoc* doc, const ReferencedVTCFilesValues& values,
                                                  bool choiceMode)
{
    ReferencedVTCFilesResult r;
    r.ok = true;
    r.paths = values.Paths();
    // The range test comes before the cast to size_t, which would turn -1 into a huge index.
    const bool selected = values.nSelected >= 0 && values.nSelected < static_cast<int>(r.paths.size());
    if (choiceMode)
        r.nChosenStudy = selected ? values.nSelected : -1;
    else if (selected && doc)
        doc->LoadVTC(r.paths[static_cast<std::size_t>(values.nSelected)], doc->m_strGLMFile);
    return r;
}

CReferencedVTCFilesDlg::CReferencedVTCFilesDlg(CGyroluxDoc* pDoc, const std::vector<std::string>& studyPaths,
                                               bool choiceMode, QWidget* pParent)
    : QDialog(pParent), m_bChoiceMode(choiceMode), m_pDoc(pDoc)
{
    setObjectName(gyui::IdName(ReferencedVTCFilesId::kDialog));
    setWindowTitle(QStringLiteral("Referenced VTC Files"));
    m_values.FromPaths(studyPaths);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(gyui::IdName(ReferencedVTCFilesId::kList));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setMinimumWidth(420);
    m_pBase = gyui::MakeEdit(this, ReferencedVTCFilesId::kBaseDirectory, 420);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(gyui::IdName(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(gyui::IdName(IDCANCEL));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    layout->addWidget(gyui::MakeLabel(this, QStringLiteral("Base directory:")));
    layout->addWidget(m_pBase);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click selects the entry and confirms it in one step.
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    ToControls();
}

// Refilling drops the list's selection, so it is set again from nSelected when that is a valid
// row.
void CReferencedVTCFilesDlg::ToControls()
{
    m_pList->clear();
    for (const std::string& e : m_values.entries)
        m_pList->addItem(QString::fromStdString(e));
    if (m_values.nSelected >= 0 && m_values.nSelected < m_pList->count())
        m_pList->setCurrentRow(m_values.nSelected);
    gyui::SetEditTextQuietly(m_pBase, m_values.strBaseDirectory);
}

void CReferencedVTCFilesDlg::FromControls()
{
    // The base directory is used as typed (blanks included).
    m_values.strBaseDirectory = m_pBase->text().toStdString();
    QListWidgetItem* item = m_pList->currentItem();
    // A list can have a current item that is not selected, so both are required before a row
    // counts as chosen.
    m_values.nSelected = item && item->isSelected() ? m_pList->row(item) : -1;
}

// The controls are read and the result is stored before accept(), so m_result is complete when
// DoModal returns.
void CReferencedVTCFilesDlg::OnOK()
{
    FromControls();
    m_result = AcceptReferencedVTCFiles(m_pDoc, m_values, m_bChoiceMode);
    accept();
}

int CReferencedVTCFilesDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// studyPaths is replaced only after OK; a cancelled dialog leaves the caller's list unchanged.
ReferencedVTCFilesResult RunReferencedVTCFilesDialog(CGyroluxDoc* doc, std::vector<std::string>& studyPaths,
                                                     bool choiceMode, QWidget* parent)
{
    CReferencedVTCFilesDlg dlg(doc, studyPaths, choiceMode, parent);
    if (dlg.DoModal() != IDOK)
        return {};
    studyPaths = dlg.m_result.paths;
    return dlg.m_result;
}

void OnReferencedVTCFiles(CGyroluxDoc& doc, QWidget* parent)
{
    // Works on a local list that goes back to the document only after OK. A file picked in the
    // dialog is loaded before that, while the document's study list is still the old one.
    std::vector<std::string> files = g_hookGLMStudyVTCFiles(doc);
    if (RunReferencedVTCFilesDialog(&doc, files, false, parent).ok)
        g_hookSetGLMStudyVTCFiles(doc, files);
}
