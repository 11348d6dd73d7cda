/*
 * Builds the options dialog in three columns, carries values between its controls and the record
 * m_values, and runs the buttons that work on the surface window. Values take one path: the
 * constructor and DoModal fill the controls from m_values, and OK reads them back, has the record
 * validated and only then accepts the dialog. The window's settings come from such a record
 * through StoreMorphingOptions. The action buttons bypass that path and call on m_view at once, so
 * Cancel does not undo them; some copy their result back into the controls so that a later OK does
 * not overwrite it.
 */
#include "surface/morphing/MorphingOptionsDlg.h"

#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "surface/morphing/MorphDialogControls.h"
#include "surface/SurfaceHooks.h"
#include "surface/morphing/LinkedMeshCommands.h"
#include "surface/morphing/MeshMorphing.h"
#include "surface/picking/ReferenceAreaTools.h"
#include "surface/window/OpenGLView.h"
#include "volume/cortex/CortexMaskDocument.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>


namespace {

// Two boxes of which at most one is ticked: ticking one clears the other.
void ModExclusive(QCheckBox* a, QCheckBox* b)
{
    // clicked comes from the user only, not from setChecked, so clearing the other box does not
    // call back here. For the same reason code that ticks one box must clear the other itself, as
    // OnAutoDetect does. Both boxes may be off together.
    QObject::connect(a, &QCheckBox::clicked, b, [b](bool on) {
        if (on)
            b->setChecked(false);
    });
    QObject::connect(b, &QCheckBox::clicked, a, [a](bool on) {
        if (on)
            a->setChecked(false);
    });
}

}  // namespace

// Creates the controls first, then connects the buttons, then fills the controls. The connecting
// part finds most buttons by object name, so it has to stay below the code that creates them.
CMorphingOptionsDlg::CMorphingOptionsDlg(COpenGLView& view, const MorphingOptionsValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values), m_view(view)
{
    setObjectName(gyui::IdName(kDialog));
    setWindowTitle(QStringLiteral("Morphing and Coloring Options"));
    auto* top = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    top->addLayout(columns);

    auto* coloring = new QGroupBox(QStringLiteral("Coloring"), this);
    auto* cg = new QGridLayout(coloring);
    m_pDepthFrom = gyui::MakeEdit(coloring, kFuncDepthFrom, 56);
    m_pDepthTo = gyui::MakeEdit(coloring, kFuncDepthTo, 56);
    m_pNbrIterations = gyui::MakeEdit(coloring, kNbrIterations, 56);
    m_pBias = gyui::MakeEdit(coloring, kConvexConcaveBias, 56);
    m_pSmoothFuncBgndBorder = gyui::MakeCheck(coloring, kSmoothFuncBgndBorder, QStringLiteral("SmoothFuncBgndBorder"));
    m_pCopyFromRefBGOnly = gyui::MakeCheck(coloring, kCopyFromRefBGOnly, QStringLiteral("Copy from ref in BG only"));
    MorphAddRow(cg, 0, QStringLiteral("Read func depth start:"), m_pDepthFrom);
    MorphAddRow(cg, 1, QStringLiteral("Read func depth end:"), m_pDepthTo);
    MorphAddRow(cg, 2, QStringLiteral("Nr of nbr iterations:"), m_pNbrIterations);
    MorphAddRow(cg, 3, QStringLiteral("Convex-concave bias:"), m_pBias);
    cg->addWidget(m_pSmoothFuncBgndBorder, 4, 0, 1, 2);
    cg->addWidget(m_pCopyFromRefBGOnly, 5, 0, 1, 2);
    auto* excl = new QGroupBox(QStringLiteral("Exclude vertices"), coloring);
    auto* el = new QHBoxLayout(excl);
    m_pExcludeConvex = gyui::MakeCheck(excl, kExcludeConvex, QStringLiteral("Convex"));
    m_pExcludeConcave = gyui::MakeCheck(excl, kExcludeConcave, QStringLiteral("Concave"));
    el->addWidget(m_pExcludeConvex);
    el->addWidget(m_pExcludeConcave);
    cg->addWidget(excl, 6, 0, 1, 3);
    m_pPatchToVoxels = gyui::MakeCheck(coloring, kPatchToVoxels, QStringLiteral("Surface patch > voxels access"));
    m_pVertexToCluster = gyui::MakeCheck(coloring, kVertexToCluster, QStringLiteral("Vertex > voxel > cluster  access"));
    ModExclusive(m_pPatchToVoxels, m_pVertexToCluster);
    cg->addWidget(m_pPatchToVoxels, 7, 0, 1, 3);
    cg->addWidget(m_pVertexToCluster, 8, 0, 1, 3);
    m_pRestrictSelectionArea = gyui::MakeCheck(coloring, kRestrictSelectionArea, QStringLiteral("Restrict selection area"));
    m_pMaxSelectionArea = gyui::MakeEdit(coloring, kMaxSelectionArea, 56);
    cg->addWidget(m_pRestrictSelectionArea, 9, 0);
    cg->addWidget(m_pMaxSelectionArea, 9, 1);
    // toggled, unlike clicked, also follows setChecked, so the edit is greyed by the user and by
    // UpdateData alike. It fires only on a change of state; UpdateData therefore sets the enabling
    // once more itself.
    connect(m_pRestrictSelectionArea, &QCheckBox::toggled, m_pMaxSelectionArea, &QWidget::setEnabled);
    auto* colorButtons = new QHBoxLayout;
    // The pair deduction turns the literals into const char*, so texts of different lengths still
    // give one element type for the list.
    for (auto [id, text] : {std::pair{int(kRemoveConcave), "Rmv concave"}, std::pair{int(kRemoveConvex), "Rmv convex"},
                            std::pair{int(kSurfStat), "Surf stat"}})
        colorButtons->addWidget(gyui::MakeButton(coloring, id, QString::fromLatin1(text)));
    cg->addLayout(colorButtons, 10, 0, 1, 3);
    // Row 11 holds no control; giving it the stretch lets it take the spare height, so the rows
    // above stay together at the top.
    cg->setRowStretch(11, 1);
    columns->addWidget(coloring);

    auto* sphere = new QGroupBox(QStringLiteral("Sphere morphing"), this);
    auto* sg = new QGridLayout(sphere);
    m_pMorphTowardsSphere = gyui::MakeCheck(sphere, kMorphTowardsSphere, QStringLiteral("Morph towards sphere"));
    m_pToSphereForce = gyui::MakeEdit(sphere, kToSphereForce, 56);
    m_pKeepOnSphere = gyui::MakeCheck(sphere, kKeepVerticesOnSphere, QStringLiteral("Keep vertices on sphere"));
    m_pSphereRadius = gyui::MakeEdit(sphere, kSphereRadius, 56);
    m_pAlign = gyui::MakeCheck(sphere, kAlign, QStringLiteral("Align"));
    m_pAlignForce = gyui::MakeEdit(sphere, kAlignForce, 56);
    sg->addWidget(m_pMorphTowardsSphere, 0, 0, 1, 2);
    MorphAddRow(sg, 1, QStringLiteral("ToSphereForce:"), m_pToSphereForce);
    sg->addWidget(m_pKeepOnSphere, 2, 0, 1, 2);
    MorphAddRow(sg, 3, QStringLiteral("Sphere radius:"), m_pSphereRadius);
    sg->addWidget(m_pAlign, 4, 0);
    MorphAddRow(sg, 5, QStringLiteral("Force:"), m_pAlignForce);
    const std::pair<int, const char*> sphereButtons[] = {
        {kAdjustArea, "Adjust area"},   {kMapSphereToSphere, "Map sph-sph"}, {kSetSphereToHemisphere, "Set sph to hemi"},
        {kSaveMapping, "Save mapping"}, {kLoadMapping, "Load mapping"},      {kSetRadius, "Set radius"},
        {kCenterMesh, "Center mesh"},   {kCreateCoordSys, "Create coord sys"}};
    // Two buttons to a row from row 6 on: slot 5, "Set radius", gets row 6 + 5 / 2 = 8 and column
    // 5 % 2 = 1. Eight buttons fill rows 6 to 9, which leaves row 10 for the stretch; a ninth
    // button would need that row moved.
    int slot = 0;
    for (auto [id, text] : sphereButtons) {
        sg->addWidget(gyui::MakeButton(sphere, id, QString::fromLatin1(text)), 6 + slot / 2, slot % 2);
        ++slot;
    }
    sg->setRowStretch(10, 1);
    columns->addWidget(sphere);

    auto* unfolding = new QGroupBox(QStringLiteral("Unfolding"), this);
    auto* ug = new QGridLayout(unfolding);
    m_pLeft = gyui::MakeCheck(unfolding, kLeft, QStringLiteral("Left"));
    m_pRight = gyui::MakeCheck(unfolding, kRight, QStringLiteral("Right"));
    ModExclusive(m_pLeft, m_pRight);
    ug->addWidget(m_pLeft, 0, 0);
    ug->addWidget(m_pRight, 0, 1);
    ug->addWidget(new QLabel(QStringLiteral("Unfolding center:")), 1, 0, 1, 3);
    const int centerIds[3] = {kUnfoldingCenterX, kUnfoldingCenterY, kUnfoldingCenterZ};
    for (int i = 0; i < 3; ++i) {
        m_pCenter[i] = gyui::MakeEdit(unfolding, centerIds[i], 56);
        ug->addWidget(m_pCenter[i], 2, i);
    }
    m_pUnfoldingSpeed = gyui::MakeEdit(unfolding, kUnfoldingSpeed, 56);
    MorphAddRow(ug, 3, QStringLiteral("Unfolding speed (step size):"), m_pUnfoldingSpeed, QStringLiteral("mm"));
    auto* vectors = new QGroupBox(QStringLiteral("Color index unfolding vectors"), unfolding);
    auto* vg = new QGridLayout(vectors);
    m_pVectorsEnabled = gyui::MakeCheck(vectors, kColorIndexVectorsEnabled, QStringLiteral("Enable"));
    m_pShowVectors = gyui::MakeCheck(vectors, kShowVectors, QStringLiteral("Show vectors"));
    m_pPatchNumber = new QSpinBox(vectors);
    m_pPatchNumber->setObjectName(gyui::IdName(kPatchNumber));
    // The patch number counts from 1 while the vector rows count from 0, hence the "- 1" wherever
    // it is used as an index. The range is set before valueChanged is connected, so this step does
    // not reach m_values.
    m_pPatchNumber->setRange(1, kUnfoldingPatches);
    vg->addWidget(m_pVectorsEnabled, 0, 0);
    vg->addWidget(m_pShowVectors, 0, 1, 1, 2);
    vg->addWidget(m_pPatchNumber, 1, 0);
    const int vectorIds[3] = {kVectorX, kVectorY, kVectorZ};
    const char* const axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        m_pVector[i] = gyui::MakeEdit(vectors, vectorIds[i], 56);
        vg->addWidget(new QLabel(QString::fromLatin1(axes[i])), 2, i);
        vg->addWidget(m_pVector[i], 3, i);
        // Each keystroke that reads as a number goes straight into the current patch's row of
        // m_values, so changing the patch keeps what was typed for the previous one. With patch 3
        // shown, the y edit writes vectors[2][1]. Text that cannot be read leaves the last good
        // number. textEdited ignores setText, so ShowPatchVector does not write back what it
        // shows. These edits are in m_values before OK and remain there after Cancel.
        connect(m_pVector[i], &QLineEdit::textEdited, this, [this, i] {
            float f = 0.0f;
            if (gyui::ReadEditFloat(m_pVector[i], f))
                m_values.vectors[m_values.patchNumber - 1][i] = f;
        });
    }
    // The number has to be stored before ShowPatchVector, which picks its row from
    // m_values.patchNumber. The edits then show the new patch, and further typing goes to that
    // row.
    connect(m_pPatchNumber, &QSpinBox::valueChanged, this, [this](int n) {
        m_values.patchNumber = MorphingOptionsValues::ClampPatchNumber(n);
        ShowPatchVector();
    });
    QPushButton* update = gyui::MakeButton(vectors, kUpdate, QStringLiteral("Update"));
    vg->addWidget(update, 1, 1, 1, 2);
    ug->addWidget(vectors, 4, 0, 1, 3);
    m_pRestrictRegion = gyui::MakeCheck(unfolding, kRestrictRegion, QStringLiteral("Restrict region"));
    ug->addWidget(m_pRestrictRegion, 5, 0, 1, 3);
    m_pDistortionStopError = gyui::MakeEdit(unfolding, kDistortionStopError, 56);
    MorphAddRow(ug, 6, QStringLiteral("Stop distortion corr. if error <"), m_pDistortionStopError, QStringLiteral("%"));
    m_pProjectOnPlane = gyui::MakeCheck(unfolding, kProjectOnPlane, QStringLiteral("Project on plane"));
    ug->addWidget(m_pProjectOnPlane, 7, 0, 1, 3);
    const std::pair<int, const char*> cutButtons[] = {{kAutoDetect, "Auto detect"},
                                                      {kAutoCut, "Auto cut"},
                                                      {kAutoUnfold, "Auto unfold"},
                                                      {kCalcarineCut, "Calcarine cut"}};
    // The slot count starts again for this column: four buttons in rows 8 and 9, with the stretch
    // in row 10 below them.
    slot = 0;
    for (auto [id, text] : cutButtons) {
        ug->addWidget(gyui::MakeButton(unfolding, id, QString::fromLatin1(text)), 8 + slot / 2, slot % 2);
        ++slot;
    }
    ug->setRowStretch(10, 1);
    columns->addWidget(unfolding);

    // Handlers without arguments share one member pointer type, so a new button of this kind needs
    // its creation above and one entry here.
    const std::pair<int, void (CMorphingOptionsDlg::*)()> actions[] = {
        {kMapSphereToSphere, &CMorphingOptionsDlg::OnMapSphereToSphere},
        {kSetSphereToHemisphere, &CMorphingOptionsDlg::OnSetSphereToHemisphere},
        {kSetRadius, &CMorphingOptionsDlg::OnSetRadius},
        {kCenterMesh, &CMorphingOptionsDlg::OnCenterMesh},
        {kCreateCoordSys, &CMorphingOptionsDlg::OnCreateCoordSys},
        {kAutoDetect, &CMorphingOptionsDlg::OnAutoDetect},
        {kAutoCut, &CMorphingOptionsDlg::OnAutoCut},
        {kAutoUnfold, &CMorphingOptionsDlg::OnAutoUnfold},
        {kCalcarineCut, &CMorphingOptionsDlg::OnCalcarineCut}};
    // findChild searches the group boxes too, so the buttons are found from the dialog although
    // they are children of the columns. It goes by object name and returns null for an id whose
    // button was not created.
    for (auto [id, action] : actions)
        connect(findChild<QPushButton*>(gyui::IdName(id)), &QPushButton::clicked, this, action);
    // The surface area adjustment is supplied through a hook. Without one the button stays
    // disabled, and OnAdjustArea relies on that, since it calls the hook without asking again.
    QPushButton* adjust = findChild<QPushButton*>(gyui::IdName(kAdjustArea));
    adjust->setEnabled(g_hookAdjustSurfaceArea.IsSet());
    connect(adjust, &QPushButton::clicked, this, &CMorphingOptionsDlg::OnAdjustArea);
    connect(update, &QPushButton::clicked, this, &CMorphingOptionsDlg::OnUpdate);
    connect(findChild<QPushButton*>(gyui::IdName(kSaveMapping)), &QPushButton::clicked, this,
            &CMorphingOptionsDlg::OnSaveMapping);
    connect(findChild<QPushButton*>(gyui::IdName(kLoadMapping)), &QPushButton::clicked, this,
            &CMorphingOptionsDlg::OnLoadMapping);
    connect(findChild<QPushButton*>(gyui::IdName(kSurfStat)), &QPushButton::clicked, this,
            &CMorphingOptionsDlg::OnSurfStat);
    // Both removal buttons change the window immediately and refresh the mesh afterwards; m_values
    // takes no part in it.
    connect(findChild<QPushButton*>(gyui::IdName(kRemoveConcave)), &QPushButton::clicked, this, [this] {
        m_view.RemoveConcave();
        m_view.RefreshMesh();
    });
    connect(findChild<QPushButton*>(gyui::IdName(kRemoveConvex)), &QPushButton::clicked, this, [this] {
        m_view.RemoveConvex();
        m_view.RefreshMesh();
    });

    auto* row = new QHBoxLayout;
    QPushButton* ok = gyui::MakeButton(this, IDOK, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("Cancel"));
    // Enter in one of the edits acts as OK.
    ok->setDefault(true);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    top->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &CMorphingOptionsDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateData(false);
}

// Fills the controls again because m_values is public and may have been changed since the
// constructor filled them. Closing the dialog in any way other than accept gives IDCANCEL.
int CMorphingOptionsDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Needs m_values.patchNumber within 1 to kUnfoldingPatches, as it is used for the row without a
// check; patch 1 is row 0.
void CMorphingOptionsDlg::ShowPatchVector()
{
    const float* v = m_values.vectors[m_values.patchNumber - 1];
    for (int i = 0; i < 3; ++i)
        MorphSetEditFloat(m_pVector[i], v[i]);
}

bool CMorphingOptionsDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        const MorphingOptionsValues& v = m_values;
        MorphSetEditFloat(m_pDepthFrom, v.funcDepthFrom);
        MorphSetEditFloat(m_pDepthTo, v.funcDepthTo);
        m_pNbrIterations->setText(QString::number(v.nbrIterations));
        m_pBias->setText(QString::number(v.convexConcaveBias));
        m_pSmoothFuncBgndBorder->setChecked(v.smoothFuncBgndBorder);
        m_pMorphTowardsSphere->setChecked(v.morphTowardsSphere);
        MorphSetEditFloat(m_pToSphereForce, v.toSphereForce);
        m_pKeepOnSphere->setChecked(v.keepVerticesOnSphere);
        MorphSetEditFloat(m_pSphereRadius, v.sphereRadius);
        m_pAlign->setChecked(v.align);
        MorphSetEditFloat(m_pAlignForce, v.alignForce);
        m_pLeft->setChecked(v.left);
        m_pRight->setChecked(v.right);
        for (int i = 0; i < 3; ++i)
            MorphSetEditFloat(m_pCenter[i], v.unfoldingCenter[i]);
        MorphSetEditFloat(m_pUnfoldingSpeed, v.unfoldingSpeed);
        m_pVectorsEnabled->setChecked(v.colorIndexVectorsEnabled);
        m_pShowVectors->setChecked(v.showUnfoldingVectors);
        {
            // With its signal blocked the spin box does not run the handler that writes
            // patchNumber into m_values, so filling the controls leaves the record alone. The
            // handler would also have shown the vector, which is why ShowPatchVector is called
            // explicitly below.
            const QSignalBlocker quiet(m_pPatchNumber);
            m_pPatchNumber->setValue(v.patchNumber);
        }
        ShowPatchVector();
        m_pRestrictRegion->setChecked(v.restrictRegion);
        m_pExcludeConvex->setChecked(v.excludeConvex);
        m_pExcludeConcave->setChecked(v.excludeConcave);
        MorphSetEditFloat(m_pDistortionStopError, v.distortionStopError);
        m_pProjectOnPlane->setChecked(v.projectOnPlane);
        m_pPatchToVoxels->setChecked(v.patchToVoxels);
        m_pVertexToCluster->setChecked(v.vertexToCluster);
        m_pCopyFromRefBGOnly->setChecked(v.copyFromRefBGOnly);
        m_pRestrictSelectionArea->setChecked(v.restrictSelectionArea);
        MorphSetEditFloat(m_pMaxSelectionArea, v.maxSelectionArea);
        // Needed beside the toggled connection: a new check box is already off, so setting it to
        // off emits nothing and the edit would stay enabled.
        m_pMaxSelectionArea->setEnabled(v.restrictSelectionArea);
        return true;
    }
    // Reading works on a copy, which starts with the vectors of all patches, including those typed
    // for patches no longer shown.
    MorphingOptionsValues v = m_values;
    // Comes before the edits because the number selects the row that the three vector edits are
    // read into.
    v.patchNumber = MorphingOptionsValues::ClampPatchNumber(m_pPatchNumber->value());
    // The chain stops at the first edit that cannot be read; those after it are not looked at.
    bool ok = gyui::ExchangeFloat(m_pDepthFrom, v.funcDepthFrom) && gyui::ExchangeFloat(m_pDepthTo, v.funcDepthTo) &&
              gyui::ExchangeInt(m_pNbrIterations, v.nbrIterations) && gyui::ExchangeInt(m_pBias, v.convexConcaveBias) &&
              gyui::ExchangeFloat(m_pToSphereForce, v.toSphereForce) &&
              gyui::ExchangeFloat(m_pSphereRadius, v.sphereRadius) && gyui::ExchangeFloat(m_pAlignForce, v.alignForce) &&
              gyui::ExchangeFloat(m_pUnfoldingSpeed, v.unfoldingSpeed) &&
              gyui::ExchangeFloat(m_pDistortionStopError, v.distortionStopError) &&
              gyui::ExchangeFloat(m_pMaxSelectionArea, v.maxSelectionArea);
    // The leading "ok &&" carries an earlier failure through the loop, so nothing more is read
    // after it. With patch 4 selected the vector edits go to vectors[3].
    for (int i = 0; i < 3; ++i)
        ok = ok && gyui::ExchangeFloat(m_pCenter[i], v.unfoldingCenter[i]) &&
             gyui::ExchangeFloat(m_pVector[i], v.vectors[v.patchNumber - 1][i]);
    if (!ok)
        return false;
    // Check boxes cannot fail to read, so they follow once the edits have passed.
    v.smoothFuncBgndBorder = m_pSmoothFuncBgndBorder->isChecked();
    v.morphTowardsSphere = m_pMorphTowardsSphere->isChecked();
    v.keepVerticesOnSphere = m_pKeepOnSphere->isChecked();
    v.align = m_pAlign->isChecked();
    v.left = m_pLeft->isChecked();
    v.right = m_pRight->isChecked();
    v.colorIndexVectorsEnabled = m_pVectorsEnabled->isChecked();
    v.showUnfoldingVectors = m_pShowVectors->isChecked();
    v.restrictRegion = m_pRestrictRegion->isChecked();
    v.excludeConvex = m_pExcludeConvex->isChecked();
    v.excludeConcave = m_pExcludeConcave->isChecked();
    v.projectOnPlane = m_pProjectOnPlane->isChecked();
    v.patchToVoxels = m_pPatchToVoxels->isChecked();
    v.vertexToCluster = m_pVertexToCluster->isChecked();
    v.copyFromRefBGOnly = m_pCopyFromRefBGOnly->isChecked();
    v.restrictSelectionArea = m_pRestrictSelectionArea->isChecked();
    // The only place where the whole record is replaced. Ranges are not checked here; OK does that
    // afterwards with Validate.
    m_values = v;
    return true;
}

// The record is validated after UpdateData has stored it, so a refused set of values is already in
// m_values while the dialog stays open. Callers should use m_values only when DoModal returned
// IDOK.
void CMorphingOptionsDlg::OnOK()
{
    MorphAcceptIfValid(*this);
}

// A mapping links two meshes, so their presence is checked before the user is asked for a file
// name.
void CMorphingOptionsDlg::OnSaveMapping()
{
    std::string message;
    if (!HasTwoMappingMeshes(m_view, message)) {
        GyErrorBox(message);
        return;
    }
    CFileDialogEx dlg(false, "smm", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "Sphere-mesh mapping files (*.smm)|*.smm||", this);
    if (dlg.DoModal() != IDOK)
        return;
    SaveSphereMappingFile(m_view, dlg.GetPathName());
}

void CMorphingOptionsDlg::OnLoadMapping()
{
    std::string message;
    if (!HasTwoMappingMeshes(m_view, message)) {
        GyErrorBox(message);
        return;
    }
    CFileDialogEx dlg(true, "smm", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Sphere-mesh mapping files (*.smm)|*.smm||", this);
    if (dlg.DoModal() != IDOK)
        return;
    // The message is shown only if loading failed and gave a reason; a failure with an empty
    // message ends silently.
    if (!LoadSphereMappingIntoModel(m_view, dlg.GetPathName(), message) && !message.empty())
        GyErrorBox(message);
}

// Takes the depth range from the edits as they stand, without waiting for OK and without storing
// it in m_values. If either edit cannot be read, nothing is done.
void CMorphingOptionsDlg::OnSurfStat()
{
    float from = 0.0f, to = 0.0f;
    if (!gyui::ExchangeFloat(m_pDepthFrom, from) || !gyui::ExchangeFloat(m_pDepthTo, to))
        return;
    BuildCortexMaskFromSurface(m_view, from, to);
}

// The vectors in m_values are current because typing updates them, so only the "Show vectors" box
// is read here, into a copy. The hook receives nothing but the window, so the vectors have to be
// applied to it before the hook runs, and the repaint comes last.
void CMorphingOptionsDlg::OnUpdate()
{
    MorphingOptionsValues v = m_values;
    v.showUnfoldingVectors = m_pShowVectors->isChecked();
    v.ApplyVectorsTo(m_view);
    g_hookBuildUnfoldingVectors(m_view);
    m_view.Redraw();
}

void CMorphingOptionsDlg::OnAdjustArea()
{
    if (SurfaceMesh* mesh = m_view.CurrentMesh()) {
        g_hookAdjustSurfaceArea(m_view, *mesh);
        m_view.RefreshMesh();
    }
}

void CMorphingOptionsDlg::OnMapSphereToSphere()
{
    MapSphereToSphereInView(m_view);
}

void CMorphingOptionsDlg::OnSetSphereToHemisphere()
{
    SetSphereToHemisphereInView(m_view);
}

// Message and radius are handled separately: a message is shown whatever the radius, and a radius
// of 0 or less leaves the edit unchanged. A positive one goes into the edit only and reaches
// m_values with OK.
void CMorphingOptionsDlg::OnSetRadius()
{
    std::string message;
    const float radius = ComputeReferenceSphereRadius(m_view, message);
    if (!message.empty())
        GyErrorBox(message);
    if (radius > 0.0f)
        MorphSetEditFloat(m_pSphereRadius, radius);
}

// After a successful centring the window holds the radius in SphereMapRadius; showing it keeps OK
// from storing an older one.
void CMorphingOptionsDlg::OnCenterMesh()
{
    if (CenterMeshInView(m_view))
        MorphSetEditFloat(m_pSphereRadius, m_view.SphereMapRadius);
}

void CMorphingOptionsDlg::OnCreateCoordSys()
{
    CreateSphereCoordinateLinesInView(m_view);
}

// Sets both boxes because setChecked does not trigger the exclusion between them. The result
// reaches m_values with OK.
void CMorphingOptionsDlg::OnAutoDetect()
{
    const bool left = DetectLeftHemisphere(m_view);
    m_pLeft->setChecked(left);
    m_pRight->setChecked(!left);
}

// The detection runs first and replaces whatever the user had ticked under Left and Right.
void CMorphingOptionsDlg::OnAutoCut()
{
    OnAutoDetect();
    AutoCutInView(m_view);
}

void CMorphingOptionsDlg::OnAutoUnfold()
{
    OnAutoDetect();
    // The unfolding is given only the window, so the box is written there first. This setting
    // stays in the window even if the unfolding fails or the dialog is cancelled.
    m_view.ProjectOnPlane = m_pProjectOnPlane->isChecked() ? 1 : 0;
    if (!AutoUnfoldInView(m_view))
        return;
    // The unfolding may have changed these three settings in the window. They are copied to the
    // boxes, so that OK does not put the old state back, and to m_values, which other handlers
    // such as OnUpdate start from.
    m_pMorphTowardsSphere->setChecked(m_view.MorphTowardsSphere != 0);
    m_pVectorsEnabled->setChecked(m_view.ColorIndexVectorsEnabled != 0);
    m_pShowVectors->setChecked(m_view.ShowUnfoldingVectors != 0);
    m_values.morphTowardsSphere = m_view.MorphTowardsSphere != 0;
    m_values.colorIndexVectorsEnabled = m_view.ColorIndexVectorsEnabled != 0;
    m_values.showUnfoldingVectors = m_view.ShowUnfoldingVectors != 0;
    // The callback is optional, and calling an empty std::function would throw.
    if (m_afterAutoUnfold)
        m_afterAutoUnfold();
}

void CMorphingOptionsDlg::OnCalcarineCut()
{
    RunCalcarineCutDialog(m_view);
}

void StoreMorphingOptions(COpenGLView& view, const MorphingOptionsValues& values)
{
    // The record goes into the window before the hook, which is handed only the window to build
    // the vectors from.
    values.ApplyTo(view);
    g_hookBuildUnfoldingVectors(view);
    view.Redraw();
}

bool BuildCortexMaskFromSurface(COpenGLView& view, float depthFrom, float depthTo, const std::string& path)
{
    CGyroluxDoc* doc = view.GetDocument();
    if (!view.CurrentMesh() || !doc)
        return false;
    // The range is kept in the window before the mask is made, so it remains there even if
    // creating the mask fails. Without a current mesh or a document the function has already
    // returned and the old range stands.
    view.m_fFuncAccessDepthFrom = depthFrom;
    view.m_fFuncAccessDepthTo = depthTo;
    CortexMaskSurface surface;
    surface.meshes = CortexMaskMeshesOf(view);
    surface.depthStart = depthFrom;
    surface.depthEnd = depthTo;
    return CreateCortexMaskFromSurface(*doc, surface, path);
}
