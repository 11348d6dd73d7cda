// The script editor's section of the settings file ("ScriptEditor" in
// ~/.config/Sulcanet/Gyrolux.conf) as the editor reads it through QSettings:
// every value loaded lies in its range, and settings saved load back the same.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzQt.h"
#include "platform/ProfileStore.h"
#include "platform/QtProfile.h"
#include "scripting/editor/EditOptions.h"

#include <filesystem>

GY_FUZZ_INITIALIZE(fuzz_script_editor_settings)
{
    gyfuzz::StartQt();
    return 0;
}

GY_FUZZ_TARGET(fuzz_script_editor_settings)
{
    gyfuzz::StartQt();
    // A new name for each input: QSettings keeps parsed files by name.
    static unsigned long counter = 0;
    const std::string path =
        gyfuzz::WriteWorkFile("ScriptEditor-" + std::to_string(++counter) + ".conf", data, size);
    ScriptEditSettings s;
    bool loaded = false;
    {
        CQtProfileStore store(path);
        loaded = LoadScriptEditSettings(store, kScriptEditorSection, s);
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    gyfuzz::Note(loaded ? "loaded" : "no marker");
    GYFUZZ_CHECK(loaded || s == ScriptEditSettings());
    GYFUZZ_CHECK(IsValidScriptTabWidth(s.tabSize));
    GYFUZZ_CHECK(IsValidScriptFontHeight(s.fontHeight));
    for (const ScriptColourEntry& e : s.colours)
        GYFUZZ_CHECK(e.rgb <= 0xFFFFFF && (e.bold == 0 || e.bold == 1) && (e.italic == 0 || e.italic == 1));

    // Saved and loaded again: the same settings (entry 10 is not stored).
    CMemoryProfileStore saved;
    SaveScriptEditSettings(saved, kScriptEditorSection, s);
    ScriptEditSettings back;
    GYFUZZ_CHECK(LoadScriptEditSettings(saved, kScriptEditorSection, back));
    back.colours[10] = s.colours[10];
    // A face holding a comma is cut there when it is read back.
    if (s.fontFace.find(',') == std::string::npos)
        GYFUZZ_CHECK(back == s);
    return 0;
}
