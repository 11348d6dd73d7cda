/*
 * Shows a parsed movie in a Qt window. OpenAviPlayer reads the file, hands the movie over to a new
 * window and starts it. Timer ticks and slider moves both end in ShowFrame, which sets the current
 * frame, the picture and the slider together. Whether the movie plays is kept nowhere but in the
 * timer.
 */
#include "platform/AviPlayer.h"

#include "platform/MessageBox.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

CAviPlayerWindow::CAviPlayerWindow(AviMovie movie, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), m_movie(std::move(movie))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    auto* top = new QVBoxLayout(this);
    m_pImage = new QLabel(this);
    m_pImage->setObjectName(QStringLiteral("AviFrame"));
    m_pImage->setAlignment(Qt::AlignCenter);
    top->addWidget(m_pImage, 1);
    auto* row = new QHBoxLayout;
    m_pPlay = new QPushButton(QStringLiteral("Play"), this);
    m_pPlay->setObjectName(QStringLiteral("AviPlay"));
    m_pSlider = new QSlider(Qt::Horizontal, this);
    m_pSlider->setObjectName(QStringLiteral("AviPosition"));
    m_pSlider->setRange(0, std::max(0, static_cast<int>(m_movie.frames.size()) - 1));
    row->addWidget(m_pPlay);
    row->addWidget(m_pSlider, 1);
    top->addLayout(row);
    m_pTimer = new QTimer(this);
    // Whole milliseconds: 40000 microseconds give 40, 33333 give 33. The lower bound keeps the
    // timer from getting 0, which fires on every pass of the event loop.
    m_pTimer->setInterval(std::max(1, m_movie.microsecondsPerFrame / 1000));
    connect(m_pTimer, &QTimer::timeout, this, [this] {
        const int count = static_cast<int>(m_movie.frames.size());
        // After the last frame comes the first: with 3 frames, 2 is followed by 0.
        ShowFrame(count > 0 ? (m_nFrame + 1) % count : 0);
    });
    connect(m_pPlay, &QPushButton::clicked, this, [this] { IsPlaying() ? Stop() : Play(); });
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) {
        if (v != m_nFrame)
            ShowFrame(v);
    });
    ShowFrame(0);
}

bool CAviPlayerWindow::IsPlaying() const
{
    return m_pTimer->isActive();
}

void CAviPlayerWindow::ShowFrame(int frame)
{
    const int count = static_cast<int>(m_movie.frames.size());
    if (count == 0)
        return;
    m_nFrame = std::clamp(frame, 0, count - 1);
    const std::vector<std::uint8_t>& pixels = m_movie.frames[static_cast<std::size_t>(m_nFrame)];
    // The rows are packed without padding, so the stride is given as the width; QImage would
    // otherwise expect rows aligned to 4 bytes.
    QImage image(pixels.data(), m_movie.width, m_movie.height, m_movie.width, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (const RGBQuad& c : m_movie.colors)
        table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    // A pixel can be any byte value, so the table is filled up with black to 256.
    while (table.size() < 256)
        table.push_back(qRgb(0, 0, 0));
    image.setColorTable(table);
    m_pImage->setPixmap(QPixmap::fromImage(image.copy()));
    m_pSlider->blockSignals(true);
    m_pSlider->setValue(m_nFrame);
    m_pSlider->blockSignals(false);
}

void CAviPlayerWindow::Play()
{
    m_pTimer->start();
    m_pPlay->setText(QStringLiteral("Stop"));
}

void CAviPlayerWindow::Stop()
{
    m_pTimer->stop();
    m_pPlay->setText(QStringLiteral("Play"));
}

CAviPlayerWindow* OpenAviPlayer(const std::string& path, QWidget* parent)
{
    AviMovie movie;
    std::string message;
    if (!ReadAviMovie(path, movie, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return nullptr;
    }
    // Closing the window deletes it (WA_DeleteOnClose), so the returned pointer is good only until
    // then.
    auto* window = new CAviPlayerWindow(std::move(movie), QString::fromStdString(path), parent);
    window->show();
    window->Play();
    return window;
}
