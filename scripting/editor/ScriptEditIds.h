#pragma once
// Command and resource ids of the script edit control: its context menus,
// accelerator tables and the commands it handles itself.

enum ScriptEditCommandId : int {
    ID_SCRIPTEDIT_PAGE_SETUP = 57605,  // "Page Set&up..."
    ID_SCRIPTEDIT_COPY = 57634,        // "&Copy\tCtrl-C"
    ID_SCRIPTEDIT_CUT = 57635,         // "Cu&t\tCtrl-X"
    ID_SCRIPTEDIT_FIND = 57636,
    ID_SCRIPTEDIT_PASTE = 57637,       // "&Paste\tCtrl-V"
    ID_SCRIPTEDIT_REPEAT = 57640,
    ID_SCRIPTEDIT_REPLACE = 57641,
    ID_SCRIPTEDIT_UNDO = 57643,
    ID_SCRIPTEDIT_REDO = 57644,
    ID_SCRIPTEDIT_OPTIONS = 60705,
    ID_SCRIPTEDIT_TOGGLE_BREAKPOINT = 60706,  // "Toggle Brea&kpoint\tF9"
    ID_SCRIPTEDIT_CLEAR_BREAKPOINTS = 60707,
    ID_SCRIPTEDIT_TOGGLE_BOOKMARK = 60708,    // "Toggle &Bookmark\tF2"
    ID_SCRIPTEDIT_PREVIOUS_BOOKMARK = 60709,
    ID_SCRIPTEDIT_NEXT_BOOKMARK = 60710,
    ID_SCRIPTEDIT_CLEAR_BOOKMARKS = 60711,
    ID_SCRIPTEDIT_INDENT = 60712,
    ID_SCRIPTEDIT_OUTDENT = 60713,
    ID_SCRIPTEDIT_COMMENT = 60714,
    ID_SCRIPTEDIT_UNCOMMENT = 60715,
    ID_SCRIPTEDIT_QUICK_INFO = 60716,         // "Quick &Info"
    ID_SCRIPTEDIT_LIST_OBJECTS = 60717,       // "List &Objects"
    ID_SCRIPTEDIT_LIST_MEMBERS = 60718,       // "List Properties/Met&hods"
    ID_SCRIPTEDIT_LIST_FUNCTIONS = 60719,     // "List &Functions"
};

enum ScriptEditResourceId : int {
    IDR_SYNTAXEDIT_MENU = 28165,  // context menu and accelerators of the plain control
    IDR_SCRIPTEDIT_MENU = 28166,  // context menu and accelerators of the script control
};
