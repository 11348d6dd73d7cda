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

#include <cstdio>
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

TEST_F(GuideScripts, TheSubjectRecipeRunsEachSubjectsOwnScriptWhateverItsFolderIsCalled)
{
    // Why: the guide's run-subject.sh wrote the script's path raw into the
    // settings file: "sub 01, pilot" ran no script, "Studie \"A\"" ran the
    // script of "Studie A" beside it and "a\b c" named another folder. Each
    // subject now runs its own script, and a folder the settings file can not
    // name is refused before any program starts.
    const std::vector<std::string> scripts = ScriptsOfGuidePage("Scripts.htm");
    const std::string recipe = GuideScript(scripts, "#!/bin/sh\n# run-subject.sh");
    ASSERT_FALSE(recipe.empty());
    const std::string tools = m_root + "tools/";
    const std::string subjects = m_root + "subjects/";
    fs::create_directories(tools);
    fs::create_directories(subjects);
    scripttest::WriteText(tools + "run-subject.sh", recipe);
    // The subject's script writes the folder it ran in into that folder.
    scripttest::WriteText(tools + "analysis.js",
                          "var gy = new ActiveXObject(\"Gyrolux.1\");\n"
                          "var fso = new ActiveXObject(\"Scripting.FileSystemObject\");\n"
                          "var f = fso.CreateTextFile(gy.GetCurrentFolder() + \"ran.txt\", true);\n"
                          "f.Write(gy.GetCurrentFolder());\nf.Close();\ngy.Exit();\n");
    struct Case {
        std::string folder;  // given to the recipe relative to the subjects' folder
        int status;
    };
    const std::vector<Case> cases = {
        {"sub 01, pilot", 0},
        {"Studie \"A\"", 0},
        {"Studie A", 0},
        {"a\\b c", 0},
        {"\xC3\xBC \xE8\x84\x91 & # % [] {} $ ~;=", 0},
        {"-dash", 0},
        {" lead and trail ", 0},
        {"lat\xE9", 2},
        {"new\nline", 2},
    };
    for (const Case& c : cases)
        fs::create_directories(fs::path(subjects) / c.folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GYROLUX"), QStringLiteral(GY_PROGRAM_PATH));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(m_root + "userdata"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_root));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = fs::path(subjects) / c.folder;
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(QString::fromStdString(subjects));
        // The folder's name goes as octal escapes that the shell turns into
        // its bytes, so that a name that is not UTF-8 reaches the recipe as it is.
        std::string octal;
        for (unsigned char b : c.folder) {
            char e[8];
            std::snprintf(e, sizeof e, "\\%03o", b);
            octal += e;
        }
        run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec /bin/sh \"$0\" \"$(printf \"$1\")\""),
                                              QString::fromStdString(tools + "run-subject.sh"),
                                              QString::fromStdString(octal)});
        ASSERT_TRUE(run.waitForStarted(10000));
        ASSERT_TRUE(run.waitForFinished(120000));
        const std::string errors = run.readAllStandardError().toStdString();
        EXPECT_EQ(run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1, c.status) << errors;
        // Only this subject's folder holds the mark, naming that folder.
        for (const auto& entry : fs::directory_iterator(subjects)) {
            const bool own = entry.path() == folder;
            const fs::path mark = entry.path() / "ran.txt";
            EXPECT_EQ(fs::exists(mark), own && c.status == 0) << entry.path();
            if (own && c.status == 0) {
                EXPECT_EQ(scripttest::ReadText(mark.string()), folder.string() + "/");
            }
            std::error_code ec;
            fs::remove(mark, ec);
        }
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(folder / "analysis.js"));
            EXPECT_NE(errors.find("run-subject.sh: "), std::string::npos) << errors;
        }
    }
}
