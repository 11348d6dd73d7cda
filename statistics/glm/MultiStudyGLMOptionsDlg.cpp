/*
 * Lets the user edit a copy of the GLM options in a modal dialog. The constructor fills the
 * controls from the copy, and the handlers keep dependent controls consistent while the dialog is
 * open. Most edits stay in the controls until OK, when ReadControls checks them and writes them
 * back to m_values together. A mask chosen by browsing is different: it goes into the document and
 * is loaded at once, because the voxel count shown comes from the loaded mask. The caller reads
 * m_values after DoModal returns IDOK.
 */
#include "statistics/glm/MultiStudyGLMOptionsDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "volume/cortex/CortexMaskDocument.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A count of 0, which UseMaskFile stores after a failed load, shows as "n/a".
QString MsoVoxelText(int voxels)
{
    return voxels > 0 ? QString::number(voxels) : QStringLiteral("n/a");
}

}  // namespace

// Only the values are copied. The document and the design are kept by reference and pointer, so
// both must outlive the dialog; a null design is allowed and blocks "Baseline only".
CMultiStudyGLMOptionsDlg::CMultiStudyGLMOptionsDlg(CGyroluxDoc& doc, const MultiStudyGLMOptionsValues& values,
                                                   const gy::MultiStudyDesign* design, int studies, QWidget* pParent)
    : QDialog(pParent), m_values(values), m_doc(doc), m_design(design), m_studies(studies)
{
    setObjectName(gyui::IdName(IDD));
    setWindowTitle(QStringLiteral(" Multi Study GLM Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* ar1 = new QGroupBox(QStringLiteral("Serial correlations"), this);
    auto* ar1Layout = new QVBoxLayout(ar1);
    m_serial = gyui::MakeCheck(ar1, IDC_MSO_SERIAL_CORRECTION, QStringLiteral("Remove AR(1) and refit GLM"));
    m_ar1 = gyui::MakeCheck(ar1, IDC_MSO_AR1_MAP, QStringLiteral("Create AR(1) map"));
    m_ar1After = gyui::MakeCheck(ar1, IDC_MSO_AR1_MAP_AFTER, QStringLiteral("Create AR(1) map after correction"));
    for (QWidget* w : {static_cast<QWidget*>(m_serial), static_cast<QWidget*>(m_ar1), static_cast<QWidget*>(m_ar1After)})
        ar1Layout->addWidget(w);
    layout->addWidget(ar1);

    auto* mask = new QGroupBox(QStringLiteral("Cortex-based statistics"), this);
    auto* maskLayout = new QGridLayout(mask);
    m_enable = gyui::MakeCheck(mask, IDC_MSO_MASK_ENABLE, QStringLiteral("Enable"));
    QPushButton* browse = gyui::MakeButton(mask, IDC_MSO_MASK_BROWSE, QStringLiteral("Browse.."));
    m_mask = gyui::MakeEdit(mask, IDC_MSO_MASK_FILE, 160);
    m_voxels = gyui::MakeEdit(mask, IDC_MSO_MASK_VOXELS, 80);
    // The count is display only: it comes from a loaded mask, and ReadControls does not read it
    // back.
    m_voxels->setReadOnly(true);
    maskLayout->addWidget(m_enable, 0, 0);
    maskLayout->addWidget(browse, 0, 1);
    maskLayout->addWidget(gyui::MakeLabel(mask, QStringLiteral("Mask: ")), 1, 0);
    maskLayout->addWidget(m_mask, 1, 1);
    maskLayout->addWidget(gyui::MakeLabel(mask, QStringLiteral("NrOfVoxels in mask:")), 2, 0);
    maskLayout->addWidget(m_voxels, 2, 1);
    layout->addWidget(mask);

    auto* other = new QGridLayout;
    m_threshold = gyui::MakeEdit(this, IDC_MSO_THRESHOLD, 60);
    other->addWidget(gyui::MakeLabel(this, QStringLiteral("Exclude, if intensity < ")), 0, 0);
    other->addWidget(m_threshold, 0, 1);
    layout->addLayout(other);

    auto* z = new QGroupBox(QStringLiteral("z-Transformation"), this);
    auto* zLayout = new QGridLayout(z);
    m_full = gyui::MakeRadio(z, IDC_MSO_FULL_COURSE, QStringLiteral("Full time course"));
    m_baseline = gyui::MakeRadio(z, IDC_MSO_BASELINE_ONLY, QStringLiteral("Baseline only"));
    m_maxBaseline = gyui::MakeEdit(z, IDC_MSO_MAX_BASELINE, 60);
    zLayout->addWidget(m_full, 0, 0);
    zLayout->addWidget(m_baseline, 1, 0);
    zLayout->addWidget(gyui::MakeLabel(z, QStringLiteral("max. predictor values <=")), 2, 0);
    zLayout->addWidget(m_maxBaseline, 2, 1);
    layout->addWidget(z);

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    m_serial->setChecked(m_values.serialCorrection);
    m_ar1->setChecked(m_values.createAR1Map);
    // The map after correction depends on the correction itself, so a stored true is shown only
    // while the correction is on. ReadControls applies the same rule.
    m_ar1After->setChecked(m_values.serialCorrection && m_values.createAR1MapAfterCorrection);
    m_ar1After->setEnabled(m_values.serialCorrection);
    m_enable->setChecked(m_values.useCortexMask);
    m_mask->setText(QString::fromStdString(m_values.maskFile));
    if (m_values.maskFile.size() > 15)
        m_mask->setCursorPosition(static_cast<int>(m_mask->text().size()));
    m_voxels->setText(MsoVoxelText(m_values.maskVoxels));
    m_threshold->setText(QString::number(m_values.intensityThreshold));
    // The dialog opens on the full time course even if the values passed in had baselineOnly set.
    // Baseline only has to be picked again, which runs the count against the current design.
    m_full->setChecked(true);
    m_values.baselineOnly = false;
    char text[32];
    // %g gives six significant digits, so the default 0.1f shows as 0.1 and not as 0.10000000149.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(m_values.maxBaselinePredictorValue));
    m_maxBaseline->setText(QString::fromLatin1(text));

    // clicked fires for user clicks but not for setChecked, so the handlers can reset boxes and
    // radio buttons without calling each other again.
    connect(m_serial, &QCheckBox::clicked, this, [this] { OnSerialCorrection(); });
    connect(m_enable, &QCheckBox::clicked, this, [this] { OnEnableMask(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseMask(); });
    connect(m_full, &QRadioButton::clicked, this, [this] { OnZTransformationMode(); });
    connect(m_baseline, &QRadioButton::clicked, this, [this] { OnZTransformationMode(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CMultiStudyGLMOptionsDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CMultiStudyGLMOptionsDlg::OnSerialCorrection()
{
    const bool on = m_serial->isChecked();
    if (!on)
        m_ar1After->setChecked(false);
    m_ar1After->setEnabled(on);
}

// Returns whether the mask loaded. After a failure the path stays in the field, but the count
// becomes "n/a" and Enable is unchecked.
bool CMultiStudyGLMOptionsDlg::UseMaskFile(const std::string& path)
{
    m_values.maskFile = path;
    // LoadCortexMask is given no path, only the document, so the path must be stored there before
    // the call.
    m_doc.m_strCortexMaskFile = path;
    const bool loaded = LoadCortexMask(m_doc, false);
    m_values.maskVoxels = loaded ? m_doc.m_nMaskVoxels : 0;
    m_mask->setText(QString::fromStdString(path));
    m_voxels->setText(MsoVoxelText(m_values.maskVoxels));
    m_enable->setChecked(loaded);
    return loaded;
}

void CMultiStudyGLMOptionsDlg::OnBrowseMask()
{
    CFileDialogEx prompt(true, "msk", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         "Cortex-based stastics: mask files (*.msk)|*.msk||", this);
    if (prompt.DoModal() == IDOK) {
        UseMaskFile(prompt.GetPathName());
        return;
    }
    // Cancelling the file prompt drops the mask named so far and turns Enable off.
    m_values.maskFile.clear();
    m_mask->clear();
    m_enable->setChecked(false);
}

void CMultiStudyGLMOptionsDlg::OnEnableMask()
{
    // The box already has its new state here. Unchecking forgets the path; checking keeps a path
    // already typed, without loading it, and prompts only when the field is empty.
    if (!m_enable->isChecked()) {
        m_values.maskFile.clear();
        m_mask->clear();
        return;
    }
    if (gyui::EditText(m_mask).empty())
        OnBrowseMask();
}

void CMultiStudyGLMOptionsDlg::OnZTransformationMode()
{
    // Both radio buttons lead here, but the full time course needs no check.
    if (!m_baseline->isChecked())
        return;
    if (!m_design || m_studies == 0) {
        GyMessageBox("No design matrix defined!\n\nAdd functional files (FMR or VTC) and single-run design matrix "
                     "files (RTC).",
                     MB_OK | MB_ICONINFORMATION);
        // Both radio buttons share one group box and are auto-exclusive, so checking this one
        // unchecks "Baseline only".
        m_full->setChecked(true);
        return;
    }
    // The limit is read into a local, so trying a value leaves m_values unchanged until OK.
    float maxValue = m_values.maxBaselinePredictorValue;
    if (!gyui::ExchangeFloat(m_maxBaseline, maxValue)) {
        m_full->setChecked(true);
        return;
    }
    // Counts with the limit now in the field. The fit counts again with the limit it is given, and
    // uses the full time course if a study has fewer than 10 baseline points.
    const gy::MultiStudyBaseline b =
        gy::CountMultiStudyBaseline(m_design->x, m_design->studyTimePoints, m_studies, maxValue);
    bool refused = false;
    // BaselineInfoText also sets refused, so it must run before the test below.
    GyMessageBox(gy::BaselineInfoText(b, m_design->x.rows, refused), MB_OK | MB_ICONINFORMATION);
    if (refused)
        m_full->setChecked(true);
}

bool CMultiStudyGLMOptionsDlg::ReadControls()
{
    // Starting from m_values carries over maskVoxels, which has no input control. Working on a
    // copy leaves m_values untouched when a field is rejected.
    MultiStudyGLMOptionsValues v = m_values;
    v.serialCorrection = m_serial->isChecked();
    v.createAR1Map = m_ar1->isChecked();
    v.createAR1MapAfterCorrection = v.serialCorrection && m_ar1After->isChecked();
    v.useCortexMask = m_enable->isChecked();
    v.maskFile = gyui::EditText(m_mask);
    v.baselineOnly = m_baseline->isChecked();
    if (!gyui::ExchangeInt(m_threshold, v.intensityThreshold) ||
        !gyui::ExchangeFloat(m_maxBaseline, v.maxBaselinePredictorValue))
        return false;
    // The negated comparison also rejects NaN, for which >= is false; a plain < 0 test would let
    // it through. A threshold of 0 passes, -1 does not.
    if (v.intensityThreshold < 0 || !(v.maxBaselinePredictorValue >= 0.0f)) {
        GyErrorBox("ERROR: Please enter a whole intensity threshold of 0 or more and a predictor value of 0 or more.");
        return false;
    }
    m_values = v;
    return true;
}

void CMultiStudyGLMOptionsDlg::OnOK()
{
    // Invalid input keeps the dialog open with the entries as typed.
    if (ReadControls())
        accept();
}
