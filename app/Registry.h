#pragma once
// The registry where the subsystems plug in. Each subsystem library has one
// registration function (RegisterDocument, RegisterView2D, RegisterVolume,
// ...) that adds its commands with their update handlers, its background-task
// routines and its menu entries here, and fills the hooks (platform/Hook.h)
// that lower libraries declare. The shell calls the registration functions in
// the order of the libraries (shell/Subsystems.cpp); a test calls the ones
// it needs. Registering twice replaces the earlier entries.
//
// Commands reach a document through the command route (platform/CmdTarget.h):
// a document command registered here runs when the route reaches the active
// document and that document has no handler of its own for the id; a program
// command runs when the route reaches the main frame.
//
// Example (a subsystem's registration function):
//   void RegisterVolume()
//   {
//       CRegistry& r = GyRegistry();
//       r.AddDocumentCommand(ID_TOOL_SHOW_3D_TOOLS, [](CDocument& d) { ... },
//                            [](CDocument& d, CCmdUI& ui) { ui.Enable(...); });
//       r.AddMenuEntry({"&Tools", ID_TOOL_SHOW_3D_TOOLS, "3D Volume Tools...", "F2", kMenuVMR});
//       r.AddTask("CreateVTC", [](CDocument* d, const QString& arg) { ... });
//   }

#include "platform/CmdTarget.h"

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CDocument;
struct UnsavedWork;

// Which child-frame menus show an entry (bits of a mask), by the kind of the
// active document; kMenuNoDocument is the main frame's menu with no document.
enum GyMenuKind : unsigned {
    kMenuNoDocument = 1u << 0,
    kMenuFMR = 1u << 1,
    kMenuVMR = 1u << 2,
    kMenuAMR = 1u << 3,
    kMenuImage = 1u << 4,  // bitmaps and single images
    kMenuAnyDocument = kMenuFMR | kMenuVMR | kMenuAMR | kMenuImage,
};

struct GyMenuEntry {
    std::string menu;       // title of the top-level menu, e.g. "&Analysis"
    int id = 0;             // 0: a separator
    std::string text;       // item text with its '&'
    std::string shortcut;   // e.g. "Ctrl+T"; empty: none
    unsigned kinds = kMenuAnyDocument;
    int order = 0;          // entries of one menu are shown by order, then by registration
    std::string submenu;    // a popup of the menu that holds the entry; empty: none
};

class CRegistry {
public:
    using DocumentHandler = std::function<void(CDocument&)>;
    using DocumentUpdate = std::function<void(CDocument&, CCmdUI&)>;
    using ProgramHandler = std::function<void()>;
    using ProgramUpdate = std::function<void(CCmdUI&)>;
    using TaskRoutine = std::function<void(CDocument* pDoc, const QString& arg)>;

    // A command of the active document. Without an update handler the command
    // is enabled whenever a document is active.
    void AddDocumentCommand(int id, DocumentHandler handler, DocumentUpdate update = {});
    // A program-wide command (the main frame's place on the route).
    void AddProgramCommand(int id, ProgramHandler handler, ProgramUpdate update = {});
    // The routine of a row of the background task table (app/ComputingTask.h);
    // false for a name that is not in the table.
    bool AddTask(const QString& name, TaskRoutine routine);
    void AddMenuEntry(const GyMenuEntry& entry);
    // What a subsystem holds for a document that a close would lose (its
    // meshes, an edited protocol, a computed GLM): the source adds each piece
    // of unsaved work of the document (app/Document.h).
    using UnsavedWorkSource = std::function<void(CDocument&, std::vector<UnsavedWork>&)>;
    void AddUnsavedWorkSource(const std::string& name, UnsavedWorkSource source);
    // The same for what the program holds beside the documents (the script
    // editor's text); asked about at Exit and kept at an end without questions.
    using ProgramUnsavedWorkSource = std::function<void(std::vector<UnsavedWork>&)>;
    void AddProgramUnsavedWorkSource(const std::string& name, ProgramUnsavedWorkSource source);
    void CollectUnsavedWork(CDocument& doc, std::vector<UnsavedWork>& work) const;
    void CollectProgramUnsavedWork(std::vector<UnsavedWork>& work) const;

    // For the command route and the shell.
    bool ExecuteDocumentCommand(CDocument& doc, int id) const;
    bool UpdateDocumentCommand(CDocument& doc, CCmdUI& ui) const;
    bool HasDocumentCommand(int id) const;
    bool ExecuteProgramCommand(int id) const;
    bool UpdateProgramCommand(CCmdUI& ui) const;
    bool HasProgramCommand(int id) const;
    // The entries of one kind of menu, in their menu order.
    std::vector<GyMenuEntry> MenuEntries(unsigned kind) const;
    // The top-level menu titles that entries of the kind use, in first-registered order.
    std::vector<std::string> MenuTitles(unsigned kind) const;

    // Forgets everything (tests).
    void Clear();

private:
    struct DocCommand {
        DocumentHandler handler;
        DocumentUpdate update;
    };
    struct ProgCommand {
        ProgramHandler handler;
        ProgramUpdate update;
    };
    std::map<int, DocCommand> m_docCommands;
    std::map<int, ProgCommand> m_progCommands;
    std::vector<GyMenuEntry> m_menu;
    std::map<std::string, UnsavedWorkSource> m_unsavedWork;
    std::map<std::string, ProgramUnsavedWorkSource> m_programUnsavedWork;
};

// The program's registry.
CRegistry& GyRegistry();
