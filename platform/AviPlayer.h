#pragma once
// The program's small player of its AVI movies: a top-level window with the
// file name as caption that shows the frames at the movie's rate, with a
// play/stop button and a frame slider. The window deletes itself when
// closed.

#include "platform/AviReader.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class CAviPlayerWindow : public QWidget {
    Q_OBJECT

public:
    CAviPlayerWindow(AviMovie movie, const QString& caption, QWidget* parent = nullptr);

    int CurrentFrame() const { return m_nFrame; }
    bool IsPlaying() const;
    void ShowFrame(int frame);
    void Play();
    void Stop();

private:
    AviMovie m_movie;
    int m_nFrame = 0;
    QLabel* m_pImage = nullptr;
    QPushButton* m_pPlay = nullptr;
    QSlider* m_pSlider = nullptr;
    QTimer* m_pTimer = nullptr;
};

// Reads the movie and opens a player on it; null after a message when the
// file is no movie the player shows.
CAviPlayerWindow* OpenAviPlayer(const std::string& path, QWidget* parent = nullptr);
