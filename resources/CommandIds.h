#pragma once
// Command ids of menus, tool bars and accelerators (see platform/CmdTarget.h
// for how a command is routed). The framework-style ids (5xxxx) keep their
// usual values; the program's own commands are 32xxx. Add new ids here, one
// line each, with the menu text or prompt as comment.

enum GyCommandId : int {
    // File
    ID_FILE_NEW = 57600,          // "&New...\tCtrl+N"
    ID_FILE_OPEN = 57601,         // "&Open...\tCtrl+O"
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,         // tool bar "Save"
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,  // "P&rint Setup..."
    ID_FILE_PRINT = 57607,        // tool bar "Print"
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,    // recent files 1..4
    ID_FILE_MRU_FILE4 = 57619,
    ID_APP_ABOUT = 57664,         // "&About Gyrolux..."
    ID_APP_EXIT = 57665,          // "E&xit"
    ID_WINDOW_CASCADE = 57650,    // "&Cascade" (Window)
    ID_WINDOW_TILE_HORZ = 57651,  // "&Tile" (Window)
    ID_HELP_FINDER = 57667,       // "User's Guide..." (F1)
    ID_CONTEXT_HELP = 57669,      // context help (Shift+F1)
    ID_VIEW_TOOLBAR = 59392,      // "&Toolbar"
    ID_WINDOW_FIRST_CHILD = 65280, // the Window menu's list of open windows, 1 to 9
    ID_VIEW_STATUS_BAR = 59393,   // "&Status Bar"

    ID_FILE_SCRIPTS = 32948,              // "Scripts..."
    ID_FILE_WIZARDS = 32963,              // "Wizards..."
    ID_FILE_REGISTER_FILE_FORMAT = 32975, // "Register new file format..."
    ID_FILE_RENAME_DICOM = 32808,         // "Re&name DICOM files..."
    ID_FILE_GLOBAL_OPTIONS = 32855,       // "&Global Options..."
    ID_OPTIONS_LAYOUT = 32786,            // "Layout..." (the document's)
    ID_OPTIONS_FULLSCREEN = 32956,        // "Full screen" (Ctrl+F)
    ID_LEAVE_FULLSCREEN = 32957,          // (Alt+Esc)
    ID_HELP_WEB_UPDATE = 32968,           // "Automatic Web update..."
    ID_HELP_SYSTEM_INFO = 32932,          // "System informations..."
    ID_HELP_USERS_GUIDE_INDEX = 32953,    // the user's guide's index page
    ID_VIEW_TOOLBOX = 32858,              // "Tool &Box"
    ID_VIEW_MESHBOX = 32879,              // "&Mesh Tool Box"
    ID_BESA_CALLED = 3000,                // notice from the source-analysis program

    // Toolbox buttons (document commands)
    ID_TOOL_SHOW_3D_TOOLS = 32823,   // "Show 3D Tools"
    ID_TOOL_SHOW_BORDER = 32861,     // "Show Border"
    ID_TOOL_DECREASE_COLUMNS = 32830,
    ID_TOOL_INCREASE_COLUMNS = 32824,
    ID_TOOL_DECREASE_ROWS = 32832,
    ID_TOOL_INCREASE_ROWS = 32828,
    ID_TOOL_THRESHOLD_DOWN = 32876,  // lowers the map threshold (Shift: overlay dialog, Ctrl: GLM/ICA overlay)
    ID_TOOL_THRESHOLD_UP = 32878,    // raises the map threshold
    ID_TOOL_FIT_TO_IMAGE = 32784,    // "Adjust window size"
    ID_TOOL_ADD_TEXT_LABELS = 32862, // "Add text labels"
    ID_TOOL_ZOOM_OUT = 32860,
    ID_TOOL_ZOOM_IN = 32859,

    // Document commands of the child frames' menus
    ID_ANALYSIS_OVERLAY_MAPS = 32793,        // "Overlay maps..." (Analysis)
    ID_OPTIONS_RESCALE_AMR = 32840,          // "Rescale/Transform AMR..." (Options)
    ID_OPTIONS_CONVERT_FUNC_TO_AMR = 32854,  // "Convert func to AMR" (Options)
    ID_OPTIONS_3D_VOLUME_TOOLS = 32807,      // "3D volume &tools..." (Options)
    ID_ANALYSIS_LINK_VTC = 32874,            // "Link time course (VTC) file..." (Analysis)
    ID_ANALYSIS_SAVE_3D_CLUSTERS = 32911,    // "Save 3D clusters..." (Analysis)
    ID_ANALYSIS_REGION_OF_INTEREST = 32915,  // "Region-Of-Interest analysis..." (Analysis, .vmr)
    ID_ANALYSIS_GLASS_BRAIN_VIEW = 32916,    // "Glass brain view of VMP clusters" (Analysis, .vmr)
    ID_FILE_EXPORT_MAP_VALUES = 32817,       // "Export map values for 3D data set\nExport map values"
    ID_OPTIONS_CONTRAST_BRIGHTNESS = 32831,  // "Contrast/Brightness/Color..." (Options)
    ID_OPTIONS_OVERLAY_LUT = 32800,          // "Change overlay LUT..." (Options)
    ID_OPTIONS_MULTI_MAP_LUT = 32904,        // "Change multi map LUT..." (Options)
    ID_FILE_EDIT_FMR_INFOS = 32821,          // "Edit FMR infos..." (File, Ctrl+E)
    ID_FILE_EDIT_VTC_INFOS = 32935,          // "Edit VTC infos..." (File, Ctrl+V)
    ID_OPTIONS_2D_MOVIE = 32822,             // "2D Movie..." (Options)
    ID_OPTIONS_3D_MOVIE = 32841,             // "3D Movie..." (Options)
    ID_OPTIONS_DOCUMENT_INFORMATION = 32787, // "Document information...." (Options)
    ID_OPTIONS_V16_TOOLS = 32925,            // "16 bit 3D (V16) tools..." (Options)
    ID_OPTIONS_INTENSITY_HISTOGRAM = 33050,  // "Intensity histogram" (Options)
    ID_FILE_LOAD_SECONDARY_VMR = 32993,      // "Load secondary VMR..." (File)
    ID_FILE_SAVE_SECONDARY_VMR = 32994,      // "Save secondary VMR..." (File)
    ID_FILE_EXPORT_AS_BITMAP = 32788,        // "Export As Bitmap..." (File)
    ID_MESHES_LOAD_MESH = 32877,             // "Load mesh..." (Meshes)
    ID_LOAD_ADDITIONAL_BITMAP = 32773,       // "Load an additional bitmap"
    ID_OPTIONS_MOVE_ROTATE_SLICES = 32789,   // "Move/rotate slices" (Options)
    ID_OPTIONS_ALIGN_SLICES = 32790,         // "Align slices" (Options)
    ID_OPTIONS_2D_FFT = 32780,               // "2D FFT..." (Options, .amr)
    ID_OPTIONS_3D_FFT = 32781,               // "3D FFT..." (Options, .vmr)
    ID_ANALYSIS_OVERLAY_GLM = 32914,         // "Overlay General Linear Model..." (Analysis)
    ID_ANALYSIS_CORTEX_BASED_ICA = 32972,    // "Cortex-based ICA..." (Analysis)
    ID_ANALYSIS_OVERLAY_ICA = 32973,         // "Overlay cbICA components..." (Analysis)
    ID_ANALYSIS_INTRA_SESSION_ALIGNMENT = 32971,  // "Intra-session alignment..." (Analysis)
    ID_ANALYSIS_COMBINE_CORTEX_MASKS = 32988, // "Combine cortex-based masks..." (Analysis)
    ID_ANALYSIS_STIMULATION_PROTOCOL = 32806, // "Stimulation protocol..." (Analysis)
    ID_ANALYSIS_FMR_PREPROCESSING = 32826,   // "FMR data preprocessing..." (Analysis, .fmr)
    ID_ANALYSIS_VTC_PREPROCESSING = 32827,   // "VTC d&ata preprocessing..." (Analysis, .vmr with a VTC)

    // Map file commands (the overlay dialog's menu 136 and the document menus)
    ID_MAPS_LOAD_2D = 32794,          // "Load 2D map..."
    ID_MAPS_ADD_2D = 32853,           // "Add 2D map..."
    ID_MAPS_SAVE_2D = 32795,          // "Save 2D map..."
    ID_MAPS_LOAD_3D = 32839,          // "Load 3D map..."
    ID_MAPS_ADD_3D = 32910,           // "Add 3D map..."
    ID_MAPS_SAVE_3D = 32875,          // "Save 3D map..."
    ID_MAPS_LOAD_SPM_ANALYZE_3D = 32961, // "Load SPM ANALYZE 3D map..."
    ID_MAPS_LOAD_ANALYZE_2D = 32933,  // "Load ANALYZE 2D map..."
    ID_MAPS_LOAD_NO_HEADER_2D = 32934, // "Load no-header 2D map..."

    // The text-label dialog of the 2D view
    ID_OPTIONS_TEXT_LABELS = 32902,          // "Text labels..." (Options)
    ID_TEXT_LABELS_LOAD = 32900,             // "&Load text labels..." (menu 223)
    ID_TEXT_LABELS_SAVE = 32901,             // "Save text labels..." (menu 223)

    // The surface window
    ID_SURFACE_ANIMATE = 32835,              // animation on/off (no menu entry)
    ID_SURFACE_TRACKBALL_NAVIGATION = 32969, // "Trackball navigation" (Surf module options)
    ID_SURFACE_VIEWPOINT_SETTINGS = 32970,   // "Viewpoint settings..." (Meshes, Surf module options)
    ID_MESHES_ADD_MESH = 32836,              // "Add mesh..." (Meshes)
    ID_MESHES_SAVE_MESH = 32847,             // "Save mesh..." (Meshes)
    ID_MESHES_CREATE_MESH = 32846,           // "Create mesh..." (Meshes)
    ID_MESHES_MESH_GROWTH = 32952,           // "Mesh growth / shrinkage..." (Meshes)
    ID_MESHES_MESH_MORPHING = 32848,         // "Mesh morphing and coloring..." (Meshes)
    ID_MESHES_RENDER_AVI_MOVIE = 32924,      // "Render AVI movie..." (Meshes)
    ID_MESHES_ACTIVATION_MOVIE = 32939,      // "Activation movie..." (Meshes)
    ID_MESHES_TRIANGLE_STRIP_SETTINGS = 32938, // "Triangle strip settings..." (Meshes)
    ID_MESHES_FLOODFILL_OPTIONS = 32923,     // "Floodfill options..." (Meshes)
    ID_OPTIONS_AMR_TO_AVI_MOVIE = 32873,     // "AMR to AVI movie..." (Options, .amr)
    ID_OPTIONS_ADD_FRAME = 32833,            // "Add frame" (Options)
    ID_MESHES_VIEWPOINT_MOVIE = 32903,       // "Viewpoint movie..." (Meshes)
    ID_LOAD_VIEWING_PARAMETERS = 32865,      // "Load viewing parameters..." (File), "Load viewing params..." (Meshes)
    ID_SAVE_VIEWING_PARAMETERS = 32864,      // "Save viewing parameters..." (File), "Save viewing params..." (Meshes)
    ID_SURFACE_RENDER_QUALITY = 32834,       // "Quality..." (Meshes > Rendering options)
    ID_SURFACE_LIGHTING = 32850,             // "Lighting..." (Meshes > Rendering options)
    ID_SURFACE_PROJECTION = 32851,           // "Projection..." (Meshes > Rendering options)
    ID_MESHES_MATERIAL = 32863,              // "Material..." (Meshes)
    ID_SURFACE_AXES_OPTIONS = 32922,         // "Axes and TAL grid..." (Meshes > Rendering options)
    ID_SURFACE_SET_LIGHT1 = 32943,           // "Set light 1" (Surf module options)
    ID_SURFACE_SET_LIGHT2 = 32944,           // "Set light 2" (Surf module options)
    ID_SURFACE_LIGHT1 = 32947,               // "Light 1" (Surf module options)
    ID_SURFACE_LIGHT2 = 32946,               // "Light 2" (Surf module options)
    ID_SURFACE_SAVE_COLORS_FOR_UNDO = 32959, // "Save colors for undo" (Surf module options)
    ID_SURFACE_RESTORE_COLORS = 32960,       // "Undo: restore colors" (Surf module options)
    // EEG/MEG results on the surface (surface window, "EEG/MEG")
    ID_EEG_LOAD_DATA = 32843,                // "Load EEG/MEG data..." (never enabled)
    ID_EEG_ADD_DATA = 32844,                 // "Add EEG/MEG data..." (never enabled)
    ID_EEG_DISPLAY_OPTIONS = 32845,          // "EEG/MEG display options..."
    ID_EEG_LOAD_SURFACE_POINTS = 32928,      // "Load surface points..."
    ID_EEG_DELETE_POINTS = 32930,            // "Delete dipoles/points"
    ID_EEG_LOAD_DIPOLES = 32869,             // "Load dipoles..."
    ID_EEG_LOAD_DIPOLE_WAVEFORMS = 32870,    // "Load dipole waveforms..." (never enabled)
    ID_EEG_FIT_SURFACE_POINTS = 32894,       // "Fit surface points..."
    ID_EEG_FIT_FIDUCIALS = 32895,            // "Fit fiducials..."
    ID_EEG_SET_FIDUCIALS = 32942,            // "Set fiducials" (Surf module options)
    // Fibres and positions of interest (surface window, "Meshes")
    ID_MESHES_LOAD_POSITIONS_OF_INTEREST = 32990, // "Load positions of interest..."
    ID_MESHES_LOAD_FIBERS = 32992,           // "Load fibers..."
    ID_MESHES_CONVERT_FIBER_FORMAT = 32995,  // "Convert format..."
    ID_MESHES_FIBERS_TABLE = 32997,          // "Fibers table..."
    ID_FIBERS_LOAD = 32998,                  // "&Load fibers..." (Fibers table dialog, "&File")
    ID_FIBERS_SAVE = 32999,                  // "Save fibers..." (Fibers table dialog, "&File")
    ID_MESHES_EXPORT_DXF = 32880,            // "Export mesh as .DXF..." (Meshes > Export mesh)
    ID_MESHES_EXPORT_STL = 32881,            // "Export mesh as .STL..." (Meshes > Export mesh)
    ID_MESHES_EXPORT_VRML = 32977,           // "Export mesh as VRML..." (Meshes > Export mesh)
    // Reference time courses and design matrices of the analysis dialogs' menus
    ID_FILE_LOAD_REFERENCE_TIME_COURSE = 32812,  // "&Load reference time course..."
    ID_FILE_SAVE_REFERENCE_TIME_COURSE = 32813,  // "&Save reference time course..."
    ID_FILE_LOAD_DESIGN_MATRIX = 33003,          // "&Load design matrix..."
    ID_FILE_SAVE_DESIGN_MATRIX = 33004,          // "&Save design matrix..."
    // Correlation, t-test and Kolmogorov-Smirnov maps
    ID_ANALYSIS_LINEAR_CORRELATION = 32809,      // "Compute linear &correlation maps..." (Analysis)
    ID_ANALYSIS_RANK_CORRELATION = 32899,        // "Compute &rank-order correlation maps..." (Analysis)
    ID_ANALYSIS_TTEST = 32792,                   // "Compute &t-test maps..." (Analysis)
    ID_ANALYSIS_KS_TEST = 32898,                 // "Compute &Kolmogorov-Smirnov maps..." (Analysis)
    ID_ANALYSIS_EVENT_RELATED_AVERAGING = 32941, // "Event-related averaging..." (Analysis)
    ID_FILE_LOAD_TTEST = 32810,                  // "&Load t-test..." (t-test dialog)
    ID_FILE_SAVE_TTEST = 32811,                  // "&Save t-test..." (t-test dialog)
    ID_ANALYSIS_GLM_SINGLE_STUDY = 32912,        // "General Linear Model: Single Study..." (Analysis)
    ID_ANALYSIS_GLM_MULTI_STUDY = 32913,         // "General Linear Model: Multi Study..." (Analysis)
    ID_FILE_LOAD_MULTI_STUDY_DEFINITION = 32984, // "&Load multi study definition file..." (dialog 234)
    ID_FILE_SAVE_MULTI_STUDY_DEFINITION = 32985, // "Save multi study definition file..." (dialog 234)
};

// The Meshbox buttons (commands of the surface window), in bar order.
inline constexpr int kMeshboxCommands[16] = {32882, 32883, 32891, 32884, 32885, 32886, 32887, 32888,
                                             32889, 32890, 32892, 32893, 32917, 32918, 32919, 32920};

// Menu and template resource ids.
enum GyResourceId : int {
    IDR_MAINFRAME = 126,   // menu shown with no document open; main tool bar
    IDR_GYROLUXTYPE = 127, // template of the 2D view
    IDR_OPENGLTYPE = 130,  // template of the surface window
};
