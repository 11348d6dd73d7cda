/*
 * Shows the settings of a cortex-based ICA run, keeps them in a values record and starts the
 * separate tool that does the computing. The record m_values is the shared state: ToControls
 * copies it into the controls and FromControls reads it back. Box clicks and Browse read the
 * controls first, change the record, then show it again, so typed text is not lost to an older
 * value. The menu command fills the record from the document, runs the dialog and passes the
 * record to LaunchCortexBasedICA, which writes a parameter file before it starts the tool.
 */
#include "statistics/ica/CortexBasedICADlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "document/scanner/UserFileFormat.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

// Builds and connects the controls but puts no values in them. DoModal does that, so a caller can
// still change m_values between construction and the run.
CCortexBasedICADlg::CCortexBasedICADlg(QWidget* pParent) : QDialog(pParent)
{
    namespace id = CortexBasedICAId;
    setObjectName(gyui::IdName(id::kDialog));
    setWindowTitle(QStringLiteral("Cortex-based ICA"));
    auto* files = new QGridLayout;
    // Adds one row of label, edit and, when browseId is not 0, a Browse button. The new edit goes
    // back through the reference parameter, which sets the member pointer that ToControls and
    // FromControls use later.
    auto addFile = [this](QGridLayout* grid, int row, const char* label, int editId, int browseId,
                          QLineEdit*& edit) {
        edit = gyui::MakeEdit(this, editId, 360);
        grid->addWidget(gyui::MakeLabel(this, QString::fromLatin1(label)), row, 0);
        grid->addWidget(edit, row, 1);
        if (browseId) {
            QPushButton* b = gyui::MakeButton(this, browseId, QStringLiteral("Browse.."));
            grid->addWidget(b, row, 2);
            // browseId is captured by value because the click comes long after addFile has
            // returned. Browse tells the rows apart by this id.
            connect(b, &QPushButton::clicked, this, [this, browseId] { Browse(browseId); });
        }
    };
    addFile(files, 0, "VTC file:", id::kVTCFile, id::kBrowseVTC, m_pVTC);
    addFile(files, 1, "GM mask file:", id::kMaskFile, id::kBrowseMask, m_pMask);
    // With browse id 0 this row gets no button: Browse prompts only for files that exist, while
    // the output name is proposed by SetVTCFile or typed.
    addFile(files, 2, "Output file:", id::kOutputFile, 0, m_pOutput);

    auto* pca = new QGroupBox(QStringLiteral("PCA"), this);
    auto* pcaGrid = new QGridLayout(pca);
    m_pFirst = gyui::MakeEdit(this, id::kFirstEigenvalue);
    m_pLast = gyui::MakeEdit(this, id::kLastEigenvalue);
    m_pComponents = gyui::MakeEdit(this, id::kNrOfComponents);
    pcaGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("First eigenvalue:")), 0, 0);
    pcaGrid->addWidget(m_pFirst, 0, 1);
    pcaGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("Last eigenvalue:")), 1, 0);
    pcaGrid->addWidget(m_pLast, 1, 1);
    pcaGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("Nr of independent components:")), 2, 0);
    pcaGrid->addWidget(m_pComponents, 2, 1);

    auto* fast = new QGroupBox(QStringLiteral("FastICA"), this);
    auto* fastGrid = new QGridLayout(fast);
    m_pDeflation = gyui::MakeCheck(this, id::kDeflation, QStringLiteral("Deflation"));
    m_pSymmetric = gyui::MakeCheck(this, id::kSymmetric, QStringLiteral("Symmetric"));
    m_pTanh = gyui::MakeCheck(this, id::kTanh, QStringLiteral("tanh"));
    m_pGaussian = gyui::MakeCheck(this, id::kGaussian, QStringLiteral("Gaussian"));
    m_pPower = gyui::MakeCheck(this, id::kPower, QStringLiteral("Power"));
    m_pEpsilon = gyui::MakeEdit(this, id::kEpsilon, 72);
    m_pIterations = gyui::MakeEdit(this, id::kMaxIterations, 72);
    fastGrid->addWidget(m_pDeflation, 0, 0);
    fastGrid->addWidget(m_pSymmetric, 1, 0);
    fastGrid->addWidget(m_pTanh, 0, 1);
    fastGrid->addWidget(m_pGaussian, 1, 1);
    fastGrid->addWidget(m_pPower, 2, 1);
    fastGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("Epsilon:")), 3, 0);
    fastGrid->addWidget(m_pEpsilon, 3, 1);
    fastGrid->addWidget(gyui::MakeLabel(this, QStringLiteral("Max number of iterations:")), 4, 0);
    fastGrid->addWidget(m_pIterations, 4, 1);

    auto* optional = new QGridLayout;
    addFile(optional, 0, "RTC file:", id::kRTCFile, id::kBrowseRTC, m_pRTC);
    addFile(optional, 1, "VOI file:", id::kVOIFile, id::kBrowseVOI, m_pVOI);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&GO"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(gyui::IdName(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(gyui::IdName(IDCANCEL));
    auto* settings = new QHBoxLayout;
    settings->addWidget(pca);
    settings->addWidget(fast);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(files);
    layout->addLayout(settings);
    layout->addWidget(gyui::MakeLabel(this, QStringLiteral("Optional:")));
    layout->addLayout(optional);
    layout->addWidget(buttons);

    // Makes check boxes act as a radio group. Qt has already toggled the box when clicked arrives,
    // so FromControls reads the toggled state and the click method then sets the whole group.
    // Clicking the checked "tanh" box unchecks it, ClickNonlinearity(1) sets it again and
    // ToControls shows it checked, so a group cannot be emptied by clicking.
    auto radio = [this](QCheckBox* box, auto click) {
        connect(box, &QCheckBox::clicked, this, [this, click] {
            FromControls();
            click(m_values);
            ToControls();
        });
    };
    radio(m_pDeflation, [](CortexBasedICAValues& v) { v.ClickDeflation(); });
    radio(m_pSymmetric, [](CortexBasedICAValues& v) { v.ClickSymmetric(); });
    radio(m_pTanh, [](CortexBasedICAValues& v) { v.ClickNonlinearity(1); });
    radio(m_pGaussian, [](CortexBasedICAValues& v) { v.ClickNonlinearity(2); });
    radio(m_pPower, [](CortexBasedICAValues& v) { v.ClickNonlinearity(3); });
    // textEdited comes from typing only, not from setText, so filling the controls does not
    // recompute the component count. Only the last eigenvalue has this handler: a new first
    // eigenvalue counts once the last one is edited, and a count typed by hand stays until then.
    connect(m_pLast, &QLineEdit::textEdited, this, [this] {
        if (m_values.LastEigenvalueEdited(gyui::EditText(m_pFirst), gyui::EditText(m_pLast)))
            gyui::SetEditTextQuietly(m_pComponents, std::to_string(m_values.nNrOfComponents));
    });
    // GO closes the dialog only when each number field could be read. Otherwise it stays open with
    // m_values partly updated.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (FromControls())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The controls are filled here, just before the dialog shows, from whatever the caller left in
// m_values. The result is given as IDOK or IDCANCEL, which callers compare with.
int CCortexBasedICADlg::DoModal()
{
    ToControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CCortexBasedICADlg::ToControls()
{
    const CortexBasedICAValues& v = m_values;
    gyui::SetEditTextQuietly(m_pVTC, v.strVTCFile);
    gyui::SetEditTextQuietly(m_pMask, v.strMaskFile);
    gyui::SetEditTextQuietly(m_pOutput, v.strOutputFile);
    gyui::SetEditTextQuietly(m_pFirst, std::to_string(v.nFirstEigenvalue));
    gyui::SetEditTextQuietly(m_pLast, std::to_string(v.nLastEigenvalue));
    gyui::SetEditTextQuietly(m_pComponents, std::to_string(v.nNrOfComponents));
    gyui::SetCheckQuietly(m_pDeflation, v.bDeflation != 0);
    gyui::SetCheckQuietly(m_pSymmetric, v.bSymmetric != 0);
    gyui::SetCheckQuietly(m_pTanh, v.bTanh != 0);
    gyui::SetCheckQuietly(m_pGaussian, v.bGaussian != 0);
    gyui::SetCheckQuietly(m_pPower, v.bPower != 0);
    char eps[64];
    // %g keeps six significant digits, so the default 0.001f shows as 0.001 and the rounding of
    // the float, visible once widened to double, stays hidden.
    std::snprintf(eps, sizeof eps, "%g", static_cast<double>(v.fEpsilon));
    gyui::SetEditTextQuietly(m_pEpsilon, eps);
    gyui::SetEditTextQuietly(m_pIterations, std::to_string(v.nMaxIterations));
    gyui::SetEditTextQuietly(m_pRTC, v.strRTCFile);
    gyui::SetEditTextQuietly(m_pVOI, v.strVOIFile);
}

// Texts and boxes cannot fail, so they are stored first and are in m_values even when a number is
// refused afterwards.
bool CCortexBasedICADlg::FromControls()
{
    CortexBasedICAValues& v = m_values;
    v.strVTCFile = gyui::EditText(m_pVTC);
    v.strMaskFile = gyui::EditText(m_pMask);
    v.strOutputFile = gyui::EditText(m_pOutput);
    v.bDeflation = m_pDeflation->isChecked();
    v.bSymmetric = m_pSymmetric->isChecked();
    v.bTanh = m_pTanh->isChecked();
    v.bGaussian = m_pGaussian->isChecked();
    v.bPower = m_pPower->isChecked();
    v.strRTCFile = gyui::EditText(m_pRTC);
    v.strVOIFile = gyui::EditText(m_pVOI);
    // The && chain stops at the first refused field, so the user gets one refusal at a time. The
    // numbers after it keep their earlier values in the record.
    return gyui::ExchangeInt(m_pFirst, v.nFirstEigenvalue) && gyui::ExchangeInt(m_pLast, v.nLastEigenvalue) &&
           gyui::ExchangeInt(m_pComponents, v.nNrOfComponents) && gyui::ExchangeFloat(m_pEpsilon, v.fEpsilon) &&
           gyui::ExchangeInt(m_pIterations, v.nMaxIterations);
}

// Prompts for one input file and puts its path into the record. The typed fields are read first
// because the closing ToControls rewrites every control from m_values.
void CCortexBasedICADlg::Browse(int which)
{
    namespace id = CortexBasedICAId;
    // The fields are shown again after the prompt: a refused one stays as typed.
    if (!FromControls())
        return;
    // The VTC prompt is the default; the other three ids replace extension and filter together.
    const char* ext = "vtc";
    const char* filter = "3D time course data sets (*.vtc)|*.vtc||";
    if (which == id::kBrowseMask)
        ext = "msk", filter = "Grey matter mask file (*.msk)|*.msk||";
    else if (which == id::kBrowseRTC)
        ext = "rtc", filter = "ROI time course (*.rtc)|*.rtc||";
    else if (which == id::kBrowseVOI)
        ext = "voi", filter = "VOI definition files (*.voi)|*.voi||";
    // The prompt is an open dialog that demands an existing file. On Cancel the function returns
    // without touching the controls, though the record already holds the fields as typed.
    CFileDialogEx prompt(true, ext, "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, this);
    if (prompt.DoModal() != IDOK)
        return;
    const std::string path = prompt.GetPathName();
    // Only the VTC path goes through a method, because choosing it also derives the output name:
    // picking "/data/s1.vtc" sets the output to "/data/s1.ica". A VTC path typed into the field
    // leaves the output as it is.
    if (which == id::kBrowseVTC)
        m_values.SetVTCFile(path);
    else if (which == id::kBrowseMask)
        m_values.strMaskFile = path;
    else if (which == id::kBrowseRTC)
        m_values.strRTCFile = path;
    else
        m_values.strVOIFile = path;
    ToControls();
}

std::string CortexIcaToolPath()
{
    return GetProgramFolder() + gy::kCortexIcaToolName;
}

std::string CortexIcaParamsPath()
{
    return UserDataFolder() + gy::kCortexIcaParamsName;
}

// The order matters: both checks come before the parameter file is written, and the file must be
// in place before the tool starts, since the tool reads its settings from there.
bool LaunchCortexBasedICA(const CortexBasedICAValues& values, const std::string& toolPath,
                          const std::string& paramPath, std::string& message)
{
    // The tool's output must not replace a file an open document reads or
    // holds either (a VTC linked elsewhere, a map or GLM loaded).
    message = OutputOverInputMessage(values.Params().outputFile, OpenDocumentsInputFiles(), "the cortex-based ICA");
    if (!message.empty())
        return false;
    // This checks the input files and the output name and writes the parameter file. It fills
    // message itself on failure.
    if (!PrepareCortexIcaLaunch(values, paramPath, message))
        return false;
    // The program and its one argument are handed over as they are: no shell
    // and no command line, so blanks in either path are harmless.
    if (!QProcess::startDetached(QString::fromStdString(toolPath), {QString::fromStdString(paramPath)})) {
        // The parameter file is already written at this point and stays in the data folder. The
        // path is added to the message so the user can see where the program was expected.
        message = std::string(kCortexIcaLaunchFailed) + "\n\nThe tool was looked for at " + toolPath;
        return false;
    }
    // True means only that the process was started. Its exit code and messages are not waited for.
    return true;
}

void OnAnalysisCortexBasedICA(CGyroluxDoc& doc)
{
    CCortexBasedICADlg dlg(doc.GetViewWidget());
    // A document with a linked VTC presets both the VTC path and the output name. Without one the
    // fields start empty and the user has to choose.
    if (!doc.m_strVTCFile.empty())
        dlg.m_values.SetVTCFile(doc.m_strVTCFile);
    if (dlg.DoModal() != IDOK)
        return;
    std::string message;
    if (!LaunchCortexBasedICA(dlg.m_values, CortexIcaToolPath(), CortexIcaParamsPath(), message))
        GyErrorBox(message);
}
