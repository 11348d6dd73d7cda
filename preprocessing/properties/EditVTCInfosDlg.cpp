/*
 * Edits the linked VTC's infos through a plain values record. RunEditVTCInfos fills the record
 * from the document and the HRF and segment globals, the dialog shows and rereads it, and after OK
 * ApplyEditVTCInfos stores it and saves the VTC. Mirroring bypasses the record and acts on the
 * document at once. The fields are found by resource id, so the ids in the constructor,
 * ToControls, FromControls and the value checks have to agree.
 */
#include "preprocessing/properties/EditVTCInfosDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/core/FileHelpers.h"
#include "document/DocumentGlobals.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "preprocessing/properties/PropertyDialogControls.h"
#include "preprocessing/protocols/ProtocolEditing.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

gy::EditVTCInfosValues MakeEditVTCInfosValues(const CGyroluxDoc& doc)
{
    gy::EditVTCInfosValues v;
    v.m_strProtocol = doc.m_strProtocolFile.empty() ? std::string("<none>") : doc.m_strProtocolFile;
    v.m_strSource = doc.m_strVTCSourceFMR;
    v.m_fTR = doc.m_fTR;
    v.m_fHRFDelta = g_fHRFDelta;
    v.m_fHRFTau = g_fHRFTau;
    v.m_nHRFShift = g_nHRFShift;
    v.m_nSegmentSize = g_nSegmentSize;
    v.m_nSegmentOffset = g_nSegmentOffset;
    // This header record only carries the six bounds to the Talairach test and to SetEditVTCBox,
    // which puts the axes into the order of the dialog's rows.
    gy::VtcHeader box;
    box.xStart = doc.m_nVTCXStart;
    box.xEnd = doc.m_nVTCXEnd;
    box.yStart = doc.m_nVTCYStart;
    box.yEnd = doc.m_nVTCYEnd;
    box.zStart = doc.m_nVTCZStart;
    box.zEnd = doc.m_nVTCZEnd;
    v.m_strTalairach = gy::TalairachBoxText(gy::IsTalairachBox(box));
    gy::SetEditVTCBox(v, box.xStart, box.xEnd, box.yStart, box.yEnd, box.zStart, box.zEnd);
    return v;
}

bool ChooseVTCProtocol(const CGyroluxDoc& doc, gy::EditVTCInfosValues& v, const std::string& path)
{
    // (A named pipe is no file: it is not opened, which would wait for a writer.)
    if (!FileExists(path)) {
        GyErrorBox(kPrtChooseError);
        v.m_strProtocol = "<none>";
        return false;
    }
    const std::string folder = ExtractFileDirectory(doc.m_strVTCFile);
    // The link may be a bare file name, which is found only while the VTC's folder is the current
    // one. A path without a folder leaves the current folder as it is.
    if (!folder.empty())
        QDir::setCurrent(QString::fromStdString(folder));
    v.m_strProtocol = gy::ProtocolLinkName(path, folder);
    return true;
}

bool ApplyEditVTCInfos(CGyroluxDoc& doc, const gy::EditVTCInfosValues& v)
{
    // Checked again because this function can be called with values that never went through the
    // dialog. Nothing is stored yet, so a refusal leaves document and globals as they were;
    // without a dialog there is no field to focus.
    if (RefusePropertyField(nullptr, gy::CheckEditVTCInfosValues(v)))
        return false;
    GyWaitCursor wait;
    doc.m_fTR = v.m_fTR;
    g_fHRFDelta = v.m_fHRFDelta;
    g_fHRFTau = v.m_fHRFTau;
    g_nHRFShift = v.m_nHRFShift;
    g_nSegmentSize = v.m_nSegmentSize;
    g_nSegmentOffset = v.m_nSegmentOffset;
    // Data already in memory is kept, including a mirroring done in the dialog. The load stands
    // before the end of the function, where m_strVTCFile may take a new name.
    if (!doc.m_pVTCData)
        doc.LoadDataOfReferencedVTC();
    doc.m_strProtocolFile = v.m_strProtocol.empty() ? std::string("<none>") : v.m_strProtocol;
    if (doc.m_strProtocolFile != "<none>") {
        // Noted before the close, so that the window comes back only if it was open. It is closed
        // across the read and opened again afterwards, so it starts from the protocol just read.
        const bool windowOpen = !doc.m_pProtocolWindow.isNull();
        if (windowOpen)
            doc.m_pProtocolWindow->close();
        doc.ReadProtocolFile(doc.m_strProtocolFile);
        if (windowOpen)
            OnStimulationProtocol(doc);
    }
    // A new name becomes the VTC's path once the VTC was saved under it.
    const std::string target = v.m_strSaveAs.empty() ? doc.m_strVTCFile : v.m_strSaveAs;
    if (!doc.SaveVTC(target))
        return false;
    doc.m_strVTCFile = target;
    return true;
}

void RunEditVTCInfos(CGyroluxDoc& doc)
{
    // A VTC that is linked but not loaded is enough to open the dialog, since ApplyEditVTCInfos
    // loads the data when it is missing.
    if (doc.m_nVTCVolumes <= 0 || (!doc.m_pVTCData && !doc.HasLinkedVTC())) {
        GyErrorBox("ERROR: No VTC is linked to this volume.");
        return;
    }
    const std::string folder = ExtractFileDirectory(doc.m_strVTCFile);
    // Done before the dialog is built, because its title strips the current directory from the
    // VTC's path.
    if (!folder.empty())
        QDir::setCurrent(QString::fromStdString(folder));
    CEditVTCInfosDlg dlg(&doc, doc.GetViewWidget());
    // The values have to be in place before DoModal, which begins by copying them into the
    // controls.
    dlg.m_values = MakeEditVTCInfosValues(doc);
    if (dlg.DoModal() != IDOK)
        return;
    ApplyEditVTCInfos(doc, dlg.m_values);
}

// ---- the dialog ------------------------------------------------------------------------------

CEditVTCInfosDlg::CEditVTCInfosDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("281"));
    setWindowTitle(QStringLiteral("Edit .VTC infos  <") +
                   QString::fromStdString(pDoc ? StripCurrentDirectory(pDoc->m_strVTCFile) : std::string()) +
                   QStringLiteral(">"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QVBoxLayout(this);

    auto* files = new QGridLayout;
    // The id given to each edit is the key by which Edit() finds it later and by which a
    // FieldProblem names the field to focus.
    AddPropertyEdit(this, files, 0, 0, QStringLiteral("Protocol:"), 2147, false, 240);
    QPushButton* browse = gyui::MakeButton(this, 2148, QStringLiteral("Browse..."));
    files->addWidget(browse, 0, 2);
    AddPropertyEdit(this, files, 1, 0, QStringLiteral("Built from:"), 2151, true, 240);
    top->addLayout(files);

    auto* columns = new QHBoxLayout;
    auto* timing = new QGroupBox(QStringLiteral("Time course"), this);
    auto* timingGrid = new QGridLayout(timing);
    AddPropertyEdit(this, timingGrid, 0, 0, QStringLiteral("TR:"), 2154);
    AddPropertyEdit(this, timingGrid, 1, 0, QStringLiteral("Delta:"), 2153);
    AddPropertyEdit(this, timingGrid, 2, 0, QStringLiteral("Tau:"), 2152);
    AddPropertyEdit(this, timingGrid, 3, 0, QStringLiteral("Shift:"), 2155);
    AddPropertyEdit(this, timingGrid, 4, 0, QStringLiteral("Segm. size:"), 2156);
    AddPropertyEdit(this, timingGrid, 5, 0, QStringLiteral("Segm. offset:"), 2157);
    columns->addWidget(timing);

    auto* box = new QGroupBox(QStringLiteral("Bounding box"), this);
    auto* boxGrid = new QGridLayout(box);
    QLineEdit* tal = gyui::MakeEdit(this, 2498, 140);
    tal->setReadOnly(true);
    boxGrid->addWidget(tal, 0, 0, 1, 3);
    // The ids form no sequence, so each row lists its from and to field, for X, Y and Z in turn.
    // The pairs must match ToControls: 2499 shows m_nBoxXFrom and 2500 shows m_nBoxXTo.
    const int rows[3][2] = {{2499, 2500}, {2501, 2439}, {1027, 2497}};
    const char* const labels[3] = {"X:", "Y:", "Z:"};
    for (int r = 0; r < 3; ++r) {
        AddPropertyEdit(this, boxGrid, r + 1, 0, QString::fromLatin1(labels[r]), rows[r][0], true, 48);
        QLineEdit* to = gyui::MakeEdit(this, rows[r][1], 48);
        to->setReadOnly(true);
        // Drops the colon, so "X:" gives the accessible names "Bounding box X from" and "Bounding
        // box X to".
        const QString axis = QString::fromLatin1(labels[r]).chopped(1);
        gyui::FindControl<QLineEdit>(this, rows[r][0])->setAccessibleName(QStringLiteral("Bounding box ") + axis + QStringLiteral(" from"));
        to->setAccessibleName(QStringLiteral("Bounding box ") + axis + QStringLiteral(" to"));
        boxGrid->addWidget(to, r + 1, 2);
    }
    QPushButton* mirror = gyui::MakeButton(this, 2227, QStringLiteral("Mirror (flip X)"));
    boxGrid->addWidget(mirror, 4, 0, 1, 3);
    columns->addWidget(box);
    top->addLayout(columns);

    auto* buttons = new QHBoxLayout;
    QPushButton* save = gyui::MakeButton(this, 1, QStringLiteral("Save .VTC"));
    QPushButton* saveAs = gyui::MakeButton(this, 2228, QStringLiteral("Save As..."));
    QPushButton* quit = gyui::MakeButton(this, 2, QStringLiteral("&Quit"));
    save->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(saveAs);
    buttons->addWidget(quit);
    top->addLayout(buttons);

    connect(save, &QPushButton::clicked, this, &CEditVTCInfosDlg::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CEditVTCInfosDlg::OnBrowse);
    // Works on the document's VTC and not on m_values, so "&Quit" does not take a mirroring back.
    connect(mirror, &QPushButton::clicked, this, [this] {
        if (m_pDoc)
            m_pDoc->MirrorVTC();
    });
    // The empty path makes SaveAs ask for a name; a caller that passes a path gets no prompt.
    connect(saveAs, &QPushButton::clicked, this, [this] { SaveAs(std::string()); });
}

QLineEdit* CEditVTCInfosDlg::Edit(int id) const
{
    return gyui::FindControl<QLineEdit>(this, id);
}

// Overwrites what the fields show with m_values, so a caller sets the values first. Closing with
// Escape counts as IDCANCEL too, since Qt turns it into a reject.
int CEditVTCInfosDlg::DoModal()
{
    ToControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CEditVTCInfosDlg::ToControls()
{
    const gy::EditVTCInfosValues& v = m_values;
    gyui::SetEditTextQuietly(Edit(2147), v.m_strProtocol);
    gyui::SetEditTextQuietly(Edit(2151), v.m_strSource);
    gyui::SetEditTextQuietly(Edit(2154), PropertyFloatText(v.m_fTR));
    gyui::SetEditTextQuietly(Edit(2153), PropertyFloatText(v.m_fHRFDelta));
    gyui::SetEditTextQuietly(Edit(2152), PropertyFloatText(v.m_fHRFTau));
    gyui::SetEditTextQuietly(Edit(2155), std::to_string(v.m_nHRFShift));
    gyui::SetEditTextQuietly(Edit(2156), std::to_string(v.m_nSegmentSize));
    gyui::SetEditTextQuietly(Edit(2157), std::to_string(v.m_nSegmentOffset));
    gyui::SetEditTextQuietly(Edit(2498), v.m_strTalairach);
    gyui::SetEditTextQuietly(Edit(2499), std::to_string(v.m_nBoxXFrom));
    gyui::SetEditTextQuietly(Edit(2500), std::to_string(v.m_nBoxXTo));
    gyui::SetEditTextQuietly(Edit(2501), std::to_string(v.m_nBoxYFrom));
    gyui::SetEditTextQuietly(Edit(2439), std::to_string(v.m_nBoxYTo));
    gyui::SetEditTextQuietly(Edit(1027), std::to_string(v.m_nBoxZFrom));
    gyui::SetEditTextQuietly(Edit(2497), std::to_string(v.m_nBoxZTo));
}

// Reads every field even after one has failed, but reports just the first failure. The fields run
// in the same order as in CheckEditVTCInfosValues: with "abc" as TR and "x" as shift, the message
// and the focus go to the TR (2154).
bool CEditVTCInfosDlg::FromControls(bool bCheck)
{
    gy::EditVTCInfosValues& v = m_values;
    v.m_strProtocol = gyui::EditText(Edit(2147));
    if (v.m_strProtocol.empty())
        v.m_strProtocol = "<none>";
    gy::FieldProblem problem;
    const std::pair<int, float*> floats[] = {{2154, &v.m_fTR}, {2153, &v.m_fHRFDelta}, {2152, &v.m_fHRFTau}};
    const std::pair<int, int*> ints[] = {
        {2155, &v.m_nHRFShift}, {2156, &v.m_nSegmentSize}, {2157, &v.m_nSegmentOffset}};
    // The read stands left of the &&, so it also runs once a problem is known; only the storing of
    // a further problem is skipped.
    for (const auto& [id, value] : floats)
        if (!gyui::ReadEditFloat(Edit(id), *value) && problem.Ok())
            problem = gy::FieldProblem{id, gyui::NumberRefusal(Edit(id)->text(), false)};
    for (const auto& [id, value] : ints)
        if (!gyui::ReadEditInt(Edit(id), *value) && problem.Ok())
            problem = gy::FieldProblem{id, gyui::NumberRefusal(Edit(id)->text(), true)};
    // A field that is no number is refused in every case; the values' own
    // checks only when asked for.
    if (problem.Ok() && bCheck)
        problem = gy::CheckEditVTCInfosValues(v);
    // RefusePropertyField answers true when it refused something, hence the negation.
    return !RefusePropertyField(this, problem);
}

// A refused field keeps the dialog open, because the base class is reached only after a full
// check.
void CEditVTCInfosDlg::accept()
{
    if (FromControls(true))
        QDialog::accept();
}

void CEditVTCInfosDlg::OnBrowse()
{
    // Takes over what was typed so far, since the ToControls at the end rewrites all fields and
    // would otherwise bring back older values. Values out of range are let through here and
    // refused on saving; text that is no number stops the browsing.
    if (!FromControls(false))
        return;
    CFileDialogEx prompt(true, "prt", std::string(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         "Stimulation protocol files (*.prt)|*.prt||", this);
    if (prompt.DoModal() != IDOK)
        return;
    if (m_pDoc)
        ChooseVTCProtocol(*m_pDoc, m_values, prompt.GetPathName());
    ToControls();
}

void CEditVTCInfosDlg::SaveAs(const std::string& path)
{
    // Checked before the prompt, so that no file name is asked for while a field is still refused.
    if (!FromControls(true))
        return;
    std::string chosen = path;
    if (chosen.empty()) {
        CFileDialogEx prompt(false, "vtc", m_pDoc ? m_pDoc->m_strVTCFile : std::string(),
                             OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Volume time course files (*.vtc)|*.vtc||", this);
        if (prompt.DoModal() != IDOK)
            return;
        chosen = prompt.GetPathName();
    }
    m_values.m_strSaveAs = chosen;
    // Calls the base class directly: the override would read and check the same fields a second
    // time.
    QDialog::accept();
}

void RegisterEditVTCInfosDialog()
{
    g_hookEditVTCInfos.Set([](CGyroluxDoc& doc) { RunEditVTCInfos(doc); });
}
