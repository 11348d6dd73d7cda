/*
 * Runs the modal dialog in which a multi-study GLM is put together, and starts the fit when it is
 * accepted. The state lives in m_values and the widgets show a copy of it: ReadControls carries
 * the check boxes and the GLM file name into m_values, FillList writes m_values back over the
 * widgets. A handler that changes m_values and then calls FillList must therefore call
 * ReadControls first, or what the user has just typed or checked is lost. OnGo accepts only values
 * that pass Validate; the function at the end then turns them into a request and hands it to the
 * fit.
 */
#include "statistics/glm/MultiStudyGLMDlg.h"

#include "app/BrowseForFolder.h"
#include "app/DialogControls.h"
#include "app/FileDialogEx.h"
#include "app/core/ReferencedFile.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "statistics/glm/GLMDesignMatrixDlg.h"
#include "statistics/glm/MultiStudyGlm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace {

// Where the dialog proposes its files when the document has no folder.
std::string MsgDlgCurrentFolder()
{
    // The error_code overload does not throw when the working directory cannot be read; the result
    // is then an empty string, which callers get as their folder.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

}  // namespace

// Returns the first reason that stands against a run, or an empty string when there is none. It
// looks at m_values alone, so the controls must have been read before it is called.
std::string MultiStudyGLMValues::Validate() const
{
    if (def.Studies() == 0)
        return "No design matrix defined!\n\nAdd functional files (FMR or VTC) and single-run design matrix files "
               "(RTC).";
    if (glmFile.empty())
        return "ERROR: Please specify the name of the resulting GLM file.";
    return {};
}

// Keeps three lists in step: the study file, its design file and its predictor names are all added
// at the same index. The names are read from the design file right here, and since both paths are
// stored first, a file that yields no names still leaves its study in the definition. The call
// also switches the baseline-only option off, so a caller that wants it on has to set it after the
// last study is added.
void MultiStudyGLMValues::AddStudy(const std::string& study, const std::string& design)
{
    std::string message;
    def.studyFiles.push_back(study);
    def.designFiles.push_back(design);
    predictorNames.push_back(gy::ReadRTCPredictorNames(design, message));
    options.baselineOnly = false;
}

gy::MultiStudyGlmRequest MultiStudyGLMValues::Request(const CGyroluxDoc& doc) const
{
    gy::MultiStudyGlmRequest r;
    r.def = def;
    // def may still hold the separation and z-transformation it was loaded with, while the check
    // boxes have moved on since; the copy in the request takes the current ones and def itself
    // stays as it is.
    r.def.separation = Separation();
    r.def.zTransformation = ZTransformation();
    r.glmFile = glmFile;
    (void)doc;
    r.serialCorrection = options.serialCorrection;
    r.createAR1Map = options.createAR1Map;
    // A map of the AR(1) values after correction exists only if the correction runs, so the option
    // counts only together with serialCorrection and may stay set without effect.
    r.createAR1MapAfterCorrection = options.serialCorrection && options.createAR1MapAfterCorrection;
    r.intensityThreshold = options.intensityThreshold;
    r.maxBaselinePredictorValue = options.maxBaselinePredictorValue;
    // The mask is used only when a file is named: with the option on and an empty path the request
    // says false.
    r.useCortexMask = options.useCortexMask && !options.maskFile.empty();
    r.cortexMaskFile = options.maskFile;
    return r;
}

// Builds the widgets first, then fills m_values from the document, and shows them with FillList
// last, because FillList writes into widgets that must exist by then.
CMultiStudyGLMDlg::CMultiStudyGLMDlg(CGyroluxDoc& doc, QWidget* pParent) : QDialog(pParent), m_doc(doc)
{
    setObjectName(gyui::IdName(IDD));
    setWindowTitle(QStringLiteral("General Linear Model: Multi Study, Multi Subject"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QString::number(IDR_MENU));
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load multi study definition file..."));
    load->setObjectName(QString::number(ID_FILE_LOAD_MULTI_STUDY_DEFINITION));
    QAction* save = file->addAction(QStringLiteral("Save multi study definition file..."));
    save->setObjectName(QString::number(ID_FILE_SAVE_MULTI_STUDY_DEFINITION));
    connect(load, &QAction::triggered, this, [this] { OnLoadDefinition(); });
    connect(save, &QAction::triggered, this, [this] { OnSaveDefinition(); });
    layout->setMenuBar(menuBar);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(gyui::IdName(IDC_MSG_LIST));
    m_list->setRootIsDecorated(false);
    // Long paths keep their file names in view.
    m_list->setTextElideMode(Qt::ElideLeft);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({doc.IsVMR() ? QStringLiteral("VTC files      ") : QStringLiteral("FMR projects   "),
                             QStringLiteral("RTC design matrix files  "),
                             QStringLiteral("Names of predictors in design matrix files")});
    m_list->header()->resizeSection(0, 150);
    m_list->header()->resizeSection(1, 240);
    m_list->header()->resizeSection(2, 240);
    m_list->setMinimumSize(640, 220);
    layout->addWidget(m_list);

    auto* row = new QHBoxLayout;
    QPushButton* add = gyui::MakeButton(this, IDC_MSG_ADD, QStringLiteral("&Add..."));
    QPushButton* clear = gyui::MakeButton(this, IDC_MSG_CLEAR, QStringLiteral("C&lear"));
    m_zTransform = gyui::MakeCheck(this, IDC_MSG_ZTRANSFORM, QStringLiteral("z-transform"));
    m_separateSubjects = gyui::MakeCheck(this, IDC_MSG_SEPARATE_SUBJECTS, QStringLiteral("Separate subject predictors"));
    m_separateStudies = gyui::MakeCheck(this, IDC_MSG_SEPARATE_STUDIES, QStringLiteral("&Separate study predictors"));
    for (QWidget* w : {static_cast<QWidget*>(add), static_cast<QWidget*>(clear), static_cast<QWidget*>(m_zTransform),
                       static_cast<QWidget*>(m_separateStudies), static_cast<QWidget*>(m_separateSubjects)})
        row->addWidget(w);
    row->addStretch(1);
    layout->addLayout(row);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(gyui::MakeLabel(this, QStringLiteral("GLM file name:")));
    m_glmFile = gyui::MakeEdit(this, IDC_MSG_GLM_FILE, 360);
    fileRow->addWidget(m_glmFile, 1);
    QPushButton* browse = gyui::MakeButton(this, IDC_MSG_BROWSE, QStringLiteral("Browse..."));
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    auto* moreRow = new QHBoxLayout;
    QPushButton* designMatrix = gyui::MakeButton(this, IDC_MSG_DESIGN_MATRIX, QStringLiteral("Design matrix"));
    QPushButton* options = gyui::MakeButton(this, IDC_MSG_OPTIONS, QStringLiteral("Options..."));
    moreRow->addWidget(designMatrix);
    moreRow->addWidget(options);
    moreRow->addStretch(1);
    layout->addLayout(moreRow);
    connect(designMatrix, &QPushButton::clicked, this, [this] { OnDesignMatrix(); });
    connect(options, &QPushButton::clicked, this, [this] { OnOptions(); });

    auto* buttons = new QHBoxLayout;
    QPushButton* go = gyui::MakeButton(this, IDOK, QStringLiteral("&GO"));
    QPushButton* cancel = gyui::MakeButton(this, IDCANCEL, QStringLiteral("&Cancel"));
    go->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(go);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
    // The two separation boxes are tied to clicked, which setChecked does not emit. FillList and
    // the handlers can thus set the boxes without starting each other's handlers.
    connect(m_separateStudies, &QCheckBox::clicked, this, [this] { OnSeparateStudies(); });
    connect(m_separateSubjects, &QCheckBox::clicked, this, [this] { OnSeparateSubjects(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(go, &QPushButton::clicked, this, [this] { OnGo(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The GLM file defaults to model.glm in the folder of the document's data.
    std::string folder = std::filesystem::path(doc.IsVMR() ? doc.GetPathName() : doc.m_strFMRPath).parent_path().string();
    if (folder.empty())
        folder = MsgDlgCurrentFolder();
    m_values.glmFile = gy::JoinFolderAndName(folder, "model.glm");
    // The cortex mask starts switched off.
    doc.m_bUseCortexMask = false;
    // These are fields of the document itself, not of the dialog's values, so the reset remains
    // even when the user cancels.
    doc.m_strCortexMaskFile.clear();
    doc.m_nMaskVoxels = 0;
    m_values.options.intensityThreshold = doc.m_nIntensityThreshold;
    // A definition the document already holds (added by a script, or read
    // from a file) is shown, with its separation and z-transformation.
    const gy::MultiStudyDefinition& held = doc.m_MultiStudyDef;
    if (held.Studies() > 0) {
        // separation 1 checks the study box and 2 the subject box; with 0 neither is checked. The
        // two flags can therefore not both be true here.
        m_values.separateStudies = held.separation == 1;
        m_values.separateSubjects = held.separation == 2;
        m_values.zTransform = held.zTransformation != 0;
        m_values.options.baselineOnly = held.zTransformation == 2;
        m_values.def.separation = held.separation;
        m_values.def.zTransformation = held.zTransformation;
        m_values.def.definitionFile = held.definitionFile;
        // The held definition may have fewer design files than studies. A missing one is added as
        // an empty path, so that designFiles ends up as long as studyFiles: with 3 studies and 2
        // design files, study 2 gets an empty string. FillList relies on this, as it indexes
        // designFiles by study without a check.
        for (int s = 0; s < held.Studies(); ++s)
            m_values.AddStudy(held.studyFiles[static_cast<std::size_t>(s)],
                              s < static_cast<int>(held.designFiles.size())
                                  ? held.designFiles[static_cast<std::size_t>(s)]
                                  : std::string());
    }
    FillList();
}

int CMultiStudyGLMDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Rebuilds the list from nothing and overwrites the check boxes and the file name with m_values,
// including edits that ReadControls has not yet taken over.
void CMultiStudyGLMDlg::FillList()
{
    m_list->clear();
    for (int s = 0; s < m_values.def.Studies(); ++s) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(m_values.def.studyFiles[static_cast<std::size_t>(s)]));
        item->setText(1, QString::fromStdString(m_values.def.designFiles[static_cast<std::size_t>(s)]));
        // predictorNames is kept beside the definition, not in it, so its length is checked; a
        // study without an entry shows an empty third column.
        if (static_cast<std::size_t>(s) < m_values.predictorNames.size())
            item->setText(2, QString::fromStdString(m_values.predictorNames[static_cast<std::size_t>(s)]));
    }
    m_zTransform->setChecked(m_values.zTransform);
    m_separateSubjects->setChecked(m_values.separateSubjects);
    m_separateStudies->setChecked(m_values.separateStudies);
    m_glmFile->setText(QString::fromStdString(m_values.glmFile));
}

// The reverse of FillList for what the user can edit directly. The list is not read back: studies
// enter and leave through m_values only.
void CMultiStudyGLMDlg::ReadControls()
{
    m_values.zTransform = m_zTransform->isChecked();
    m_values.separateSubjects = m_separateSubjects->isChecked();
    m_values.separateStudies = m_separateStudies->isChecked();
    m_values.glmFile = gyui::EditText(m_glmFile);
}

// Asks for the functional file and then for its design file. Cancelling either prompt adds
// nothing, so no study is left without its partner. The document type decides whether VTC or FMR
// files are offered.
void CMultiStudyGLMDlg::OnAdd()
{
    const bool vmr = m_doc.IsVMR();
    CFileDialogEx study(true, vmr ? "vtc" : "fmr", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                        vmr ? "3D Talairach volume time course files (*.vtc)|*.vtc||"
                            : "2D functional project (*.fmr)|*.fmr||",
                        this);
    if (study.DoModal() != IDOK)
        return;
    CFileDialogEx design(true, "rtc", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         "Reference functions (design matrix) (*.rtc)|*.rtc||", this);
    if (design.DoModal() != IDOK)
        return;
    AddStudy(study.GetPathName(), design.GetPathName());
}

void CMultiStudyGLMDlg::AddStudy(const std::string& study, const std::string& design)
{
    ReadControls();
    m_values.AddStudy(study, design);
    FillList();
}

// Removes the studies but keeps the check boxes and the GLM file name, which ReadControls saves
// before FillList writes them back. The predictor names have to be cleared separately, or a study
// added later would be shown with the names of a removed one.
void CMultiStudyGLMDlg::OnClear()
{
    ReadControls();
    gy::ClearMultiStudyDefinition(m_values.def);
    m_values.predictorNames.clear();
    FillList();
}

// Checking one separation box clears the other, as a definition has a single separation value.
// Unchecking leaves the other alone, so both may be off.
void CMultiStudyGLMDlg::OnSeparateStudies()
{
    if (m_separateStudies->isChecked())
        m_separateSubjects->setChecked(false);
}

void CMultiStudyGLMDlg::OnSeparateSubjects()
{
    if (m_separateSubjects->isChecked())
        m_separateStudies->setChecked(false);
}

void CMultiStudyGLMDlg::OnBrowse()
{
    // The folder goes in as the starting proposal and comes back as the user's choice. The file
    // name is then set to model.glm again, whatever name was in the field before.
    std::string folder = MsgDlgCurrentFolder();
    if (!BrowseForFolder(folder, this, 0, "Specify directory for resulting GLM file:"))
        return;
    ReadControls();
    m_values.glmFile = gy::JoinFolderAndName(folder, "model.glm");
    FillList();
}

// Replaces the studies, separation and z-transformation by those of the file, while the GLM file
// name stays. Returns true only when the file was read and its referenced files were resolved.
bool CMultiStudyGLMDlg::LoadDefinition(const std::string& path)
{
    ReadControls();
    gy::MultiStudyDefinition def;
    std::string message;
    // Reading goes into a local definition, so a file that cannot be read leaves the studies and
    // settings of the dialog as they were.
    if (!gy::ReadMdmFile(path, def, message)) {
        GyErrorBox(message);
        return false;
    }
    m_values.separateStudies = def.separation == 1;
    m_values.separateSubjects = def.separation == 2;
    m_values.zTransform = def.zTransformation != 0;
    m_values.options.baselineOnly = false;
    // From here on the old studies are given up: if the references cannot be resolved, the loop
    // below adds nothing and the dialog is left with an empty list, though with the file's
    // separation and z-transformation.
    const bool resolved = gy::ResolveMDMReferencedFiles(def, gy::AbsolutePath(path), message);
    if (!resolved)
        GyErrorBox(message);
    m_values.def = gy::MultiStudyDefinition();
    m_values.def.separation = def.separation;
    m_values.def.zTransformation = def.zTransformation;
    m_values.predictorNames.clear();
    for (int s = 0; resolved && s < def.Studies(); ++s)
        m_values.AddStudy(def.studyFiles[static_cast<std::size_t>(s)], def.designFiles[static_cast<std::size_t>(s)]);
    if (resolved)
        m_values.def.definitionFile = HeldFilePath(path);
    m_values.options.baselineOnly = false;
    FillList();
    return resolved;
}

// Writes a copy of the definition that takes its separation and z-transformation from the check
// boxes. The held definition changes only in its file path, and only once the write has succeeded.
bool CMultiStudyGLMDlg::SaveDefinition(const std::string& path)
{
    ReadControls();
    gy::MultiStudyDefinition def = m_values.def;
    def.separation = m_values.Separation();
    def.zTransformation = m_values.zTransform ? 1 : 0;
    // Has to come before the write: a non-empty message means that the output would fall on an
    // input, and nothing is written then.
    std::string message = gy::MultiStudyOutputOverInput(m_doc, def, path, "the save of the multi-study definition");
    if (!message.empty()) {
        GyErrorBox(message);
        return false;
    }
    if (!gy::WriteMdmFile(path, def, message)) {
        GyErrorBox(message);
        return false;
    }
    m_values.def.definitionFile = HeldFilePath(path);
    return true;
}

void CMultiStudyGLMDlg::OnLoadDefinition()
{
    CFileDialogEx prompt(true, "mdm", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         "Multi-study GLM definition files (*.mdm)|*.mdm||", this);
    if (prompt.DoModal() == IDOK)
        LoadDefinition(prompt.GetPathName());
}

void CMultiStudyGLMDlg::OnSaveDefinition()
{
    // Without studies there is nothing to save, and the prompt does not appear.
    if (m_values.def.Studies() == 0)
        return;
    CFileDialogEx prompt(false, "mdm", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         "Multi-study GLM design matrix files (*.mdm)|*.mdm||", this);
    if (prompt.DoModal() == IDOK)
        SaveDefinition(prompt.GetPathName());
}

// ReadControls must precede Validate, which would otherwise judge the file name as it was before
// the last edit. On a refusal the dialog stays open with its entries.
void CMultiStudyGLMDlg::OnGo()
{
    ReadControls();
    const std::string reason = m_values.Validate();
    if (!reason.empty()) {
        GyErrorBox(reason);
        return;
    }
    accept();
}

// Reads the controls first, since the design depends on the separation that is checked at this
// moment. On false the callers give up and do not use design.
bool CMultiStudyGLMDlg::BuildDesign(gy::MultiStudyDesign& design)
{
    ReadControls();
    if (!gy::BuildDocumentMultiStudyDesign(m_doc, m_values.def, m_values.Separation(), design)) {
        m_list->clear();
        return false;
    }
    return true;
}

// Returns the viewer only when it was opened without blocking; a modal call returns null even
// after success, as does each refusal.
QDialog* CMultiStudyGLMDlg::OnDesignMatrix(bool modal)
{
    if (m_values.def.Studies() == 0) {
        GyMessageBox("No design matrix defined!\n\nAdd functional files (FMR or VTC) and single-run design matrix "
                     "files (RTC).",
                     MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    gy::MultiStudyDesign design;
    if (!BuildDesign(design))
        return nullptr;
    // The window shows every value of the design.
    const std::string whole = gy::MultiStudyWholeDesignRefusal(design.x);
    if (!whole.empty()) {
        GyErrorBox(whole);
        return nullptr;
    }
    auto* viewer = new CGLMDesignMatrixDlg(this);
    // The viewer is deleted when it is closed, which is why it is made with new and why a caller
    // must not use the returned pointer after that.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->m_View.x = design.x;
    // Taken from design.x and not from the viewer's copy, which DropZeroPredictors works on: the
    // names are made for the columns as they were before any was dropped.
    const int columns = design.x.cols;
    gy::GlmDesignState dropped;
    gy::DropZeroPredictors(viewer->m_View.x, dropped);
    viewer->m_View.names = gy::MultiStudyPredictorNames(design, m_values.Separation(), columns, m_values.def.Studies());
    for (int column : dropped.droppedColumns)
        viewer->m_View.names.erase(viewer->m_View.names.begin() + column);
    // One confound per study, its constant.
    viewer->m_View.confounds = m_values.def.Studies();
    if (modal) {
        viewer->DoModal();
        return nullptr;
    }
    viewer->FillGrid();
    viewer->show();
    return viewer;
}

void CMultiStudyGLMDlg::OnOptions()
{
    // Declared before the options dialog, which gets its address, so the design outlives the
    // dialog. Without studies no design is built and the dialog receives null.
    gy::MultiStudyDesign design;
    const bool defined = m_values.def.Studies() > 0;
    if (defined) {
        if (!BuildDesign(design))
            return;
        gy::GlmDesignState dropped;
        gy::DropZeroPredictors(design.x, dropped);
    }
    CMultiStudyGLMOptionsDlg options(m_doc, m_values.options, defined ? &design : nullptr, m_values.def.Studies(),
                                     this);
    if (options.DoModal() != IDOK)
        return;
    m_values.options = options.m_values;
    // Baseline-only is a form of the z-transformation, so it switches that on. Both the value and
    // the check box have to be set: with the box left unchecked, the next ReadControls would turn
    // the value off again.
    if (m_values.options.baselineOnly) {
        m_values.zTransform = true;
        m_zTransform->setChecked(true);
    }
}

// The request is taken from the dialog's values after it has closed but while the object still
// exists. OnGo has already read and validated them, so nothing is checked again here.
void OnAnalysisGeneralLinearModelMultiStudy(CGyroluxDoc& doc)
{
    CMultiStudyGLMDlg dlg(doc, doc.GetViewWidget());
    if (dlg.DoModal() != IDOK)
        return;
    gy::RunMultiStudyGLM(doc, dlg.m_values.Request(doc));
}
