// Every script of the user's guide runs as written on the guide's sample data:
// the data are made with help/make_guide_data.py as the guide's first chapter
// says, kept apart from the projects, and each script runs in the program
// itself (offscreen, as the start-up script, from the projects folder where
// the guide saves it) to its end. The only line added is the program's end,
// so that the run stops when the script is done.
#include "ScriptingFixture.h"
#include "common/PythonScript.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct GuideRun {
    bool ended = false;
    int exitCode = -1;
    std::string errors;
};

// The scripts of the guide's page, by their first line.
std::vector<std::string> ScriptsOfGuidePage(const std::string& page)
{
    const std::string html = scripttest::ReadText(std::string(GY_SOURCE_DIR) + "/help/GYUsersGuide/" + page);
    std::vector<std::string> scripts;
    const QRegularExpression pre(QStringLiteral("<pre><code>(.*?)</code></pre>"),
                                 QRegularExpression::DotMatchesEverythingOption);
    for (auto it = pre.globalMatch(QString::fromStdString(html)); it.hasNext();) {
        QString text = it.next().captured(1);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        scripts.push_back(text.toStdString());
    }
    return scripts;
}

// The one script whose text starts with `first` (and holds `holding`).
std::string GuideScript(const std::vector<std::string>& scripts, const std::string& first,
                        const std::string& holding = "")
{
    std::string found;
    for (const std::string& s : scripts)
        if (s.rfind(first, 0) == 0 && s.find(holding) != std::string::npos) {
            EXPECT_TRUE(found.empty()) << "two scripts start with " << first;
            found = s;
        }
    EXPECT_FALSE(found.empty()) << "no script of the guide starts with " << first;
    return found;
}

class GuideScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_dir.path().toStdString() + "/";
        fs::create_directories(m_root + "config/Sulcanet");
        fs::create_directories(m_root + "projects");
    }

    // help/make_guide_data.py FOLDER PARTS..., as the guide's first chapter
    // runs it (only the parts the scripts read).
    bool MakeGuideData(const std::string& folder)
    {
        const std::string python = gytest::FindScientificPython();
        if (python.empty())
            return false;
        QProcess maker;
        maker.start(QString::fromStdString(python),
                    {QStringLiteral(GY_SOURCE_DIR "/help/make_guide_data.py"), QString::fromStdString(folder),
                     QStringLiteral("sagittal"), QStringLiteral("run1")});
        return maker.waitForFinished(600000) && maker.exitStatus() == QProcess::NormalExit && maker.exitCode() == 0;
    }

    // The script, as written, saved in the folder and run there as the
    // start-up script of the program without a display; its end added.
    GuideRun Run(const std::string& folder, const std::string& name, const std::string& script)
    {
        const bool vbs = name.size() > 4 && name.substr(name.size() - 4) == ".vbs";
        const std::string path = folder + name;
        scripttest::WriteText(path, script + (vbs ? "\ngy.Exit\n" : "\ngy.Exit();\n"));
        scripttest::WriteText(m_root + "config/Sulcanet/Gyrolux.conf", "[Settings]\nStartUpScript=" + path + "\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(m_root + "config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(m_root + "userdata"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_root));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(GY_PROGRAM_PATH), {});
        GuideRun run;
        EXPECT_TRUE(program.waitForStarted(10000));
        run.ended = program.waitForFinished(300000);
        if (!run.ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.errors = program.readAllStandardError().toStdString();
        return run;
    }

    void ExpectRunsToItsEnd(const std::string& folder, const std::string& name, const std::string& script)
    {
        const GuideRun run = Run(folder, name, script);
        EXPECT_TRUE(run.ended) << name << " did not end";
        EXPECT_EQ(run.exitCode, 0) << name << ":\n" << script << "\n" << run.errors;
    }

    QTemporaryDir m_dir;
    std::string m_root;
};

}  // namespace

TEST_F(GuideScripts, EveryScriptOfTheGuideRunsAsWrittenOnItsSampleData)
{
    if (!MakeGuideData(m_root + "data"))
        GTEST_SKIP() << "no python3 with numpy to make the guide's data";
    ASSERT_TRUE(fs::exists(m_root + "data/anatomy/sag-0180.dcm"));
    ASSERT_TRUE(fs::exists(m_root + "data/run1/run1-0040-0016.dcm"));
    const std::string projects = m_root + "projects/";
    const std::vector<std::string> scripts = ScriptsOfGuidePage("Scripts.htm");

    // The guide's projects, then the scripts that open and preprocess them.
    ExpectRunsToItsEnd(projects, "projects.js", GuideScript(scripts, "// projects.js"));
    ASSERT_TRUE(fs::exists(projects + "anatomy.vmr"));
    ASSERT_TRUE(fs::exists(projects + "run1.fmr"));
    const std::string opening = GuideScript(scripts, "// JavaScript", "anatomy.vmr");
    const std::size_t split = opening.find("\n\n' VBScript");
    ASSERT_NE(split, std::string::npos) << opening;
    ExpectRunsToItsEnd(projects, "open.js", opening.substr(0, split));
    ExpectRunsToItsEnd(projects, "open.vbs", opening.substr(split + 2));
    ExpectRunsToItsEnd(projects, "preprocess.vbs", GuideScript(scripts, "' VBScript", "SliceTimeCorrection"));
    EXPECT_TRUE(fs::exists(projects + "run1_SCSAI_LTR_THP3c.fmr"));

    // The worked example, from the DICOM files to the GLM; a second run stops
    // at the creation with its reason, not at a call on a missing document.
    const std::string worked = GuideScript(scripts, "// JavaScript", "CreateProjectFMR");
    ExpectRunsToItsEnd(projects, "glm.js", worked);
    EXPECT_TRUE(fs::exists(projects + "glm_run1.glm"));
    EXPECT_TRUE(fs::exists(projects + "glm_run1.prt"));
    const GuideRun again = Run(projects, "glm.js", worked);
    EXPECT_EQ(again.exitCode, 1) << again.errors;
    EXPECT_NE(again.errors.find("already holds the project file"), std::string::npos) << again.errors;
    EXPECT_NE(again.errors.find("no project was created from"), std::string::npos) << again.errors;
    EXPECT_EQ(again.errors.find("TypeError"), std::string::npos) << again.errors;

    // The unattended analysis, in a subject's folder whose dicom/ holds the
    // guide's run.
    const std::string subject = m_root + "sub01/";
    fs::create_directories(subject + "dicom");
    for (const auto& entry : fs::directory_iterator(m_root + "data/run1"))
        fs::copy_file(entry.path(), subject + "dicom/" + entry.path().filename().string());
    ExpectRunsToItsEnd(subject, "analysis.js", GuideScript(scripts, "// analysis.js"));
    EXPECT_TRUE(fs::exists(subject + "run1.glm"));

    // The data were only read: the creations add nothing to their folders
    // but the list of the series in the order they were read.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_root + "data"))
        files += entry.is_regular_file() && entry.path().filename() != "sorted_file_list.txt";
    EXPECT_EQ(files, 180u + 640u);
}
