#pragma once
// CActivationMovieDlg: dialog 291 "Activation Movie", the settings of an
// activation movie that the 3D surface window plays on the brain surface or
// on the slices: the movie file ("Browse movie..." 2203, edit 2204), the kind
// of movie (2006 "Surface movie", 1059 "Slice movie", 2230 "Create vertex
// movie (SMV)", 2250 "Increase on/off saliency"), the timing (2231
// "Inter-frame delay:", 2249 "Inter-frame interpolation:") and the stimulus
// frames (2232 "Movie frame:" with up-down 2233, 2236 image with "Browse
// frame..." 2234, "Add" 2235, "Clear all" 2237, list 1164). "Create .AMV
// file" (2229) writes a new movie file from the clusters of the current 3D
// map with the current VTC (2248 "Use current VTC") or an event-related
// averaging file (2246 "Use .AVG file", edit 2247) and the frame list.
// "Run..." is OK, "Quit" cancels.
//
// The members are those of ActivationMovieValues; the creator presets the
// movie file, the inter-frame delay and the saliency and reads the values
// back after "Run...".

#include "view2d/timecourses/ActivationMovieValues.h"

#include <QDialog>
#include <QPointer>

class CGyroluxDoc;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

class CActivationMovieDlg : public QDialog, public ActivationMovieValues {
    Q_OBJECT

public:
    explicit CActivationMovieDlg(QWidget* pParent = nullptr);

    // The document of the surface window (the "Create .AMV file" and
    // "Browse frame..." buttons act only with one).
    QPointer<CGyroluxDoc> m_pDocument;

    // Modal run: IDOK (1) for "Run...", IDCANCEL (2) for "Quit".
    int DoModal();

    // Data exchange with the controls.
    // False after the refusal of a number field, every value kept.
    bool UpdateData(bool bSaveAndValidate);

    // The buttons' handlers (also called by tests and scripts).
    void OnBrowseMovie();
    void OnCreateAMVFile();
    void OnBrowseFrame();
    void OnAddFrame();
    void OnClearAllFrames();
    void OnUseAVGFile();
    void OnUseCurrentVTC();

    // Writes the .amv file for the values (what "Create .AMV file" does after
    // its prompt); false when nothing was written.
    bool CreateAMVFile(const std::string& path);

protected:
    bool OnInitDialog();

private:
    void ApplyControls(const ActivationMovieControls& c);

    QLineEdit* m_pMovieFile = nullptr;
    QCheckBox* m_pVertexMovie = nullptr;
    QCheckBox* m_pSliceMovie = nullptr;
    QCheckBox* m_pSurfaceMovie = nullptr;
    QCheckBox* m_pSaliency = nullptr;
    QLineEdit* m_pDelay = nullptr;
    QLineEdit* m_pInterpolation = nullptr;
    QSpinBox* m_pFrame = nullptr;
    QLineEdit* m_pFrameImage = nullptr;
    QCheckBox* m_pUseVTC = nullptr;
    QCheckBox* m_pUseAVG = nullptr;
    QLineEdit* m_pAVGFile = nullptr;
    QListWidget* m_pFrames = nullptr;
    ActivationMovieControls m_controls;
};
