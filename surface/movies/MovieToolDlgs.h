#pragma once
// The dialogs of the replay tools: the viewpoint movie of the surface window
// (224 "Viewpoint Movie"), the document's 2D movie tool (157 "Movie Tool")
// and its 3D path movie (185 "3d Path Movie"). Controls are named by their
// resource ids; the buttons whose ids the tools do not fix are named by their
// function. Each handler is public so that tests and scripts drive it
// without clicking.

#include <QDialog>
#include <QPointer>
#include <QRgb>

#include <memory>
#include <string>

#include "surface/movies/MovieTools.h"

class CAviWriter;
class CGyroluxDoc;
class COpenGLView;
class QCheckBox;
class QLineEdit;
class QSlider;
class QTimer;
struct PathMovieDialogValues;

class CViewpointMovieDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialog = 224;
    CViewpointMovieDlg(COpenGLView& view, QWidget* parent = nullptr);
    ~CViewpointMovieDlg() override;

    // The window's animation goes off; the frame count and frame 0 shown.
    int DoModal();
    // OK: "Record Movie" into the window's recording, and a repaint.
    void OnOK();
    // "Play": aviPath is the movie's file when "AVI movie" is ticked (""
    // switches it off). False when nothing plays.
    bool Play(const std::string& aviPath);
    void OnTimer();
    void OnStop();
    void OnStep(int delta);
    void OnSliderMoved(int position);
    void OnClearMovie();

    bool IsPlaying() const;
    int FramesWritten() const;

    QCheckBox* m_pRecord = nullptr;   // 1724
    QLineEdit* m_pFrames = nullptr;   // 1725
    QLineEdit* m_pFrame = nullptr;    // 1726
    QCheckBox* m_pLoop = nullptr;     // 1078
    QLineEdit* m_pDelay = nullptr;    // 1733
    QCheckBox* m_pAvi = nullptr;      // 1734
    QSlider* m_pSlider = nullptr;     // 1732

private:
    void ShowFrameNumbers();
    void DrawCurrent();
    void CloseAvi();

    COpenGLView& m_view;
    QTimer* m_pTimer = nullptr;
    std::unique_ptr<CAviWriter> m_pAviMovie;
    int m_nWritten = 0;
};

class CMovieToolDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialog = 157;
    CMovieToolDlg(CGyroluxDoc& doc, QWidget* parent = nullptr);
    ~CMovieToolDlg() override;

    int DoModal();
    void OnPlay();
    void OnTimer();
    void OnStop();
    void OnStep(int delta);
    void OnSliderMoved(int position);
    void OnEnable();
    // "&Quit": the document's display state back.
    void OnQuit();

    const MovieToolSteps& Steps() const { return m_steps; }
    bool IsPlaying() const;

    QLineEdit* m_pDelay = nullptr;     // 1337
    QCheckBox* m_pLoop = nullptr;      // 1336
    QCheckBox* m_pEnable = nullptr;    // 1345
    QLineEdit* m_pStartLag = nullptr;  // 1346
    QLineEdit* m_pEndLag = nullptr;    // 1347
    QLineEdit* m_pInterval = nullptr;  // 1348
    QSlider* m_pSlider = nullptr;      // 1335

private:
    void ShowPosition(int position);
    // "End lag:" and "Interval:"; a field that is no number stops the movie
    // and is refused (false).
    bool ReadLagRange(int& endLag, int& interval);
    void Redisplay();

    QPointer<CGyroluxDoc> m_pDoc;
    MovieToolSteps m_steps;
    int m_bSavedShowAMRFile = 0;
    bool m_bRestored = false;
    QTimer* m_pTimer = nullptr;
};

class C3dPathMovieDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialog = 185;
    // The colour of the crosses that mark a shown position in the view's planes.
    static constexpr QRgb kPathMarkColor = 0xFFC80032;  // red 200, green 0, blue 50
    C3dPathMovieDlg(CGyroluxDoc& doc, QWidget* parent = nullptr);

    // Runs with the document's values; OK gives "Record path" back in them.
    int DoModal(PathMovieDialogValues& values);
    // Shows position i (0-based) in the 2D view: the cursor moves there and a
    // cross marks it in each plane until the view renders again.
    void ShowPosition(int i);
    void OnPlay();
    void OnStep(int delta);
    void OnClearPath();
    // "Save path..." and "Load path..." after their prompts; false after a message.
    bool SavePath(const std::string& path);
    bool LoadPath(const std::string& path);

    QCheckBox* m_pRecord = nullptr;  // 1491
    QLineEdit* m_pFrames = nullptr;  // 1492
    QLineEdit* m_pFrame = nullptr;   // 1496

private:
    void RecordingOff();
    int Frames() const;
    int CurrentFrame() const;

    QPointer<CGyroluxDoc> m_pDoc;
};

// The dialogs' commands: "Meshes > Viewpoint movie..." and the document hooks
// of "Options > 2D Movie..." and "Options > 3D Movie...".
void RegisterMovieTools();
