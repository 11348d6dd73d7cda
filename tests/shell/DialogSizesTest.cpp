// Every dialog and tool window of the program fits a laptop screen: 1366 x 768
// less a task bar leaves about 1366 x 700 logical pixels (2560 x 1440 at 200 %
// about 1280 x 700), and a window whose smallest size is larger than that
// keeps its buttons below the screen.
//
// The table (DialogTable.h) makes each dialog class with what its constructor
// needs; a second test reads the sources for every class derived from
// QDialog, so that a new dialog cannot escape the table.

#include "DialogTable.h"
#include "common/TestFonts.h"

#include <QApplication>
#include <QLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using dialogtable::DialogRow;
using dialogtable::DialogTable;
using dialogtable::Owners;
using dialogtable::WindowsOf;

// The logical pixels a 1366 x 768 laptop screen leaves a window beside its
// task bar, and the width of a 2560 x 1440 screen at 200 % (1280 x 720).
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 700;

}  // namespace

namespace {

// The smallest size the window can be given: its layout's minimum, or the
// fixed minimum it sets, whichever is larger.
QSize SmallestSize(QWidget& w)
{
    w.ensurePolished();
    if (QLayout* layout = w.layout())
        layout->activate();
    return w.minimumSizeHint().expandedTo(w.minimumSize());
}

class DialogSizes : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_font = QApplication::font();
        QFont font(gytest::TestSansFamily());
        font.setPointSize(10);
        QApplication::setFont(font);
    }
    void TearDown() override { QApplication::setFont(m_font); }

    QFont m_font;
};

TEST_F(DialogSizes, EveryDialogFitsALaptopScreen)
{
    ASSERT_FALSE(gytest::TestSansFamily().isEmpty());
    Owners owners;
    for (const DialogRow& row : DialogTable()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> dialog = row.make(owners);
        ASSERT_NE(dialog, nullptr);
        for (QWidget* w : WindowsOf(*dialog)) {
            const QSize smallest = SmallestSize(*w);
            EXPECT_LE(smallest.width(), kScreenWidth) << w->metaObject()->className();
            EXPECT_LE(smallest.height(), kScreenHeight) << w->metaObject()->className();
        }
    }
}

// The classes derived from QDialog (directly or through another dialog class)
// in the program's sources.
std::set<std::string> DialogClassesInSources()
{
    const std::regex declaration(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+([\w:]+))");
    std::map<std::string, std::string> bases;
    const char* folders[] = {"app", "platform", "document", "view2d", "volume", "preprocessing",
                             "statistics", "surface", "scripting", "shell"};
    for (const char* folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(GY_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (std::sregex_iterator it(s.begin(), s.end(), declaration), end; it != end; ++it)
                bases[(*it)[1]] = (*it)[2];
        }
    }
    std::set<std::string> dialogs;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, base] : bases)
            if (!dialogs.count(name) && (base == "QDialog" || base == "QProgressDialog" || dialogs.count(base))) {
                dialogs.insert(name);
                grew = true;
            }
    }
    // The base of the resizable dialogs is made only through them.
    dialogs.erase("CResizableDialog");
    return dialogs;
}

TEST(DialogSizesTable, NamesEveryDialogClass)
{
    std::set<std::string> inTable;
    for (const DialogRow& row : DialogTable()) {
        const std::string name = row.name;
        inTable.insert(name.substr(0, name.find(' ')));
    }
    const std::set<std::string> inSources = DialogClassesInSources();
    EXPECT_GT(inSources.size(), 100u);
    for (const std::string& name : inSources)
        EXPECT_TRUE(inTable.count(name)) << name << " is missing from the table of DialogSizes";
}

}  // namespace
