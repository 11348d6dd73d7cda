#pragma once
// The surface window's pictures and movies: frame read-back, "File > Export
// As Bitmap...", recording every drawn frame into an AVI file ("Render AVI
// movie...", dialog 247), "AMR to AVI movie...", "Add frame" and the
// activation movie (command 32939 with dialog 291). The routines take their
// values so that tests and scripts run them without a window.

#include <QDialog>

#include <string>

class CGyroluxDoc;
class COpenGLView;
class QCheckBox;

// Dialog 247 "Record AVI movie": one check box "Record .avi movie" (1096).
class CRecordAVIMovieDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialog = 247;
    explicit CRecordAVIMovieDlg(QWidget* parent = nullptr);
    int DoModal();
    int m_bRecordMovie = 0;

private:
    QCheckBox* m_pRecord = nullptr;
};

// What the Render AVI movie dialog's OK does with its check box: checked and
// not recording, the movie begins in path (empty: the prompt was cancelled,
// recording stays off); checked while recording, recording goes on;
// unchecked while recording, the movie is finished. True when recording is on.
bool ApplyRecordAVIMovie(COpenGLView& view, bool record, const std::string& path);

// The script methods: Begin starts a movie only when none is being recorded;
// false after a message (also without a surface window). End finishes the
// movie being recorded (false after a message when it could not be written);
// without a surface window it does nothing.
bool BeginRecordingSurfaceWindowMovie(CGyroluxDoc& doc, const std::string& path);
bool EndRecordingSurfaceWindowMovie(CGyroluxDoc& doc);

// Saves the window's picture as a 24-bit .bmp; false after a message.
bool ExportSurfaceWindowBitmap(COpenGLView& view, const std::string& path);

// Writes the document's AMR slices as a movie (one frame per slice); false
// after a message. The written file is then shown in the movie player
// unless showPlayer is false.
bool WriteAMRMovie(CGyroluxDoc& doc, const std::string& path, bool showPlayer = true);

// "Add frame" for the document: the surface window's frame when it is the
// active window, else the 2D view's picture. False after a message.
bool AddFrameOf(CGyroluxDoc& doc, bool surfaceWindowActive);

// Whether the window is the active window of its frame area.
bool IsActiveSurfaceWindow(const COpenGLView& view);

// How an activation movie run goes.
struct ActivationMovieRun {
    std::string file;
    bool createVertexMovie = false;
    bool surfaceMovie = true;
    bool sliceMovie = true;
    int delayMs = 0;
    int interpolation = 0;
    bool saliency = false;
};

// Runs an .smv or .amv movie on the window's current mesh; false after a
// message. Escape ends the run early (true then too). stepsShown (optional)
// receives the number of movie steps drawn.
bool RunActivationMovie(COpenGLView& view, const ActivationMovieRun& run, int* stepsShown = nullptr);

// Registers the commands, menu entries and hooks of the pictures and movies.
void RegisterSurfaceMovies();
