#include "view2d/display/ColorEdits.h"

#include "platform/DrawnPicture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "platform/MessageBox.h"

void CColorEdits::Add(QWidget* parent, int redId, int greenId, int blueId)
{
    Row row{};
    const int ids[3] = {redId, greenId, blueId};
    for (int c = 0; c < 3; ++c) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::number(ids[c]));
        e->setMaxLength(8);
        e->setFixedWidth(44);
        row.e[c] = e;
    }
    m_edits.push_back(row);
}

void CColorEdits::Write(int colour, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::uint8_t v[3] = {r, g, b};
    for (int c = 0; c < 3; ++c)
        Edit(colour, c)->setText(QString::number(v[c]));
}

bool CColorEdits::ReadAll(std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) const
{
    std::vector<std::uint8_t> values(m_edits.size() * 3);
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            QLineEdit* e = m_edits[i].e[c];
            int v = 0;
            if (!gyui::ExchangeInt(e, v))
                return false;
            if (v < 0 || v > 255) {
                GyMessageBox("Please enter an integer between 0 and 255.", MB_OK | MB_ICONEXCLAMATION);
                e->setFocus();
                e->selectAll();
                return false;
            }
            values[i * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(v);
        }
    for (std::size_t i = 0; i < m_edits.size(); ++i) {
        r[i] = values[i * 3];
        g[i] = values[i * 3 + 1];
        b[i] = values[i * 3 + 2];
    }
    return true;
}

void PaintColorButton(QWidget* button, const QColor& color)
{
    auto* b = qobject_cast<QAbstractButton*>(button);
    if (!b)
        return;
    const QSize size(24, 16);
    b->setIcon(DrawnIcon(size, [size, color](QPainter& p) { p.fillRect(QRect(QPoint(2, 2), size - QSize(4, 4)), color); }));
    b->setIconSize(size);
    b->setProperty("faceColor", color);
}
