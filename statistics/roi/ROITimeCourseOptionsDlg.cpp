/*
 * Runs the modal Options dialog of a ROI time-course window and the details dialog opened from it.
 * The constructor copies the window's settings into m_values, BuildControls creates the controls
 * and files them by id, and UpdateData moves values between the two. OK passes through done(),
 * which validates and then writes the display settings to the window. The FFT, trend, design file,
 * Define ROI and GLM actions work on the window or its document straight away, so Cancel does not
 * take them back. The dialog holds a reference to the window, which must outlive it.
 */
#include "statistics/roi/ROITimeCourseOptionsDlg.h"

#include "statistics/roi/VoiDocument.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/FixedPitchFont.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"
#include "statistics/roi/ROIDetails.h"
#include "statistics/roi/ROIGLMSpecificationsDlg.h"
#include "statistics/roi/VoiDocument.h"
#include "view2d/timecourses/ROITimeCourseDlg.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The numbers are keys of the control maps and, through gyui::IdName, also object names. Changing
// one renames the control for whatever finds it by name.
enum : int {
    IDC_ROIO_XSCALE = 1173,
    IDC_ROIO_XSCALE_SPIN = 1795,
    IDC_ROIO_REFERENCE_SCALE = 1719,
    IDC_ROIO_SLICE = 1415,
    IDC_ROIO_PIXELS = 1416,
    IDC_ROIO_X1 = 1417,
    IDC_ROIO_Y1 = 1418,
    IDC_ROIO_X2 = 1419,
    IDC_ROIO_Y2 = 1420,
    IDC_ROIO_FFT_LOW = 1575,
    IDC_ROIO_FFT_HIGH = 1576,
    IDC_ROIO_XSKIP = 1849,
    IDC_ROIO_YSKIP = 1850,
    IDC_ROIO_DESIGN = 2511,
    IDC_ROIO_GLM_GRAPHS = 1050,
    IDC_ROIO_GLM_TABLES = 2000,
    IDC_ROIO_SERIAL = 2410,
    IDC_ROIO_ACF_GRAPHS = 2419,
    IDC_ROIO_FFT = 1574,
    IDC_ROIO_TREND = 1207,
    IDC_ROIO_DEFINE_ROI = 2386,
    IDC_ROIO_BROWSE = 2451,
    IDC_ROIO_DETAILS = 2446,
    IDC_ROIO_FIT_GLM = 1887,
    IDC_ROID_TEXT = 2661,
    IDC_ROID_SAVE = 2662,
};

} // namespace

// The order of the last three calls matters: UpdateData(false) looks up controls that
// BuildControls has created, and ShowDesignFileEnd places the cursor in text that UpdateData has
// written. Without a document the design file starts empty and the ROI captions are used.
CROITimeCourseOptionsDlg::CROITimeCourseOptionsDlg(CROITimeCourseDlg& window, QWidget* pParent)
    : QDialog(pParent ? pParent : &window), m_window(window)
{
    setObjectName(QStringLiteral("232"));
    setWindowTitle(QStringLiteral("Options"));
    const CGyroluxDoc* doc = window.m_pDoc.data();
    m_values = gy::ROIOptionsFromWindow(window, doc && doc->IsVMR(), doc ? doc->m_strROIGLMDesignFile : std::string());
    m_specifyROIGLM = [](gy::RoiGlmDesign& design, QWidget* parent) {
        return RunROIGLMSpecifications(design, parent);
    };
    BuildControls();
    UpdateData(false);
    ShowDesignFileEnd();
}

// The edit, info and check helpers enter each control in a map under its id. UpdateData reads
// those maps with operator[], which yields a null pointer for an id that was never entered, so a
// field added to its tables has to be created here as well.
void CROITimeCourseOptionsDlg::BuildControls()
{
    auto edit = [this](int id, int width = 56) {
        QLineEdit* e = gyui::MakeEdit(this, id, width);
        m_edits[id] = e;
        return e;
    };
    auto info = [this](int id) {
        QLabel* l = gyui::MakeLabel(this, QString());
        l->setObjectName(gyui::IdName(id));
        l->setMinimumWidth(40);
        m_infos[id] = l;
        return l;
    };
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;

    auto* display = new QGridLayout;
    display->addWidget(gyui::MakeLabel(this, QStringLiteral("XScale:")), 0, 0);
    display->addWidget(edit(IDC_ROIO_XSCALE), 0, 1);
    m_pXScaleSpin = new QSpinBox(this);
    m_pXScaleSpin->setObjectName(gyui::IdName(IDC_ROIO_XSCALE_SPIN));
    m_pXScaleSpin->setRange(-32000, 32000);
    m_pXScaleSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // This narrow box serves for its arrows; the number itself is shown and typed in the edit
    // beside it.
    m_pXScaleSpin->setFixedWidth(20);
    display->addWidget(m_pXScaleSpin, 0, 2);
    display->addWidget(gyui::MakeLabel(this, QStringLiteral("Scale reference func:")), 1, 0);
    display->addWidget(edit(IDC_ROIO_REFERENCE_SCALE), 1, 1);
    display->addWidget(gyui::MakeLabel(this, QStringLiteral("X skip:")), 2, 0);
    display->addWidget(edit(IDC_ROIO_XSKIP), 2, 1);
    display->addWidget(gyui::MakeLabel(this, QStringLiteral("Y skip:")), 3, 0);
    display->addWidget(edit(IDC_ROIO_YSKIP), 3, 1);
    auto* band = new QHBoxLayout;
    // The window may already be showing its spectrum when the dialog opens, so the caption follows
    // the current state.
    m_pFFT = gyui::MakeButton(this, IDC_ROIO_FFT, m_window.m_bShowSpectrum ? QStringLiteral("Inverse FFT")
                                                                          : QStringLiteral("&FFT"));
    band->addWidget(m_pFFT);
    band->addWidget(gyui::MakeLabel(this, QStringLiteral("Low")));
    band->addWidget(edit(IDC_ROIO_FFT_LOW, 40));
    band->addWidget(gyui::MakeLabel(this, QStringLiteral("_")));
    band->addWidget(edit(IDC_ROIO_FFT_HIGH, 40));
    band->addWidget(gyui::MakeLabel(this, QStringLiteral("High")));
    display->addLayout(band, 4, 0, 1, 3);
    QPushButton* trend = gyui::MakeButton(this, IDC_ROIO_TREND, QStringLiteral("&Linear trend"));
    display->addWidget(trend, 5, 0, 1, 3);
    top->addLayout(display);

    const bool volume = m_values.volumeDocument;
    auto* infos = new QGroupBox(volume ? QStringLiteral("VOI infos") : QStringLiteral("ROI infos"), this);
    infos->setObjectName(QStringLiteral("ROIInfos"));
    auto* gi = new QGridLayout(infos);
    struct InfoRow {
        const char* fmr;
        const char* vmr;
        int id;
    };
    // Each row has a caption for either document kind while the id stays the same. For a volume
    // the X2 field is captioned "Z:", and the Y2 caption is blank to match the text that
    // ROIOptionsFromWindow leaves empty.
    const InfoRow rows[] = {{"NrOfPixels:", "NrOfVoxels:", IDC_ROIO_PIXELS}, {"Slice:", "Cluster:", IDC_ROIO_SLICE},
                            {"X1:", "X:", IDC_ROIO_X1},                      {"X2:", "Z:", IDC_ROIO_X2},
                            {"Y1:", "Y:", IDC_ROIO_Y1},                      {"Y2:", "", IDC_ROIO_Y2}};
    int r = 0;
    for (const InfoRow& row : rows) {
        QLabel* caption = gyui::MakeLabel(infos, QString::fromLatin1(volume ? row.vmr : row.fmr));
        caption->setObjectName(gyui::IdName(row.id) + QStringLiteral("Caption"));
        gi->addWidget(caption, r, 0);
        gi->addWidget(info(row.id), r, 1);
        ++r;
    }
    top->addWidget(infos);
    root->addLayout(top);

    auto* glm = new QGroupBox(QStringLiteral("ROI GLM"), this);
    auto* gg = new QGridLayout(glm);
    gg->addWidget(gyui::MakeLabel(glm, QStringLiteral("Design matrix file:")), 0, 0);
    QLineEdit* design = edit(IDC_ROIO_DESIGN, 220);
    gg->addWidget(design, 0, 1, 1, 2);
    QPushButton* browse = gyui::MakeButton(glm, IDC_ROIO_BROWSE, QStringLiteral("Browse..."));
    gg->addWidget(browse, 0, 3);
    auto check = [this, glm](int id, const char* text) {
        QCheckBox* c = gyui::MakeCheck(glm, id, QString::fromLatin1(text));
        m_checks[id] = c;
        return c;
    };
    gg->addWidget(check(IDC_ROIO_GLM_GRAPHS, "GLM graphs"), 1, 0);
    gg->addWidget(check(IDC_ROIO_GLM_TABLES, "GLM tables"), 1, 1);
    gg->addWidget(check(IDC_ROIO_SERIAL, "Correction for serial corr."), 2, 0);
    gg->addWidget(check(IDC_ROIO_ACF_GRAPHS, "Auto correlation graphs"), 2, 1);
    QPushButton* fit = gyui::MakeButton(glm, IDC_ROIO_FIT_GLM, QStringLiteral("Fit GLM"));
    gg->addWidget(fit, 1, 3);
    root->addWidget(glm);

    auto* buttons = new QHBoxLayout;
    QPushButton* define = gyui::MakeButton(this, IDC_ROIO_DEFINE_ROI, QStringLiteral("Define ROI..."));
    QPushButton* details = gyui::MakeButton(this, IDC_ROIO_DETAILS, QStringLiteral("Details..."));
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    buttons->addWidget(define);
    buttons->addWidget(details);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    // The arrows only put whole numbers into the edit. UpdateData reads the scale from the edit
    // and not from the spin box, so a fraction such as 2.5 can still be typed.
    connect(m_pXScaleSpin, &QSpinBox::valueChanged, this,
            [this](int v) { gyui::SetEditTextQuietly(m_edits[IDC_ROIO_XSCALE], std::to_string(v)); });
    connect(m_pFFT, &QPushButton::clicked, this, [this] { OnFFT(); });
    connect(trend, &QPushButton::clicked, this, [this] { OnLinearTrend(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseDesignMatrix(); });
    connect(details, &QPushButton::clicked, this, [this] { OnDetails(); });
    connect(define, &QPushButton::clicked, this, [this] { OnDefineROI(); });
    connect(fit, &QPushButton::clicked, this, [this] { OnFitGLM(); });
    // Typing does not change the design file: the field shows the member again.
    connect(design, &QLineEdit::textEdited, this, [this] {
        // textEdited is emitted for user input only, so writing the text back here does not call
        // this handler again.
        gyui::SetEditTextQuietly(m_edits[IDC_ROIO_DESIGN], m_values.strDesignFile);
        ShowDesignFileEnd();
    });
    // accept() ends in the overridden done(), which can refuse to close the dialog.
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Anything but Accepted is reported as IDCANCEL, and that includes closing after a successful GLM
// fit.
int CROITimeCourseOptionsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// With true the controls are read into m_values, with false m_values is shown in the controls. A
// false return means that a field could not be read or a range check failed; m_values is then
// unchanged. The design file and the region infos are only ever written to the controls, since the
// user cannot edit them there.
bool CROITimeCourseOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    struct IntField {
        int id;
        int* member;
    };
    // These tables pair a control with its member in m_values. Saving uses their ids only and
    // takes its targets from the parallel arrays vi, vf and vc, so a new field must be added to
    // both at the same position.
    const IntField ints[] = {{IDC_ROIO_FFT_HIGH, &m_values.nFFTHigh},
                             {IDC_ROIO_FFT_LOW, &m_values.nFFTLow},
                             {IDC_ROIO_XSKIP, &m_values.nXSkip},
                             {IDC_ROIO_YSKIP, &m_values.nYSkip}};
    struct FloatField {
        int id;
        float* member;
    };
    const FloatField floats[] = {{IDC_ROIO_XSCALE, &m_values.fXScale},
                                 {IDC_ROIO_REFERENCE_SCALE, &m_values.fReferenceScale}};
    struct CheckField {
        int id;
        int* member;
    };
    const CheckField checks[] = {{IDC_ROIO_GLM_GRAPHS, &m_values.bGLMGraphs},
                                 {IDC_ROIO_GLM_TABLES, &m_values.bGLMTables},
                                 {IDC_ROIO_SERIAL, &m_values.bSerialCorrection},
                                 {IDC_ROIO_ACF_GRAPHS, &m_values.bAutocorrelationGraphs}};
    if (bSaveAndValidate) {
        // Everything is read into a copy first, so a bad entry in a later field cannot leave
        // m_values half updated.
        gy::ROIOptionsValues v = m_values;
        // Same order as ints: index 0 is the high band limit in both, index 1 the low one.
        int* vi[] = {&v.nFFTHigh, &v.nFFTLow, &v.nXSkip, &v.nYSkip};
        for (std::size_t i = 0; i < std::size(ints); ++i)
            if (!gyui::ExchangeInt(m_edits[ints[i].id], *vi[i]))
                return false;
        float* vf[] = {&v.fXScale, &v.fReferenceScale};
        for (std::size_t i = 0; i < std::size(floats); ++i)
            if (!gyui::ExchangeFloat(m_edits[floats[i].id], *vf[i]))
                return false;
        int* vc[] = {&v.bGLMGraphs, &v.bGLMTables, &v.bSerialCorrection, &v.bAutocorrelationGraphs};
        for (std::size_t i = 0; i < std::size(checks); ++i)
            *vc[i] = m_checks[checks[i].id]->isChecked() ? 1 : 0;
        std::string message;
        // The ranges are checked once all fields have been read, because Validate works on the
        // whole record.
        if (!v.Validate(message)) {
            GyErrorBox(message);
            return false;
        }
        m_values = v;
        return true;
    }
    for (const IntField& f : ints)
        gyui::SetEditTextQuietly(m_edits[f.id], std::to_string(*f.member));
    for (const FloatField& f : floats)
        gyui::SetEditTextQuietly(m_edits[f.id], gyui::NumberText(static_cast<double>(*f.member)).toStdString());
    for (const CheckField& c : checks)
        gyui::SetCheckQuietly(m_checks[c.id], *c.member != 0);
    // Without the block, setValue would emit valueChanged and the connected handler would
    // overwrite the exact scale in the edit: 2.5 rounds to 3 and the edit would then read "3".
    m_pXScaleSpin->blockSignals(true);
    m_pXScaleSpin->setValue(static_cast<int>(std::lround(m_values.fXScale)));
    m_pXScaleSpin->blockSignals(false);
    const std::pair<int, const std::string*> infos[] = {
        {IDC_ROIO_SLICE, &m_values.strInfoSlice}, {IDC_ROIO_X1, &m_values.strInfoX1},
        {IDC_ROIO_X2, &m_values.strInfoX2},       {IDC_ROIO_Y1, &m_values.strInfoY1},
        {IDC_ROIO_Y2, &m_values.strInfoY2},       {IDC_ROIO_PIXELS, &m_values.strInfoPixels}};
    for (const auto& [id, text] : infos)
        m_infos[id]->setText(QString::fromStdString(*text));
    gyui::SetEditTextQuietly(m_edits[IDC_ROIO_DESIGN], m_values.strDesignFile);
    return true;
}

// Expects the field to hold m_values.strDesignFile already, as the positions are computed from
// that string.
void CROITimeCourseOptionsDlg::ShowDesignFileEnd()
{
    QLineEdit* e = m_edits[IDC_ROIO_DESIGN];
    const auto [from, to] = gy::ROIDesignFileSelection(m_values.strDesignFile);
    // Short names have nothing to scroll to, so the cursor goes to the start and nothing is
    // selected.
    if (from < 0) {
        e->setCursorPosition(0);
        return;
    }
    // setSelection takes a start and a length, hence to - from. For {18, 19} it selects one
    // character from 18 and leaves the cursor at 19, which scrolls the end of the name into view.
    e->setSelection(from, to - from);
}

// Both accept() and reject() arrive here. If validation fails on OK, the base class is not called
// and the dialog stays open for correction; any other result closes it without touching the
// window's settings.
void CROITimeCourseOptionsDlg::done(int result)
{
    if (result == QDialog::Accepted) {
        if (!UpdateData(true))
            return;
        // The values go into the window before it is refreshed, so that the refresh and the queued
        // repaint work with the new settings.
        gy::ApplyROIOptions(m_values, m_window);
        m_window.UpdateData(false);
        m_window.m_plot.update();
    }
    QDialog::done(result);
}

// Reads and checks the whole dialog first, so an invalid entry in any field, not just the band,
// stops the toggle. Only the band reaches the window here; the other display settings wait in
// m_values for OK.
void CROITimeCourseOptionsDlg::OnFFT()
{
    if (!UpdateData(true))
        return;
    const std::string text = gy::ToggleROIFFT(m_window, m_values.nFFTLow, m_values.nFFTHigh);
    // ToggleROIFFT returns the plain word, and the ampersand restores the button's keyboard
    // mnemonic. "Inverse FFT" has none.
    m_pFFT->setText(QString::fromStdString(text == "FFT" ? "&FFT" : text));
    m_window.m_plot.m_bRescale = 1;
    // repaint() draws immediately, whereas update() would only queue the drawing. The flags set on
    // the window and the plot therefore have to be in place before this call.
    m_window.m_plot.repaint();
}

// Uses nothing from the controls, so unsaved or invalid entries do not matter. The curve is
// changed in place; when there is no curve or too few points, the plot is left as it is.
void CROITimeCourseOptionsDlg::OnLinearTrend()
{
    if (!gy::RemoveROILinearTrend(m_window))
        return;
    m_window.m_plot.m_bRescale = 1;
    m_window.m_plot.repaint();
}

void CROITimeCourseOptionsDlg::OnBrowseDesignMatrix()
{
    CFileDialogEx prompt(true, "rtc", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         "Design matrix files (*.rtc; *.mdm)|*.rtc;*.mdm||", this);
    if (prompt.DoModal() != IDOK)
        return;
    // A cancelled prompt returns above, so the earlier design file stays selected.
    TakeDesignFile(prompt.GetPathName());
}

// Also writes the path into the document at once, which is why the choice survives Cancel. The
// field is filled before ShowDesignFileEnd because that call selects within the text.
void CROITimeCourseOptionsDlg::TakeDesignFile(const std::string& path)
{
    m_values.strDesignFile = path;
    gyui::SetEditTextQuietly(m_edits[IDC_ROIO_DESIGN], path);
    ShowDesignFileEnd();
    if (CGyroluxDoc* doc = m_window.m_pDoc.data())
        doc->m_strROIGLMDesignFile = path;
}

// Copies instead of moving, because the document's state is still in place while the fit runs.
// There is a single slot: a second save before a restore would replace the first copy.
void CROITimeCourseOptionsDlg::SaveDocumentGLMDesign()
{
    CGyroluxDoc* doc = m_window.m_pDoc.data();
    if (!doc)
        return;
    m_savedGLM = doc->m_GLM;
    m_savedGLMDesign = doc->m_GLMDesign;
    m_bGLMSaved = true;
}

// Does nothing unless a saved state is held. Moving the state back empties the slot, and clearing
// the flag keeps a second call from overwriting the document with blank states.
void CROITimeCourseOptionsDlg::RestoreDocumentGLMDesign()
{
    CGyroluxDoc* doc = m_window.m_pDoc.data();
    if (!doc || !m_bGLMSaved)
        return;
    doc->m_GLM = std::move(m_savedGLM);
    doc->m_GLMDesign = std::move(m_savedGLMDesign);
    m_savedGLM = gy::GlmState();
    m_savedGLMDesign = gy::GlmDesignState();
    m_bGLMSaved = false;
}

// Fits the window's region with the design file and switches of the dialog. The document's own GLM
// state is set aside around the call, and a successful fit closes the dialog.
void CROITimeCourseOptionsDlg::OnFitGLM()
{
    CGyroluxDoc* doc = m_window.m_pDoc.data();
    if (!doc || !UpdateData(true))
        return;
    gy::RoiGlmRunOptions options;
    options.designFile = m_values.strDesignFile;
    options.graphs = m_values.bGLMGraphs != 0;
    options.tables = m_values.bGLMTables != 0;
    options.serialCorrection = m_values.bSerialCorrection != 0;
    options.autocorrelationGraphs = m_values.bAutocorrelationGraphs != 0;
    SaveDocumentGLMDesign();
    gy::RoiGlmRunOutcome outcome;
    // options and outcome are passed so that the fit can change them; the design file is compared
    // afterwards for that reason.
    const bool ok = gy::FitROIGLM(*doc, m_window, options, m_specifyROIGLM, this, &outcome);
    // Restored before ok is tested, so a fit that returns false leaves the document's GLM state as
    // it was too.
    RestoreDocumentGLMDesign();
    if (options.designFile != m_values.strDesignFile) {
        // A design matrix file was fitted as the one-study definition.
        m_values.strDesignFile = options.designFile;
        gyui::SetEditTextQuietly(m_edits[IDC_ROIO_DESIGN], m_values.strDesignFile);
        ShowDesignFileEnd();
    }
    if (!ok)
        return;
    // Reached on success only, so m_lastROIGLM keeps the previous result when a fit fails.
    m_lastROIGLM = std::move(outcome);
    m_window.m_plot.update();
    // Closes as rejected, so the display settings read above are not applied to the window.
    QDialog::done(QDialog::Rejected);
}

// Builds the report anew on each call from the document and the window; without a document the
// text is empty.
std::string CROITimeCourseOptionsDlg::DetailsText() const
{
    const CGyroluxDoc* doc = m_window.m_pDoc.data();
    if (!doc)
        return std::string();
    return gy::ROIDetailsReportText(ROIDetailsOfWindow(*doc, m_window));
}

// Works from the document and the window alone and reads no field of this dialog.
void CROITimeCourseOptionsDlg::OnDefineROI()
{
    // Acts at once: the VOI stays in its file even when the options are then
    // cancelled.
    if (CGyroluxDoc* doc = m_window.m_pDoc.data())
        OnSaveWindowVOIsAsVOI(*doc, m_window);
}

void CROITimeCourseOptionsDlg::OnDetails()
{
    // The text is built once, before the dialog opens, and is passed in as a finished string.
    CROIDetailsDlg dlg(DetailsText(), this);
    dlg.DoModal();
}

// ---- ROI Details ------------------------------------------------------------------------

CROIDetailsDlg::CROIDetailsDlg(const std::string& text, QWidget* pParent) : QDialog(pParent), m_strText(text)
{
    setObjectName(QStringLiteral("380"));
    setWindowTitle(QStringLiteral("ROI Details"));
    auto* root = new QVBoxLayout(this);
    m_pText = new QPlainTextEdit(this);
    m_pText->setObjectName(gyui::IdName(IDC_ROID_TEXT));
    // Saving writes m_strText and not the control's content. Being read-only keeps the two the
    // same.
    m_pText->setReadOnly(true);
    // Wrapping would break long report rows and with them the columns.
    m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // "Courier New" at 16 pixels, medium weight: the report's columns line up
    // only in a fixed-pitch font, whatever the machine substitutes for it.
    QFont font = FixedPitchFont(16, QStringLiteral("Courier New"));
    font.setWeight(QFont::Medium);
    m_pText->setFont(font);
    m_pText->setPlainText(QString::fromStdString(text));
    m_pText->setMinimumSize(560, 420);
    root->addWidget(m_pText);
    auto* buttons = new QHBoxLayout;
    QPushButton* save = gyui::MakeButton(this, IDC_ROID_SAVE, QStringLiteral("&Save"));
    QPushButton* close = gyui::MakeButton(this, IDCANCEL, QStringLiteral("&Close"));
    // Enter closes the dialog instead of starting a save.
    close->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

// Close rejects, so it yields IDCANCEL; OnDetails does not use the result.
int CROIDetailsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The result of SaveTo is not needed, since it reports a failure itself. The dialog stays open
// either way, so the user can try another name.
void CROIDetailsDlg::OnSave()
{
    CFileDialogEx prompt(false, "txt", std::string(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         "ROI details text files (*.txt)|*.txt||", this);
    if (prompt.DoModal() != IDOK)
        return;
    SaveTo(prompt.GetPathName());
}

bool CROIDetailsDlg::SaveTo(const std::string& path)
{
    std::string error;
    // The message below names the path only; the detail returned in error is not shown.
    if (!WriteFileReplacing(path, m_strText, error)) {
        GyErrorBox("ERROR: Can not write ROI details file > " + path + " <.");
        return false;
    }
    return true;
}

// The return value can be dropped because done() has already applied the settings by the time
// DoModal returns.
void RunROITimeCourseOptions(CROITimeCourseDlg& window)
{
    CROITimeCourseOptionsDlg dlg(window);
    dlg.DoModal();
}
