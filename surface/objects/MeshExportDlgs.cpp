/*
 * Shows the two settings dialogs of the volume tools' mesh export and hands back what the user
 * entered. A runner builds the dialog from the caller's values and executes it; OK parses the
 * controls into a scratch copy, validates that copy, stores it in the dialog and closes. The
 * runner then copies the stored values to the caller, whose settings therefore stay untouched on
 * Cancel. The registration at the end makes both runners reachable through hooks.
 */
#include "surface/objects/MeshExportDlgs.h"

#include "app/DialogControls.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <type_traits>

namespace {

// Seven significant digits hide the noise of widening a float: 0.1f is 0.10000000149 as a double
// but is shown as 0.1.
QString MedNumber(float v) { return gyui::NumberText(static_cast<double>(v), 'g', 7); }

// Rows appear in the order of the calls. The edit is returned because accept() reads it again
// later.
QLineEdit* MedEdit(QWidget* parent, QFormLayout* form, int id, const char* label, const QString& text, int width = 64)
{
    QLineEdit* e = gyui::MakeEdit(parent, id, width);
    e->setText(text);
    form->addRow(QString::fromLatin1(label), e);
    return e;
}

// The dialog's name and caption; its column of controls.
QVBoxLayout* MedBegin(QDialog* dlg, int id, const char* caption)
{
    dlg->setObjectName(gyui::IdName(id));
    dlg->setWindowTitle(QString::fromLatin1(caption));
    // Removes the question mark button from the title bar and leaves the other window flags alone.
    dlg->setWindowFlags(dlg->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Constructed with the dialog, the layout installs itself there and is owned by it.
    return new QVBoxLayout(dlg);
}

// Runs the dialog on the document's view; true with the values taken on OK.
template <class Dialog, class Values>
bool MedRun(CGyroluxDoc& doc, Values& values)
{
    Dialog dlg(values, doc.GetViewWidget());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Values() refers to a member of the local dialog, so the values are copied out before it is
    // destroyed.
    values = dlg.Values();
    return true;
}

// QDialog::accept is virtual, so the connection reaches the override in each dialog here and OK
// goes through its checks. Cancel goes straight to reject and reads no control.
QDialogButtonBox* MedButtons(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

// The number in an edit through the dialogs' exchange; false after its
// refusal when it holds none.
template <class T>
bool MedRead(QLineEdit* edit, T& out)
{
    // Decided at compile time: the branch not taken is never instantiated, so each exchange
    // function only has to accept its own number type. Everything except int takes the float
    // route.
    if constexpr (std::is_same_v<T, int>)
        return gyui::ExchangeInt(edit, out);
    else
        return gyui::ExchangeFloat(edit, out);
}

}  // namespace

// The member starts as the caller's values, so Values() is meaningful even before OK.
CExportSurfaceMeshDlg::CExportSurfaceMeshDlg(const gy::ExportSurfaceMeshValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    QVBoxLayout* top = MedBegin(this, kDialog, "Export surface triangle mesh");
    auto* form = new QFormLayout;
    top->addLayout(form);
    m_pResolution = MedEdit(this, form, kResolution, "Resolution:", QString::number(values.resolution));
    m_pScaleSize = MedEdit(this, form, kScaleSize, "ScaleSize:", MedNumber(values.scaleSize));
    m_pOrigFile = MedEdit(this, form, kOrigFile, "OrigFile:", QString::fromStdString(values.origFile), 320);
    m_pCubeDepth = MedEdit(this, form, kCubeDepth, "CubeDepth:", QString::number(values.cubeDepth));
    m_pSubGrid = gyui::MakeCheck(this, kSubGridPrecision, QStringLiteral("SubGridPrecision"));
    m_pSubGrid->setChecked(values.subGridPrecision);
    form->addRow(QString(), m_pSubGrid);
    m_pIsoValue = MedEdit(this, form, kIsoValue, "IsoValue: ", QString::number(values.isoValue));
    m_pIterations = MedEdit(this, form, kSmoothIterations, "NSmoothIterations:", QString::number(values.nSmoothIterations));
    m_pTau = MedEdit(this, form, kSmoothTau, "SmoothTau:", MedNumber(values.smoothTau));
    // The ampersand makes D the keyboard mnemonic of the box.
    m_pDecimate = gyui::MakeCheck(this, kDecimate, QStringLiteral("&Decimate polygons"));
    m_pDecimate->setChecked(values.decimatePolygons);
    form->addRow(QString(), m_pDecimate);
    top->addWidget(MedButtons(this));
}

void CExportSurfaceMeshDlg::accept()
{
    // Works on a copy, so a refusal halfway through leaves m_values as it was.
    gy::ExportSurfaceMeshValues v = m_values;
    // The chain stops at the first edit without a number, so the user gets one refusal at a time.
    // Returning without calling the base class keeps the dialog open.
    if (!MedRead(m_pResolution, v.resolution) || !MedRead(m_pScaleSize, v.scaleSize) ||
        !MedRead(m_pCubeDepth, v.cubeDepth) || !MedRead(m_pIsoValue, v.isoValue) ||
        !MedRead(m_pIterations, v.nSmoothIterations) ||
        !MedRead(m_pTau, v.smoothTau))
        return;
    // The text and the check boxes have no parse step that could refuse them, so they are taken
    // once all numbers are in.
    v.origFile = gyui::EditText(m_pOrigFile);
    v.subGridPrecision = m_pSubGrid->isChecked();
    v.decimatePolygons = m_pDecimate->isChecked();
    // An empty string means the values are acceptable; otherwise it is the message to show.
    const std::string problem = v.Validate();
    if (!problem.empty()) {
        GyErrorBox(problem);
        return;
    }
    // Stored before the dialog closes, because the runner reads Values() as soon as exec()
    // returns. The qualified base call below ends the dialog; an unqualified one would call this
    // override again.
    m_values = v;
    QDialog::accept();
}

CExportMeshRotationDlg::CExportMeshRotationDlg(const gy::ExportMeshRotationValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    QVBoxLayout* top = MedBegin(this, kDialog, "Export mesh: Rotation method");

    auto* smoothing = new QGroupBox(QStringLiteral("Positional smoothing"), this);
    auto* smoothingForm = new QFormLayout(smoothing);
    m_pIterations = MedEdit(smoothing, smoothingForm, kIterations, "NrOfIterations:", QString::number(values.nrOfIterations));
    m_pTau = MedEdit(smoothing, smoothingForm, kTau, "Tau:", MedNumber(values.tau));
    top->addWidget(smoothing);

    auto* region = new QGroupBox(QStringLiteral("Sampling region"), this);
    auto* regionForm = new QFormLayout(region);
    // The control ids are not consecutive, so a table pairs them with the values. Both tables and
    // m_pAlpha share one order: 1 from, 1 to, 2 from, 2 to.
    const int ids[4] = {kAlpha1From, kAlpha1To, kAlpha2From, kAlpha2To};
    const int shown[4] = {values.alpha1From, values.alpha1To, values.alpha2From, values.alpha2To};
    for (int i = 0; i < 4; ++i) {
        m_pAlpha[i] = gyui::MakeEdit(region, ids[i]);
        m_pAlpha[i]->setText(QString::number(shown[i]));
    }
    for (int r = 0; r < 2; ++r) {
        auto* range = new QHBoxLayout;
        // Row r holds edits 2r and 2r + 1: for r = 1 these are 2 and 3, the ends of the Alpha 2
        // range.
        range->addWidget(m_pAlpha[2 * r]);
        range->addWidget(gyui::MakeLabel(region, QStringLiteral("to")));
        range->addWidget(m_pAlpha[2 * r + 1]);
        // The row layout is created without a parent; adding it to the form passes on its
        // ownership.
        regionForm->addRow(r == 0 ? QStringLiteral("Alpha 1:") : QStringLiteral("Alpha 2:"), range);
    }
    top->addWidget(region);
    top->addWidget(MedButtons(this));
}

void CExportMeshRotationDlg::accept()
{
    gy::ExportMeshRotationValues v = m_values;
    // The indices must match the order in which the constructor filled m_pAlpha, or the ends of
    // the ranges would change places.
    if (!MedRead(m_pIterations, v.nrOfIterations) || !MedRead(m_pTau, v.tau) ||
        !MedRead(m_pAlpha[0], v.alpha1From) || !MedRead(m_pAlpha[1], v.alpha1To) ||
        !MedRead(m_pAlpha[2], v.alpha2From) || !MedRead(m_pAlpha[3], v.alpha2To))
        return;
    // Runs only when every number has been parsed, since it judges the set as a whole.
    const std::string problem = v.Validate();
    if (!problem.empty()) {
        GyErrorBox(problem);
        return;
    }
    m_values = v;
    QDialog::accept();
}

void RegisterMeshExportDialogs()
{
    // Each instantiation is an ordinary function taking the document and the values, so its
    // address can be stored in the hook. A further dialog needs only a constructor from values and
    // parent, plus Values().
    g_hookRunExportSurfaceMeshDialog.Set(&MedRun<CExportSurfaceMeshDlg, gy::ExportSurfaceMeshValues>);
    g_hookRunExportMeshRotationDialog.Set(&MedRun<CExportMeshRotationDlg, gy::ExportMeshRotationValues>);
}
