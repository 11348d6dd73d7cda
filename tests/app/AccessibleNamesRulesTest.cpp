// The names a screen reader speaks for controls that show no text of their
// own: a picture button by its tip, not by its group's title and a number;
// the arrows beside a field by their group, arrow and the field's row label,
// also where that label's letter occurs in the group's title.

#include "app/AccessibleNames.h"

#include <QAccessible>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string AnrSpoken(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed().toStdString() : std::string();
}

// A group of rows "<axis>:" field, up and down arrows in a widget of their own.
std::vector<QToolButton*> AnrAxisRows(QWidget* parent, QVBoxLayout* top, const QString& title,
                                      const std::vector<const char*>& axes)
{
    auto* group = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(group);
    std::vector<QToolButton*> ups;
    for (int a = 0; a < int(axes.size()); ++a) {
        grid->addWidget(new QLabel(QString::fromLatin1(axes[std::size_t(a)]), group), a, 0);
        grid->addWidget(new QLineEdit(group), a, 1);
        auto* arrows = new QWidget(group);
        auto* column = new QVBoxLayout(arrows);
        auto* up = new QToolButton(arrows);
        up->setArrowType(Qt::UpArrow);
        auto* down = new QToolButton(arrows);
        down->setArrowType(Qt::DownArrow);
        column->addWidget(up);
        column->addWidget(down);
        grid->addWidget(arrows, a, 2);
        ups.push_back(up);
    }
    top->addWidget(group);
    return ups;
}

}  // namespace

TEST(AccessibleNamesRules, PictureButtonsAndArrowsSayWhatTheyAre)
{
    QDialog window;
    auto* top = new QVBoxLayout(&window);
    auto* views = new QGroupBox(QStringLiteral("Views"), &window);
    auto* grid = new QGridLayout(views);
    const char* captions[] = {"Left", "Right", "Top", "Bottom", "Front", "Back"};
    std::vector<QPushButton*> presets;
    for (int p = 0; p < 6; ++p) {
        auto* button = new QPushButton(views);
        button->setToolTip(QString::fromLatin1(captions[p]));
        grid->addWidget(button, 0, p);
        grid->addWidget(new QLabel(QString::fromLatin1(captions[p]), views), 1, p);
        presets.push_back(button);
    }
    top->addWidget(views);
    const std::vector<QToolButton*> system = AnrAxisRows(&window, top, QStringLiteral("System coords"), {"y:", "z:", "x:"});
    const std::vector<QToolButton*> cluster = AnrAxisRows(&window, top, QStringLiteral("Max cluster range"), {"x:", "y:", "z:"});

    gyui::NameControlsByTheirLabels(&window);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(AnrSpoken(presets[std::size_t(p)]), captions[p]);
    EXPECT_EQ(AnrSpoken(system[0]), "System coords: Increase (y)");
    EXPECT_EQ(AnrSpoken(system[1]), "System coords: Increase (z)");
    EXPECT_EQ(AnrSpoken(system[2]), "System coords: Increase (x)");
    EXPECT_EQ(AnrSpoken(cluster[0]), "Max cluster range: Increase (x)");
    EXPECT_EQ(AnrSpoken(cluster[1]), "Max cluster range: Increase (y)");
}
