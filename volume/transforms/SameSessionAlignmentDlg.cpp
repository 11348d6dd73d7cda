#include "volume/transforms/SameSessionAlignmentDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FileDialogEx.h"
#include "platform/MessageBox.h"
#include "volume/tools/VolumeToolsControls.h"
#include "volume/tools/VolumeToolsValues.h"

using namespace gy;
using namespace gyui;

namespace {

// One group of nine edits: translation, row direction, column direction.
QGroupBox* MakePositionGroup(QWidget* parent, const QString& title, const int (&translation)[3],
                             const int (&rowDir)[3], const int (&colDir)[3], QLineEdit* (&tEdits)[3],
                             QLineEdit* (&rEdits)[3], QLineEdit* (&cEdits)[3])
{
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    const char* axes[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; ++i) {
        tEdits[i] = MakeEdit(box, translation[i], 80);
        rEdits[i] = MakeEdit(box, rowDir[i], 80);
        cEdits[i] = MakeEdit(box, colDir[i], 80);
        grid->addWidget(MakeLabel(box, QStringLiteral("Translation ") + QString::fromLatin1(axes[i])), i, 0);
        grid->addWidget(tEdits[i], i, 1);
        grid->addWidget(MakeLabel(box, QStringLiteral("RowDir") + QString::fromLatin1(axes[i])), i, 2);
        grid->addWidget(rEdits[i], i, 3);
        grid->addWidget(MakeLabel(box, QStringLiteral("ColDir") + QString::fromLatin1(axes[i])), i, 4);
        grid->addWidget(cEdits[i], i, 5);
    }
    return box;
}

bool ReadTriple(QLineEdit* const (&edits)[3], float (&values)[3])
{
    for (int i = 0; i < 3; ++i)
        if (!ExchangeFloat(edits[i], values[i]))
            return false;
    return true;
}

void WriteTriple(QLineEdit* const (&edits)[3], const float (&values)[3])
{
    for (int i = 0; i < 3; ++i)
        edits[i]->setText(QString::fromStdString(FloatText(values[i])));
}

}  // namespace

CSameSessionAlignmentDlg::CSameSessionAlignmentDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(IdName(SameSessionAlignmentId::kDialog));
    setWindowTitle(QStringLiteral(" FMR-VMR Same Session Alignment"));
    auto* top = new QVBoxLayout(this);

    auto* func = MakePositionGroup(this, QStringLiteral("Position parameters of functional FMR project"),
                                   SameSessionAlignmentId::kFuncTranslation, SameSessionAlignmentId::kFuncRowDir,
                                   SameSessionAlignmentId::kFuncColDir, m_pFuncTranslation, m_pFuncRowDir,
                                   m_pFuncColDir);
    QPushButton* loadFunc = MakeButton(func, SameSessionAlignmentId::kLoadFuncPos, QStringLiteral("&Load .POS..."));
    static_cast<QGridLayout*>(func->layout())->addWidget(loadFunc, 3, 5);
    top->addWidget(func);

    auto* anat = MakePositionGroup(this, QStringLiteral("Position parameters of 3D VMR project"),
                                   SameSessionAlignmentId::kAnatTranslation, SameSessionAlignmentId::kAnatRowDir,
                                   SameSessionAlignmentId::kAnatColDir, m_pAnatTranslation, m_pAnatRowDir,
                                   m_pAnatColDir);
    QPushButton* loadAnat = MakeButton(anat, SameSessionAlignmentId::kLoadAnatPos, QStringLiteral("Loa&d .POS..."));
    static_cast<QGridLayout*>(anat->layout())->addWidget(loadAnat, 3, 5);
    top->addWidget(anat);

    auto* system = new QGroupBox(QStringLiteral("Coordinate system"), this);
    auto* sysLayout = new QVBoxLayout(system);
    m_pDICOM = MakeCheck(system, SameSessionAlignmentId::kDICOM,
                         QStringLiteral("DICOM Standard (Siemens Numaris 4, GE, Philips)"));
    m_pNumaris3 = MakeCheck(system, SameSessionAlignmentId::kNumaris3, QStringLiteral("Siemens Numaris 3"));
    sysLayout->addWidget(m_pDICOM);
    sysLayout->addWidget(m_pNumaris3);
    top->addWidget(system);
    connect(m_pDICOM, &QCheckBox::clicked, this, [this](bool on) {
        m_values.SetDICOM(on);
        SetCheckQuietly(m_pNumaris3, m_values.bNumaris3 != 0);
    });
    connect(m_pNumaris3, &QCheckBox::clicked, this, [this](bool on) {
        m_values.SetNumaris3(on);
        SetCheckQuietly(m_pDICOM, m_values.bDICOM != 0);
    });

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = MakeButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(loadFunc, &QPushButton::clicked, this, [this] { OnLoadFunctionalPos(); });
    connect(loadAnat, &QPushButton::clicked, this, [this] { OnLoadAnatomicalPos(); });
}

int CSameSessionAlignmentDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CSameSessionAlignmentDlg::UpdateData(bool bSaveAndValidate)
{
    SameSessionAlignmentValues& v = m_values;
    if (bSaveAndValidate) {
        v.bDICOM = m_pDICOM->isChecked() ? 1 : 0;
        v.bNumaris3 = m_pNumaris3->isChecked() ? 1 : 0;
        return ReadTriple(m_pFuncTranslation, v.fFuncTranslation) && ReadTriple(m_pFuncRowDir, v.fFuncRowDir) &&
               ReadTriple(m_pFuncColDir, v.fFuncColDir) && ReadTriple(m_pAnatTranslation, v.fAnatTranslation) &&
               ReadTriple(m_pAnatRowDir, v.fAnatRowDir) && ReadTriple(m_pAnatColDir, v.fAnatColDir);
    }
    WriteTriple(m_pFuncTranslation, v.fFuncTranslation);
    WriteTriple(m_pFuncRowDir, v.fFuncRowDir);
    WriteTriple(m_pFuncColDir, v.fFuncColDir);
    WriteTriple(m_pAnatTranslation, v.fAnatTranslation);
    WriteTriple(m_pAnatRowDir, v.fAnatRowDir);
    WriteTriple(m_pAnatColDir, v.fAnatColDir);
    SetCheckQuietly(m_pDICOM, v.bDICOM != 0);
    SetCheckQuietly(m_pNumaris3, v.bNumaris3 != 0);
    return true;
}

void CSameSessionAlignmentDlg::accept()
{
    if (!UpdateData(true))
        return;
    // Values that place no slab (directions of 0, a sheared stack, ...)
    // would leave a wrong one that "Save .TRF" then keeps.
    const std::string refused =
        gy::ComputeSameSessionAlignment(m_values, m_nVolumeDims[0], m_nVolumeDims[1], m_nVolumeDims[2]).error;
    if (!refused.empty()) {
        GyMessageBox(refused, MB_OK | MB_ICONERROR);
        return;
    }
    QDialog::accept();
}

void CSameSessionAlignmentDlg::OnLoadFunctionalPos()
{
    CFileDialogEx dlg(true, "pos", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Scan position parameter file (*.pos)|*.pos||", this);
    if (dlg.DoModal() == IDOK)
        LoadPosFile(dlg.GetPathName(), true);
}

void CSameSessionAlignmentDlg::OnLoadAnatomicalPos()
{
    CFileDialogEx dlg(true, "pos", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Scan position parameter file (*.pos)|*.pos||", this);
    if (dlg.DoModal() == IDOK)
        LoadPosFile(dlg.GetPathName(), false);
}

bool CSameSessionAlignmentDlg::LoadPosFile(const std::string& path, bool bFunctional)
{
    // What is typed stays unless the file replaces it.
    if (!UpdateData(true))
        return false;
    PosFileValues pos;
    std::string message;
    if (!ReadPosFile(path, bFunctional, pos, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    if (bFunctional)
        m_values.TakeFunctionalPos(pos);
    else
        m_values.TakeAnatomicalPos(pos);
    UpdateData(false);
    return true;
}

#include "moc_SameSessionAlignmentDlg.cpp"
