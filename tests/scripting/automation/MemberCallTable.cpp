// The table of the automation members' sound calls and its three routes
// (MemberCallTable.h).
#include "MemberCallTable.h"

namespace msc {

// Each entry splits the arguments of an "Ex" member around the two names of the new project. The
// first list goes before them and the second after them. SliceTimeCorrectionEx takes 2500, 300, 0,
// 1 and then its names, while MotionCorrection3DEx takes its names first and 0, 1, 3, 0, 0 behind
// them, which is why its first list is empty.
const std::vector<MscNewRunStep>& MscNewRunSteps()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<MscNewRunStep> steps = {
        {"SliceTimeCorrectionEx", {L(2500), L(300), L(0), L(1)}, {}},
        {"TemporalSmoothingFD2DEx", {L(1), L(3)}, {}},
        {"SpatialSmoothingFD2DEx", {L(1), L(3)}, {}},
        {"SpatialGaussianSmoothingEx", {F("4"), S("mm"), L(1), L(0)}, {}},
        {"TemporalGaussianSmoothingEx", {F("2"), S("s"), L(1)}, {}},
        {"LinearTrendRemovalEx", {}, {}},
        {"TemporalHighPassFilterEx", {F("2"), S("cycles")}, {}},
        {"MotionCorrection3DEx", {}, {L(0), L(1), L(3), L(0), L(0)}},
    };
    return steps;
}

// The common constructor behind App, Docs, Doc and Prop. It fills in what identifies a row and how
// it is called. What the call should give and the steps around it are chained on afterwards with
// Gives, Fails, Shows, Before and Then.
MscRow MscMakeRow(AutomationInterface iface, const char* name, MscGroup group, MscFixture fixture,
                  std::vector<MscArg> args)
{
    MscRow row;
    row.iface = iface;
    row.name = name;
    row.group = group;
    row.fixture = fixture;
    // The list is taken by value and moved on at each level, so the braced arguments of a table
    // entry are not copied again on their way into the row.
    row.args = std::move(args);
    return row;
}
MscRow App(const char* name, MscGroup group, MscFixture fixture, std::vector<MscArg> args = {})
{
    return MscMakeRow(AutomationInterface::Application, name, group, fixture, std::move(args));
}
MscRow Docs(const char* name, MscFixture fixture, std::vector<MscArg> args = {})
{
    return MscMakeRow(AutomationInterface::Collection, name, MscGroup::Objects, fixture, std::move(args));
}
MscRow Doc(const char* name, MscGroup group, MscFixture fixture, std::vector<MscArg> args = {})
{
    return MscMakeRow(AutomationInterface::Document, name, group, fixture, std::move(args));
}
// In a property row the arguments hold the value to put, and gives is the text read back after it.
// The two may differ on purpose: MatrixSizeX puts 99 and still expects 16, and
// NrOfStimulationProtocolConditions puts 5 and expects the 2 conditions of its fixture.
MscRow Prop(const char* name, MscFixture fixture, std::vector<MscArg> put, std::string gives)
{
    return MscMakeRow(AutomationInterface::Document, name, MscGroup::Properties, fixture, std::move(put))
        .Gives(std::move(gives));
}

// ---- checks used by several rows --------------------------------------------

int MscIndex(const std::vector<float>& values, float v)
{
    // Returns how many values equal v, not a position. The comparison is exact, which suits the
    // 1.0 and 0.5 the rows count because a float holds both without rounding. For 0, 0.5, 0.5, 1
    // and v = 0.5 the result is 2.
    int n = 0;
    for (float x : values)
        n += x == v;
    return n;
}

// A functional project written beside the fixture's run: its header reads
// with the run's sizes, its first slice file is there and the document names
// it as its preprocessed project.
MscStep MscMadeProject(std::string fmr = {}, std::string prefix = {})
{
    // Both names are copied into the step, because it runs long after the table was built and the
    // arguments of this function are gone.
    return [fmr, prefix](MscContext& c) {
        ASSERT_TRUE(c.doc);
        // Without a name the step follows whatever name the document gives, as the short members
        // choose their own. The name must then be non-empty. With a name given, such as "stc.fmr",
        // the document has to carry exactly that one.
        const std::string name = fmr.empty() ? c.doc->m_strPreprocessedFMRFile : fmr;
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(c.doc->m_strPreprocessedFMRFile, name);
        FmrHeader h;
        // The rest of the step reads fields of this header, so a project that cannot be read ends
        // the step here instead of comparing default values.
        ASSERT_EQ(ReadFmrHeaderFile(c.dir + name, h).status, FmrReadStatus::Ok) << c.dir + name;
        EXPECT_EQ(h.nVolumes, kMscRunVolumes);
        EXPECT_EQ(h.nSlices, vtctest::kSlices);
        if (!prefix.empty()) {
            EXPECT_EQ(h.strPrefix, prefix);
        }
        // The slice file is looked up by the prefix found in the new header, not by the one passed
        // in, so header and files are checked against each other. This form of file_size throws
        // when the file is missing.
        EXPECT_GT(fs::file_size(STCSliceFileName(c.dir, h.strPrefix, 1)), 4u);
        // The run itself is untouched.
        EXPECT_EQ(c.doc->m_strFMRPath, c.dir + "run.fmr");
    };
}

MscStep MscFileMade(std::string name, std::uintmax_t atLeast = 1)
{
    // The name may hold a placeholder such as {dir}. It is expanded when the step runs, because
    // the folder belongs to the context and is unknown while the table is built.
    return [name, atLeast](MscContext& c) {
        std::error_code ec;
        EXPECT_GE(fs::file_size(c.Expand(name), ec), atLeast) << c.Expand(name) << " " << ec.message();
    };
}

// The smoothed VTC beside the document's own, of its size and other values.
MscStep MscSmoothedVtc(std::string name)
{
    return [name](MscContext& c) {
        // The result is looked for in the folder of the VTC itself, which differs from c.dir. The
        // names the rows pass carry the arguments of the call: 1 and 3 give run_FTS-1-3.vtc, 1 and
        // 2 give run_FSS-1-2.vtc.
        const std::string made = fs::path(c.vtc).parent_path().string() + "/" + name;
        const std::string source = ReadText(c.vtc);
        const std::string smoothed = ReadText(made);
        // An equal size shows that the dimensions and the number of volumes were kept. The
        // contents must differ, or the smoothing would have written a plain copy.
        EXPECT_EQ(smoothed.size(), source.size()) << made;
        EXPECT_NE(smoothed, source);
    };
}

// The header of the functional project a creation member wrote into target/.
MscStep MscCreatedFmr(std::function<void(MscContext&, const FmrHeader&)> check)
{
    // The creation rows pass {dir}target/ as their folder and no project name, so the file is
    // expected as untitled.fmr. If its header cannot be read, the ASSERT leaves the step before
    // check sees an unfilled header.
    return [check](MscContext& c) {
        FmrHeader h;
        ASSERT_EQ(ReadFmrHeaderFile(c.dir + "target/untitled.fmr", h).status, FmrReadStatus::Ok);
        check(c, h);
    };
}

// The project of 16 x 16 images read as mosaics of 2 x 2 slices of 8 x 8.
MscStep MscMosaicProject(int volumes)
{
    return MscCreatedFmr([volumes](MscContext&, const FmrHeader& h) {
        // Two numbers are packed into one expectation: 4 volumes and 3 slices give 4 * 100 + 3 =
        // 403. A 16 x 16 image holds four tiles of 8 x 8, but the rows ask for 3 slices, so one
        // tile stays unused.
        EXPECT_EQ(h.nVolumes * 100 + h.nSlices, volumes * 100 + 3);
        // The size must be that of one tile, 8 * 100 + 8 = 808. An image that was not taken apart
        // would give 16 * 100 + 16 = 1616.
        EXPECT_EQ(h.nDimX * 100 + h.nDimY, 808);
    });
}

// Opens the window through the program's own function and not through an automation member, so a
// row that needs a window beforehand does not depend on another row's member.
void MscShowCourse(MscContext& c, const char* name)
{
    DocShowTimeCourseOfVoxel(*c.doc, 7, 6, 5, name, false, nullptr, true, false);
}

// A time-course window "avg" and an averaging definition of 3 time points
// at volumes 1 and 4.
void MscAveragingWindow(MscContext& c)
{
    MscShowCourse(c, "avg");
    const std::vector<CROITimeCourseDlg*> w = TimeCourseWindowsNamed(*c.doc, "avg");
    // Stops before w[0] is used if the window did not open, or if a second one has the same name.
    ASSERT_EQ(w.size(), 1u);
    // Rows that use this step later compare the plot's position with the frame of this window, and
    // a window's frame is only settled once it has been shown.
    ASSERT_TRUE(gytest::WaitForExposed(w[0]));
    WriteText(c.dir + "events.avg", "NrOfTimePoints: 3\nNrOfTriggerPoints: 2\n1\n4\n");
}

// The contents of the run's slice files in slice order.
std::vector<std::string> MscSlices(const MscContext& c)
{
    std::vector<std::string> slices;
    // Slice files are numbered from 1, so element 0 of the result is slice 1. The reordering rows
    // compare two such lists, one taken before the call and one after it.
    for (int s = 1; s <= vtctest::kSlices; ++s)
        slices.push_back(ReadText(STCSliceFileName(c.dir, "run", s)));
    return slices;
}

// A step of the short form works on the run's own slice files.
void MscKeepSlices(MscContext& c)
{
    // Has to run as the Before step of a row that ends in MscChangedInPlace, which compares slice
    // 1 with the bytes kept here.
    c.before = ReadText(STCSliceFileName(c.dir, "run", 1));
}
void MscChangedInPlace(MscContext& c)
{
    ASSERT_TRUE(c.doc);
    // The short smoothing members make no new project, so the document must not name one. This is
    // the opposite of what MscMadeProject expects.
    EXPECT_EQ(c.doc->m_strPreprocessedFMRFile, "");
    const std::string after = ReadText(STCSliceFileName(c.dir, "run", 1));
    // Smoothing alters the values and not the layout, so the file keeps its length while its bytes
    // change. Slice 1 stands for the whole run here.
    EXPECT_EQ(after.size(), c.before.size());
    EXPECT_NE(after, c.before);
}

void MscRunGlm(MscContext& c)
{
    // Needs a document with a VTC and a protocol, as the VtcVolume fixture provides. Afterwards
    // the model has 2 predictors with "Task" at index 0, and the contrast rows rely on that
    // position.
    std::string message;
    ASSERT_TRUE(gy::RunGLMFromProtocol(*c.doc, message)) << message;
}

void MscTaskDesign(MscContext& c)
{
    std::string message;
    // Emptied first, so that "Task" is the only predictor however the document was prepared.
    gy::ClearDesignMatrix(*c.doc);
    ASSERT_TRUE(gy::AddPredictor(*c.doc, "Task", message)) << message;
    // The first "Task" is the predictor and the second the condition. The fixture's condition
    // covers volumes 6 to 10 and 16 to 20, so ten values of the predictor become 1. Several rows
    // count these ten with MscIndex.
    ASSERT_TRUE(gy::SetPredictorValuesFromCondition(*c.doc, "Task", "Task", 1.0f, message)) << message;
}

void MscSaveDesign(MscContext& c)
{
    // The design stays in the document as well as in design.rtc. A row that wants to see it loaded
    // from the file has to clear it first, as the one for LoadSingleStudyGLMDesignMatrix does.
    MscTaskDesign(c);
    std::string message;
    ASSERT_TRUE(gy::SaveSingleStudyGLMDesignMatrix(*c.doc, c.dir + "design.rtc", message)) << message;
}

void MscOneStudy(MscContext& c)
{
    // Writes design.rtc, which the study below refers to by path, so this must come before
    // AddStudyAndDesignMatrix.
    MscSaveDesign(c);
    std::string message;
    // With the definition emptied first, the document ends up with exactly one study: the
    // fixture's VTC paired with the design just saved.
    gy::ClearMultiStudyGLMDefinition(*c.doc);
    ASSERT_TRUE(gy::AddStudyAndDesignMatrix(*c.doc, c.vtc, c.dir + "design.rtc", message)) << message;
}

std::vector<int> MscContrast(MscContext& c, std::size_t n)
{
    const std::vector<int>& v = c.doc->m_GLM.contrasts.values;
    // Cut to the number of values there are, so a contrast that is too short gives a shorter
    // vector and a failed comparison, not a read past its end. Element 0 belongs to "Task": 1 when
    // it is selected in set 1, -1 in set 2 and 0 when deselected.
    return std::vector<int>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

// The single project a creation member made, of the given kind.
MscStep MscCreatedDocument(bool (CGyroluxDoc::*kind)() const, std::function<void(const CGyroluxDoc&)> check)
{
    return [kind, check](MscContext&) {
        // The document is looked up in the program's list because c.doc is not set for these rows:
        // their fixture writes image files and opens nothing. That is also why exactly one
        // document is expected.
        const std::vector<CGyroluxDoc*> docs = AutomationDocuments();
        ASSERT_EQ(docs.size(), 1u);
        // kind is a pointer to a query such as IsVMR or IsAMR, called on the new document. It is
        // checked apart from the sizes so that a project of the wrong kind shows up as such.
        EXPECT_TRUE((docs[0]->*kind)());
        check(*docs[0]);
    };
}

// A tetrahedron mesh file beside the fixture, to be loaded.
void MscWriteTetrahedron(MscContext& c)
{
    WriteText(c.dir + "tetra.srf", gytest::SrfBytes(gytest::Tetrahedron(), 3.0f));
}

// The volume bridges are removed from, beside the ball, and the result.
void MscWriteBridgeSource(MscContext& c)
{
    scripttest::WriteBallVolume(c.dir + "source.vmr", 24, 6.0f);
}
void MscBridgesRemoved(MscContext& c)
{
    // The result takes its name from the open document, brain.vmr, and not from source.vmr that
    // was passed in. The document itself moves on to the new file, and m_strFMRPath holds that
    // path although it is a volume.
    EXPECT_EQ(c.doc->m_strFMRPath, c.dir + "brain_BL2.vmr");
    EXPECT_TRUE(fs::exists(c.dir + "brain_BL2.vmr"));
}

// The viewing parameters' three values (a translation or rotation) afterwards.
MscStep MscViewpoint(float (SurfaceViewingParameters::*values)[3], std::vector<float> expected)
{
    // values selects one of the three-element arrays, translation or rotation, so one step serves
    // both viewpoint rows. The parameters are read anew from the view when the step runs. The
    // expected numbers are whole, so exact comparison of floats holds.
    return [values, expected](MscContext& c) {
        const SurfaceViewingParameters p = ViewingParametersOf(*c.View());
        EXPECT_EQ(std::vector<float>(p.*values, p.*values + 3), expected);
    };
}

// A mesh slice switched on at a position: on * 1000 + position afterwards.
MscStep MscMeshSlice(std::int32_t SurfaceMesh::*on, std::int32_t SurfaceMesh::*position, int expected)
{
    return [on, position, expected](MscContext& c) {
        ASSERT_NE(c.Mesh(), nullptr);
        // Both fields are checked in one number: switched on at position 10 gives 1 * 1000 + 10 =
        // 1010, while a slice that was positioned but left off gives 10.
        EXPECT_EQ(c.Mesh()->*on * 1000 + c.Mesh()->*position, expected);
    };
}

// Two time-course windows, "tc" and "other".
void MscTwoCourses(MscContext& c)
{
    // The second window lets the row for CloseTimeCoursePlot show that only the named one goes
    // away.
    MscShowCourse(c, "tc");
    MscShowCourse(c, "other");
}

// The one time-course window "tc" has the size.
MscStep MscCourseWindowSize(QSize size)
{
    return [size](MscContext& c) {
        const std::vector<CROITimeCourseDlg*> w = TimeCourseWindowsNamed(*c.doc, "tc");
        // A second window of the same name would make it unclear which one was sized, so the step
        // ends here unless there is exactly one.
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0]->size(), size);
    };
}

// The averaging plot of window "avg" lies at the offset from its window's
// frame, with the size.
MscStep MscAveragingPlotAt(QPoint offset, QSize size)
{
    return [offset, size](MscContext& c) {
        // The lookup uses at(0), which throws if the window has gone, so the step fails there
        // instead of working with an invalid pointer.
        CROITimeCourseDlg* w = TimeCourseWindowsNamed(*c.doc, "avg").at(0);
        ASSERT_NE(w->AveragingWindow(), nullptr);
        // The offset counts from the outer frame and not from the inner area, because pos() of a
        // top-level Qt window includes its frame.
        EXPECT_EQ(w->AveragingWindow()->pos(), w->frameGeometry().topLeft() + offset);
        EXPECT_EQ(w->AveragingWindow()->size(), size);
    };
}

// A predictor of the name in the design.
MscStep MscAddPredictor(std::string name)
{
    // The predictor is added to what the design already holds. The fixture's design starts empty,
    // so it becomes the only one, and the values set by the row can be counted over the whole
    // design.
    return [name](MscContext& c) {
        std::string message;
        ASSERT_TRUE(gy::AddPredictor(*c.doc, name, message)) << message;
    };
}

// ---- the table ----------------------------------------------------------------

const std::vector<MscRow>& MscRows()
{
    using G = MscGroup;
    using X = MscFixture;
    // The rows are built once and shared by all three routes, so a step keeps what it must
    // remember in its context (before, vertices, slices) and not in the row. Placeholders such as
    // {dir}, {vtc} and {first} are expanded only when the call is made. Rows that give "*" check
    // c.result themselves in their Then step.
    static const std::vector<MscRow> rows = {
        // IApplication and ICollection.
        App("Documents", G::Objects, X::Volume).Gives("object"),
        App("ActiveDocument", G::Objects, X::Volume).Gives("object"),
        // The project wizard is cancelled: no new document, and the named
        // error with its reason (not the volume that is open and active).
        App("NewDocument", G::Objects, X::Volume)
            .Before([](MscContext&) {
                // The answer has to be arranged before the call, because a modal dialog runs its
                // own event loop and the call does not return until it is closed.
                gytest::OnModal("129", [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
            })
            .Fails(E_UNEXPECTED, "no project was created: the Create Project dialog was cancelled or made none.")
            .Then([](MscContext& c) { EXPECT_EQ(c.world->manager->GetOpenDocumentCount(), 1); }),
        App("OpenDocument", G::Objects, X::None, {S("{dir}open.vmr")})
            .Before([](MscContext& c) { scripttest::WriteVolume(c.dir + "open.vmr", 16); })
            .Gives("object")
            .Then([](MscContext& c) {
                ASSERT_EQ(c.world->manager->GetOpenDocumentCount(), 1);
                EXPECT_EQ(AutomationDocuments().front()->GetPathName(), c.dir + "open.vmr");
            }),
        App("GetTime", G::Objects, X::None).Gives("*").Then([](MscContext& c) {
            // The text is read as a wide number and then cut to 32 bits, so it does not matter
            // whether the route printed the tick count as signed or unsigned.
            const std::int32_t t = static_cast<std::int32_t>(std::stoll(c.result));
            // The difference is taken unsigned and then read as signed, so the order holds when
            // the counter wraps. With 4294967291 before and 5 now, the difference is 10 and not a
            // large negative number.
            EXPECT_GE(static_cast<std::int32_t>(static_cast<std::uint32_t>(t) - static_cast<std::uint32_t>(c.tickBefore)), 0);
            EXPECT_GE(static_cast<std::int32_t>(static_cast<std::uint32_t>(c.tickAfter) - static_cast<std::uint32_t>(t)), 0);
        }),
        App("Exit", G::Objects, X::None).Gives("").Then([](MscContext& c) {
            // The close is asked for once the call has returned.
            EXPECT_TRUE(gytest::WaitFor([&c] { return c.world->window->closeAttempts == 1; }, 5000));
            // Once the window has been asked to close, the request must be used up, or it would
            // still be pending for whatever runs next.
            EXPECT_FALSE(IsAutomationExitPending());
        }),
        App("GetCurrentFolder", G::Objects, X::None).Gives("*").Then([](MscContext& c) {
            // The member answers with a trailing slash, so that a file name can be appended
            // directly. current_path() gives none, so it is added here.
            EXPECT_EQ(c.result, fs::current_path().string() + "/");
        }),
        App("ScriptLaunchedByGY", G::Objects, X::None).Gives("*").Then([](MscContext& c) {
            // A script is started by the program itself through RunScriptLaunchedByProgram, so it
            // sees 1. A client on the bus comes from outside and sees 0.
            EXPECT_EQ(c.result, c.route == MscRoute::Bus ? "0" : "1");
        }),
        App("NewMainWindowPosition", G::Objects, X::None, {L(40), L(30)}).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(c.world->window->pos(), QPoint(40, 30));
        }),
        App("NewMainWindowSize", G::Objects, X::None, {L(640), L(480)}).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(c.world->window->size(), QSize(640, 480));
        }),
        App("Sleep", G::Objects, X::None, {L(30)}).Gives("").Then([](MscContext& c) {
            // The ticks are taken just outside the whole call, so the span covers the 30 of the
            // sleep and the route's own work around it.
            EXPECT_GT(c.tickAfter - c.tickBefore, 30);
        }),
        App("PrepareDemoGSGStep", G::Objects, X::Volume, {L(1)}).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(c.world->manager->GetOpenDocumentCount(), 1);
            EXPECT_FALSE(c.doc->IsModified());
        }),
        Docs("Count", X::Volume).Gives("1"),
        Docs("_NewEnum", X::Volume)
            .Before([](MscContext& c) { ASSERT_NE(c.world->Open(c.world->Volume("second.vmr", 16)), nullptr); })
            .Gives("[2]"),
        Docs("Item", X::Volume, {L(1)}).Gives("object"),

        // The creation of projects, and Remove.
        App("CreateProjectVMR", G::ProjectCreation, X::AnatomicalSeries,
            {S("DICOM"), S("{first}"), L(8), L(0), L(16), L(16), L(2)})
            .Gives("object")
            .Shows("INFO: Original image dimensions do not equal 256.")
            .Then(MscCreatedDocument(&CGyroluxDoc::IsVMR, [](const CGyroluxDoc& doc) { EXPECT_EQ(doc.m_nDimX, 256); })),
        App("CreateProjectAMR", G::ProjectCreation, X::AnatomicalSeries,
            {S("DICOM"), S("{first}"), L(8), L(0), L(16), L(16), L(2)})
            .Gives("object")
            .Then(MscCreatedDocument(&CGyroluxDoc::IsAMR, [](const CGyroluxDoc& doc) { EXPECT_EQ(doc.m_nImageCount, 8); })),
        App("CreateProjectFMR", G::ProjectCreation, X::FunctionalSeries,
            {S("DICOM"), S("{first}"), L(4), L(3), S("f-"), L(0), L(16), L(16), L(2), S("{dir}target/")})
            .Gives("object")
            .Then(MscCreatedFmr([](MscContext&, const FmrHeader& h) {
                // Four volumes of three slices: 4 * 100 + 3 = 403, the numbers the series was
                // written with and the row passes on.
                EXPECT_EQ(h.nVolumes * 100 + h.nSlices, 403);
                EXPECT_EQ(h.strPrefix, "f-");
            })),
        App("CreateProjectFMR2", G::ProjectCreation, X::FunctionalSeries,
            {S("DICOM"), S("{first}"), L(4), L(1), L(0), L(3), S("f-"), L(0), L(16), L(16), L(2), S("{dir}target/")})
            .Gives("object")
            .Then(MscCreatedFmr([](MscContext& c, const FmrHeader& h) {
                // This row passes 1 right after the 4, and one volume fewer is expected: 3 * 100 +
                // 3 = 303. The mosaic row of the same form passes 0 there and keeps all 4.
                EXPECT_EQ(h.nVolumes * 100 + h.nSlices, 303);
                // The 0 that follows in the arguments asks for no separate project of the first
                // volume, so there is neither a linked AMR nor a firstvol project on disk.
                EXPECT_EQ(h.strLoadAMRFile, "");
                EXPECT_FALSE(fs::exists(c.dir + "target/untitled_firstvol.fmr"));
            })),
        App("CreateProjectMosaicFMR", G::ProjectCreation, X::FunctionalSeries,
            {S("DICOM"), S("{first}"), L(4), L(3), S("f-"), L(0), L(16), L(16), L(2), S("{dir}target/"), L(8),
             L(8)})
            .Gives("object")
            .Then(MscMosaicProject(4)),
        App("CreateProjectMosaicFMR2", G::ProjectCreation, X::FunctionalSeries,
            {S("DICOM"), S("{first}"), L(4), L(0), L(0), L(3), S("f-"), L(0), L(16), L(16), L(2), S("{dir}target/"),
             L(1), L(8), L(8)})
            .Gives("object")
            .Then(MscMosaicProject(4)),
        Doc("Remove", G::ProjectCreation, X::Run).Gives("").Then([](MscContext& c) {
            // The document has to be gone before its files are looked at. Remove closes it and
            // deletes the project and its slice files.
            EXPECT_FALSE(c.doc);
            EXPECT_FALSE(fs::exists(c.dir + "run.fmr"));
            EXPECT_FALSE(fs::exists(c.dir + "run1.stc"));
            // The alignment file beside the run is not part of the project and has to survive.
            EXPECT_TRUE(fs::exists(c.dir + "run.trf"));
        }),

        // The properties: put, then read.
        Prop("PathName", X::Volume, {S("{dir}renamed.vmr")}, "{dir}renamed.vmr"),
        Prop("MapThreshold", X::Volume, {F("2.5")}, "2.5"),
        Prop("MapClusterSize", X::Volume, {L(7)}, "7"),
        Prop("PixelSizeOfInplaneX", X::Run, {F("2.5")}, "2.5"),
        Prop("PixelSizeOfInplaneY", X::Run, {F("1.5")}, "1.5"),
        Prop("SliceThickness", X::Run, {F("3")}, "3").Then([](MscContext& c) {
            // Thickness and gap both feed the slice distance. The fixture starts with 4 + 1 = 5,
            // and putting a thickness of 3 must bring the distance to 3 + 1 = 4.
            EXPECT_FLOAT_EQ(c.doc->m_fSliceDistance, 3.0f + c.doc->m_fSliceGap);
        }),
        Prop("GapThickness", X::Run, {F("1.5")}, "1.5").Then([](MscContext& c) {
            // The same rule from the other side: the thickness stays 4, so a gap of 1.5 gives a
            // distance of 5.5.
            EXPECT_FLOAT_EQ(c.doc->m_fSliceDistance, c.doc->m_fSliceThickness + 1.5f);
        }),
        Prop("TR", X::Run, {L(2000)}, "2000"),
        Prop("InterSliceTime", X::Run, {L(120)}, "120"),
        Prop("TimeResolutionVerified", X::Run, {L(1)}, "1"),
        Prop("VoxelResolutionVerified", X::Run, {L(1)}, "1"),
        Prop("FileNameOfPreprocessdFMR", X::Run, {S("run_LTR.fmr")}, "run_LTR.fmr"),
        Prop("StimulationProtocolResolution", X::Volume, {L(2)}, "2"),
        Prop("NrOfStimulationProtocolConditions", X::VtcVolume, {L(5)}, "2"),
        Prop("StimulationProtocolExperimentName", X::Volume, {S("Faces")}, "Faces"),
        Prop("StimulationProtocolBackgroundColorR", X::Volume, {L(11)}, "11"),
        Prop("StimulationProtocolBackgroundColorG", X::Volume, {L(12)}, "12"),
        Prop("StimulationProtocolBackgroundColorB", X::Volume, {L(13)}, "13"),
        Prop("StimulationProtocolTextColorR", X::Volume, {L(21)}, "21"),
        Prop("StimulationProtocolTextColorG", X::Volume, {L(22)}, "22"),
        Prop("StimulationProtocolTextColorB", X::Volume, {L(23)}, "23"),
        Prop("StimulationProtocolTimeCourseColorR", X::Volume, {L(31)}, "31"),
        Prop("StimulationProtocolTimeCourseColorG", X::Volume, {L(32)}, "32"),
        Prop("StimulationProtocolTimeCourseColorB", X::Volume, {L(33)}, "33"),
        Prop("StimulationProtocolTimeCourseThickness", X::Volume, {L(3)}, "3"),
        Prop("PositiveStatisticalValues", X::Volume, {L(0)}, "0"),
        Prop("NegativeStatisticalValues", X::Volume, {L(0)}, "0"),
        Prop("TwoSetContributionMaps", X::VtcVolume, {L(1)}, "1").Before(MscRunGlm),
        Prop("MatrixSizeX", X::Run, {L(99)}, "16"),
        Prop("MatrixSizeY", X::Run, {L(99)}, "16"),
        Prop("NrOfSlices", X::Run, {L(99)}, "8"),
        Prop("NrOfVolumes", X::Run, {L(99)}, std::to_string(kMscRunVolumes)),
        Prop("NrOfSkippedVolumes", X::Volume, {L(99)}, "-1"),
        Prop("SeparationOfSubjectPredictors", X::Volume, {L(1)}, "1"),
        Prop("SeparationOfStudyPredictors", X::Volume, {L(1)}, "1"),
        Prop("ZTransformationOfStudies", X::Volume, {L(3)}, "0"),

        // The document's own methods.
        Doc("Save", G::Document, X::Volume)
            .Before([](MscContext& c) {
                c.before = ReadText(c.doc->GetPathName());
                c.doc->m_pVMRData[0] = 250;
                // The voxel was written straight into the array, which tells the document nothing,
                // so the flag is raised by hand. Without that, the check that Save lowers it would
                // prove nothing.
                c.doc->SetModifiedFlag(true);
            })
            .Gives("")
            .Then([](MscContext& c) {
                EXPECT_NE(ReadText(c.doc->GetPathName()), c.before);
                // One voxel changed its value and nothing was added, so the file keeps its length.
                EXPECT_EQ(ReadText(c.doc->GetPathName()).size(), c.before.size());
                EXPECT_FALSE(c.doc->IsModified());
            }),
        Doc("SaveAs", G::Document, X::Volume, {S("{dir}copy.vmr")}).Gives("").Then([](MscContext& c) {
            // Nothing was changed in the document, so the copy must match the original byte for
            // byte. From then on the document goes by the new name.
            EXPECT_EQ(ReadText(c.dir + "copy.vmr"), ReadText(c.dir + "head.vmr"));
            EXPECT_EQ(c.doc->GetPathName(), c.dir + "copy.vmr");
        }),
        Doc("Close", G::Document, X::Volume).Gives("").Then([](MscContext& c) {
            EXPECT_FALSE(c.doc);
            EXPECT_EQ(c.world->manager->GetOpenDocumentCount(), 0);
            // Close leaves the file in place, in contrast to Remove.
            EXPECT_TRUE(fs::exists(c.dir + "head.vmr"));
        }),
        Doc("RefreshView", G::Document, X::Volume).Gives(""),
        Doc("SetCrossPosition", G::Document, X::Volume, {L(3), L(4), L(5)}).Gives("").Then([](MscContext& c) {
            // The arguments are slice, column and row, so 3, 4, 5 land in Z, X and Y in that
            // order. GetVoxelIntensity takes its position the same way.
            EXPECT_EQ(c.doc->m_fCursorZ, 3.0f);
            EXPECT_EQ(c.doc->m_fCursorX, 4.0f);
            EXPECT_EQ(c.doc->m_fCursorY, 5.0f);
        }),
        // Slice 1, column 2, row 3 of the volume holds 1 + 2 + 3.
        Doc("GetVoxelIntensity", G::Document, X::Volume, {L(1), L(2), L(3)}).Gives("6"),
        Doc("ConvertFuncToAMR", G::Document, X::Run, {S("{dir}func.amr")}).Gives("").Then(MscFileMade("{dir}func.amr", 100)),

        // The 3D tools and the surface window.
        Doc("SwitchToSurfaceModule", G::Surface, X::Ball).Gives("").Then([](MscContext& c) {
            EXPECT_NE(c.View(), nullptr);
        }),
        Doc("Show3DVolumeTools", G::Surface, X::Volume).Gives("").Then([](MscContext& c) {
            EXPECT_TRUE(VolumeToolsVisible(*c.doc));
        }),
        Doc("Hide3DVolumeTools", G::Surface, X::Volume)
            .Before([](MscContext& c) { Show3DVolumeTools(*c.doc); })
            .Gives("")
            .Then([](MscContext& c) { EXPECT_FALSE(VolumeToolsVisible(*c.doc)); }),
        Doc("LoadMesh", G::Surface, X::SurfaceMesh, {S("{dir}tetra.srf")})
            .Before(MscWriteTetrahedron)
            .Gives("")
            .Then([](MscContext& c) {
                ASSERT_NE(c.Mesh(), nullptr);
                EXPECT_EQ(c.Mesh()->NrOfVertices, 4);
                // The mesh made by the fixture is replaced, so one mesh with the tetrahedron's 4
                // vertices remains. AddMesh loads the same file and ends with 2.
                EXPECT_EQ(c.View()->m_nMeshes, 1);
            }),
        Doc("AddMesh", G::Surface, X::SurfaceMesh, {S("{dir}tetra.srf")})
            .Before(MscWriteTetrahedron)
            .Gives("")
            .Then([](MscContext& c) {
                ASSERT_NE(c.Mesh(), nullptr);
                EXPECT_EQ(c.View()->m_nMeshes, 2);
            }),
        Doc("SaveMesh", G::Surface, X::SurfaceMesh, {S("{dir}saved.srf")}).Gives("").Then(MscFileMade("{dir}saved.srf", 1000)),
        Doc("LoadViewingSettings", G::Surface, X::SurfaceMesh, {S("{dir}view.vwp")})
            .Before([](MscContext& c) {
                // Starts from the current parameters and changes only the rotation of this copy.
                // The view itself keeps its old angles until the member loads the file.
                SurfaceViewingParameters p = ViewingParametersOf(*c.View());
                p.rotation[0] = 10, p.rotation[1] = 20, p.rotation[2] = 30;
                std::string message;
                ASSERT_TRUE(WriteVwpFile(c.dir + "view.vwp", p, message)) << message;
            })
            .Gives("")
            .Then([](MscContext& c) {
                const SurfaceViewingParameters p = ViewingParametersOf(*c.View());
                // Three angles in one number: 10 * 10000 + 20 * 100 + 30 = 102030. Exchanged axes
                // would give another value.
                EXPECT_EQ(p.rotation[0] * 10000 + p.rotation[1] * 100 + p.rotation[2], 102030.0f);
            }),
        Doc("RefreshSurfaceWindow", G::Surface, X::SurfaceMesh).Gives(""),
        Doc("SetViewpointPosition", G::Surface, X::SurfaceMesh, {L(5), L(-10), L(300)})
            .Gives("")
            .Then(MscViewpoint(&SurfaceViewingParameters::translation, {5, -10, 300})),
        Doc("SetViewpointAngles", G::Surface, X::SurfaceMesh, {L(10), L(20), L(30)})
            .Gives("")
            .Then(MscViewpoint(&SurfaceViewingParameters::rotation, {10, 20, 30})),
        Doc("SliceMeshAxial", G::Surface, X::SurfaceMesh, {L(10)})
            .Gives("")
            .Then(MscMeshSlice(&SurfaceMesh::TransversalOn, &SurfaceMesh::TransversalPosition, 1010)),
        Doc("SliceMeshCoronal", G::Surface, X::SurfaceMesh, {L(11)})
            .Gives("")
            .Then(MscMeshSlice(&SurfaceMesh::CoronalOn, &SurfaceMesh::CoronalPosition, 1011)),
        Doc("SliceMeshSagittal", G::Surface, X::SurfaceMesh, {L(12)})
            .Gives("")
            .Then(MscMeshSlice(&SurfaceMesh::SagittalOn, &SurfaceMesh::SagittalPosition, 1012)),
        Doc("MeshSlicesOff", G::Surface, X::SurfaceMesh)
            .Before([](MscContext& c) { DocSliceMesh(*c.doc, kPlaneSagittal, 12); })
            .Gives("")
            .Then([](MscContext& c) {
                ASSERT_NE(c.Mesh(), nullptr);
                EXPECT_EQ(c.Mesh()->SagittalOn, 0);
                // Only the switch is cleared. The position 12 set in the Before step is kept, so
                // the slice could come back at the same place.
                EXPECT_EQ(c.Mesh()->SagittalPosition, 12);
            }),
        Doc("CreateSphereMesh", G::Surface, X::Surface).Gives("").Then([](MscContext& c) {
            ASSERT_NE(c.Mesh(), nullptr);
            EXPECT_EQ(c.Mesh()->NrOfVertices, 10242);
        }),
        Doc("PrepareBoundaryReconstruction", G::Surface, X::Ball)
            .Before([](MscContext& c) { c.before.assign(c.doc->m_pVMRData, c.doc->m_pVMRData + 24 * 24 * 24); })
            .Gives("")
            .Then([](MscContext& c) {
                // The ball volume has 24 * 24 * 24 = 13824 voxels of one byte. They are compared
                // with the copy taken before the call, and one changed voxel is enough.
                EXPECT_NE(std::string(c.doc->m_pVMRData, c.doc->m_pVMRData + 24 * 24 * 24), c.before);
            }),
        // The ball has no white matter for the estimate of the intensities:
        // the estimate says so and the removal goes on with its defaults.
        Doc("RemoveBridges", G::Surface, X::Ball, {S("{dir}source.vmr")})
            .Before(MscWriteBridgeSource)
            .Gives("")
            .Shows("ERROR: Not enough voxels (N > 100) marked with \"blue\" color (intensity 240)!")
            .Shows("Could not find peak in histogram!")
            .Then(MscBridgesRemoved),
        Doc("RemoveBridgesEx", G::Surface, X::Ball, {S("{dir}source.vmr"), L(100), L(200), L(150)})
            .Before(MscWriteBridgeSource)
            .Gives("")
            .Then(MscBridgesRemoved),
        Doc("ReconstructBoundary", G::Surface, X::Surface).Gives("").Then([](MscContext& c) {
            ASSERT_NE(c.Mesh(), nullptr);
            EXPECT_GT(c.Mesh()->NrOfVertices, 100);
        }),
        Doc("MorphMesh", G::Surface, X::SurfaceMesh, {L(5), L(5), F("0.2"), F("0.3"), L(90), L(1)})
            .Before([](MscContext& c) { c.vertices = c.Mesh()->VertexX; })
            .Gives("")
            .Then([](MscContext& c) {
                ASSERT_NE(c.Mesh(), nullptr);
                // The X coordinates alone serve as a sign that the vertices moved. They were
                // copied before the call, since the mesh is changed in place.
                EXPECT_NE(c.Mesh()->VertexX, c.vertices);
            }),
        Doc("InflateMesh", G::Surface, X::SurfaceMesh, {L(5), L(5), F("0.5"), S("{dir}reference.srf")})
            .Before([](MscContext& c) {
                // The mesh serves as its own reference. The file must exist before the call,
                // because the member fails without it, as the second half of this row shows.
                ASSERT_TRUE(DocSaveMesh(*c.doc, c.dir + "reference.srf"));
                c.vertices = c.Mesh()->VertexX;
            })
            .Gives("")
            .Then([](MscContext& c) {
                ASSERT_NE(c.Mesh(), nullptr);
                EXPECT_NE(c.Mesh()->VertexX, c.vertices);
                // Without its reference mesh nothing is inflated, and the
                // call says so (it used to answer success).
                const std::vector<float> inflated = c.Mesh()->VertexX;
                // This second call goes straight to the automation layer and not through the row's
                // route, so it runs the same way whichever route made the first one.
                const AutomationMember* m =
                    FindAutomationMember(AutomationInterface::Document, "InflateMesh", MemberKind::Method);
                AutomationValue result;
                std::string message;
                EXPECT_EQ(InvokeAutomationMember(*GetDocumentAutomation(*c.doc), *m,
                                                 {AutomationValue::Int(5), AutomationValue::Int(5),
                                                  AutomationValue::Double(0.5),
                                                  AutomationValue::String(c.dir + "missing.srf")},
                                                 result, &message),
                          E_FAIL);
                EXPECT_EQ(message, "InflateMesh: the reference mesh \"" + c.dir +
                                       "missing.srf\" was not loaded; the mesh was not inflated.");
                // The comparison is with the coordinates after the first, successful call, so the
                // failed one must not have moved anything.
                EXPECT_EQ(c.Mesh()->VertexX, inflated);
            }),

        // Layout, links, movies and the plot windows.
        Doc("SetLayoutRowsCols", G::Layout, X::Run, {L(2), L(3)}).Gives("").Then([](MscContext& c) {
            // 2 rows and 3 columns give 2 * 10 + 3 = 23, and exchanged arguments would give 32.
            EXPECT_EQ(c.doc->m_nLayoutRows * 10 + c.doc->m_nLayoutColumns, 23);
        }),
        Doc("SetZoomLevel", G::Layout, X::Volume, {L(2)}).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(c.doc->m_nZoomLevel, 2);
        }),
        Doc("LinkAMRFile", G::Layout, X::Run, {S("{dir}func.amr")})
            .Before([](MscContext& c) {
                AMRRescaleOptions options;
                options.newWidth = options.newHeight = 16;
                ASSERT_TRUE(c.doc->ConvertFuncToAMR(c.dir + "func.amr", options));
                // The conversion may leave a link to the file it wrote. With the field emptied, a
                // name found there afterwards can only come from the member.
                c.doc->m_strLoadAMRFile.clear();
            })
            .Gives("")
            .Then([](MscContext& c) { EXPECT_NE(c.doc->m_strLoadAMRFile.find("func.amr"), std::string::npos); }),
        Doc("LinkStimulationProtocol", G::Layout, X::VtcVolume, {S("{dir}task.prt")})
            .Before([](MscContext& c) {
                // The fixture already has two conditions with these names, so they are removed
                // first and the file alone brings them back.
                c.doc->ClearProtocol();
                GyStimulationProtocol p;
                p.AddProtocolCondition("Rest");
                // The inner call returns the index of the new condition, and the interval 2 to 4
                // is added to it. It differs from the fixture's intervals, so the expected 2 * 100
                // + 4 = 204 shows that the protocol came from the file.
                p.AddProtocolInterval(p.AddProtocolCondition("Task"), 2, 4);
                std::string message;
                ASSERT_TRUE(gy::WritePrtFile(c.dir + "task.prt", p, message)) << message;
            })
            .Gives("")
            .Then([](MscContext& c) {
                ASSERT_EQ(c.doc->m_nConditions, 2);
                EXPECT_EQ(c.doc->m_aConditions[1].anStart.at(0) * 100 + c.doc->m_aConditions[1].anEnd.at(0), 204);
            }),
        // Without a window system the window's picture cannot be read back.
        Doc("BeginRecordingSurfaceWindowMovie", G::Layout, X::SurfaceMesh, {S("{dir}movie.avi")})
            .Fails(E_FAIL, "no movie is being recorded into \"{dir}movie.avi\".")
            .Shows("Unable to get OpenGL bitmap from screen!"),
        Doc("EndRecordingSurfaceWindowMovie", G::Layout, X::SurfaceMesh)
            .Before([](MscContext& c) { c.View()->m_bRecordMovie = 1; })
            .Gives("")
            .Then([](MscContext& c) { EXPECT_EQ(c.View()->m_bRecordMovie, 0); }),
        Doc("ShowTimeCourseOfVoxel", G::Layout, X::VtcVolume, {L(7), L(6), L(5), S("tc")}).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(TimeCourseWindowsNamed(*c.doc, "tc").size(), 1u);
        }),
        Doc("ShowTimeCourseOfVoxelEx", G::Layout, X::VtcVolume,
            {L(7), L(6), L(5), S("tc"), L(1), L(30), L(40), L(320), L(200), L(1), L(0)})
            .Gives("")
            .Then(MscCourseWindowSize(QSize(320, 200))),
        Doc("MoveTimeCoursePlot", G::Layout, X::VtcVolume, {S("tc"), L(5), L(6), L(340), L(210)})
            .Before([](MscContext& c) { MscShowCourse(c, "tc"); })
            .Gives("")
            .Then(MscCourseWindowSize(QSize(340, 210))),
        Doc("CloseTimeCoursePlot", G::Layout, X::VtcVolume, {S("tc")})
            .Before(MscTwoCourses)
            .Gives("")
            .Then([](MscContext& c) {
                EXPECT_TRUE(TimeCourseWindowsNamed(*c.doc, "tc").empty());
                EXPECT_EQ(TimeCourseWindowsNamed(*c.doc, "other").size(), 1u);
            }),
        Doc("CloseAllTimeCoursePlots", G::Layout, X::VtcVolume)
            .Before(MscTwoCourses)
            .Gives("")
            .Then([](MscContext& c) { EXPECT_TRUE(TimeCourseWindowsOf(*c.doc).empty()); }),
        Doc("ShowEventRelatedAverage", G::Layout, X::VtcVolume, {S("avg"), S("{dir}events.avg")})
            .Before(MscAveragingWindow)
            .Gives("")
            .Then([](MscContext& c) {
                CROITimeCourseDlg* w = TimeCourseWindowsNamed(*c.doc, "avg").at(0);
                EXPECT_EQ(w->m_strAVGFile, c.dir + "events.avg");
                EXPECT_EQ(w->m_bEventRelatedAvg, 1);
                EXPECT_NE(w->AveragingWindow(), nullptr);
            }),
        Doc("ShowEventRelatedAverageEx", G::Layout, X::VtcVolume,
            {S("avg"), S("{dir}events.avg"), L(10), L(20), L(300), L(200)})
            .Before(MscAveragingWindow)
            .Gives("")
            .Then(MscAveragingPlotAt(QPoint(10, 20), QSize(300, 200))),
        Doc("MoveEventRelatedAveragePlot", G::Layout, X::VtcVolume, {S("avg"), L(40), L(0), L(200), L(150)})
            .Before([](MscContext& c) {
                MscAveragingWindow(c);
                // Opens the plot without giving it a place, so that the position and size checked
                // afterwards are the ones the member set.
                ASSERT_TRUE(DocShowEventRelatedAverage(*c.doc, "avg", c.dir + "events.avg", nullptr));
            })
            .Gives("")
            .Then(MscAveragingPlotAt(QPoint(40, 0), QSize(200, 150))),

        // The GLM, the protocol, the design and the slice order.
        Doc("LoadGLM", G::GlmDesign, X::VtcVolume, {S("{dir}task.glm")})
            .Before([](MscContext& c) {
                MscRunGlm(c);
                std::string message;
                ASSERT_TRUE(gy::SaveGLM(*c.doc, c.dir + "task.glm", message)) << message;
                // Clearing the design also drops the computed model, which the next line makes
                // sure of. The 2 predictors found after the call must therefore come from
                // task.glm.
                gy::ClearDesignMatrix(*c.doc);
                ASSERT_EQ(c.doc->m_GLM.predictors, 0);
            })
            .Gives("")
            .Then([](MscContext& c) { EXPECT_EQ(c.doc->m_GLM.predictors, 2); }),
        Doc("RunGLMFromProtocol", G::GlmDesign, X::VtcVolume).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(c.doc->m_GLM.predictors, 2);
            EXPECT_EQ(c.doc->m_GLM.predictorNames.at(0), "Task");
        }),
        Doc("SaveGLM", G::GlmDesign, X::VtcVolume, {S("{dir}saved.glm")}).Before(MscRunGlm).Gives("").Then(
            MscFileMade("{dir}saved.glm", 100)),
        Doc("ShowGLM", G::GlmDesign, X::VtcVolume)
            .Before([](MscContext& c) {
                MscRunGlm(c);
                std::string message;
                // Gives the contrast a weight for "Task" before the map is shown; one map is
                // expected to result and to be selected.
                ASSERT_TRUE(gy::SetContrastValue(*c.doc, "Task", 1, message)) << message;
            })
            .Gives("")
            .Then([](MscContext& c) {
                EXPECT_EQ(c.doc->m_nMaps, 1);
                EXPECT_NE(c.doc->m_pMap3D, nullptr);
                EXPECT_EQ(c.doc->m_nMaps2DSelected, 1);
            }),
        Doc("SelectPredictorInSet1", G::GlmDesign, X::VtcVolume, {L(1)}).Before(MscRunGlm).Gives("").Then(
            [](MscContext& c) { EXPECT_EQ(MscContrast(c, 1), std::vector<int>{1}); }),
        Doc("SelectPredictorInSet2", G::GlmDesign, X::VtcVolume, {L(1)}).Before(MscRunGlm).Gives("").Then(
            [](MscContext& c) { EXPECT_EQ(MscContrast(c, 1), std::vector<int>{-1}); }),
        Doc("SelectAllPredictors", G::GlmDesign, X::VtcVolume).Before(MscRunGlm).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(MscContrast(c, 1), std::vector<int>{1});
        }),
        Doc("DeselectAllPredictors", G::GlmDesign, X::VtcVolume)
            .Before([](MscContext& c) {
                MscRunGlm(c);
                // Everything is selected first, so the zeros found later are the member's doing
                // and not the starting state.
                gy::SelectAllPredictors(*c.doc);
            })
            .Gives("")
            .Then([](MscContext& c) { EXPECT_EQ(MscContrast(c, 2), (std::vector<int>{0, 0})); }),
        Doc("EnableTwoSetPredictorColours", G::GlmDesign, X::VtcVolume).Before(MscRunGlm).Gives("").Then(
            [](MscContext& c) { EXPECT_TRUE(c.doc->m_GLM.overlay.twoSetContribution); }),
        Doc("EnableTwoSetPredictorContrast", G::GlmDesign, X::VtcVolume)
            .Before([](MscContext& c) {
                MscRunGlm(c);
                // The setting is turned on first, so that finding it off afterwards shows that the
                // member changed it.
                gy::EnableTwoSetPredictors(*c.doc, true);
            })
            .Gives("")
            .Then([](MscContext& c) { EXPECT_FALSE(c.doc->m_GLM.overlay.twoSetContribution); }),
        Doc("ClearStimulationProtocol", G::GlmDesign, X::VtcVolume).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(c.doc->m_nConditions, 0);
        }),
        Doc("AddCondition", G::GlmDesign, X::VtcVolume, {S("Faces")}).Gives("").Then([](MscContext& c) {
            ASSERT_EQ(c.doc->m_nConditions, 3);
            EXPECT_EQ(c.doc->m_aConditions[2].strName, "Faces");
        }),
        Doc("AddInterval", G::GlmDesign, X::VtcVolume, {S("Task"), L(12), L(13)}).Gives("").Then([](MscContext& c) {
            const GyProtocolCondition& task = c.doc->m_aConditions.at(1);
            ASSERT_EQ(task.nIntervals, 3);
            // The new interval comes last, at index 2, and is not sorted in: 12 to 13 lies between
            // the fixture's 6 to 10 and 16 to 20. It is checked as 12 * 100 + 13 = 1213.
            EXPECT_EQ(task.anStart[2] * 100 + task.anEnd[2], 1213);
        }),
        Doc("SetConditionColor", G::GlmDesign, X::VtcVolume, {S("Task"), L(255), L(10), L(20)}).Gives("").Then(
            [](MscContext& c) {
                const int* rgb = c.doc->m_aConditions.at(1).color;
                EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{255, 10, 20}));
            }),
        Doc("SaveStimulationProtocol", G::GlmDesign, X::VtcVolume, {S("{dir}saved.prt")}).Gives("").Then(
            [](MscContext& c) {
                // The two blanks after the colon are part of the file's layout, so the search text
                // has to keep them.
                EXPECT_NE(ReadText(c.dir + "saved.prt").find("NrOfConditions:  2"), std::string::npos);
            }),
        Doc("ClearDesignMatrix", G::GlmDesign, X::VtcVolume).Before(MscTaskDesign).Gives("").Then([](MscContext& c) {
            EXPECT_TRUE(c.doc->m_GLMDesign.designNames.empty());
        }),
        Doc("AddPredictor", G::GlmDesign, X::VtcVolume, {S("Faces")}).Gives("").Then([](MscContext& c) {
            EXPECT_EQ(c.doc->m_GLMDesign.designNames, std::vector<std::string>{"Faces"});
        }),
        Doc("SetPredictorValuesFromCondition", G::GlmDesign, X::VtcVolume, {S("Task"), S("Task"), F("1")})
            .Before(MscAddPredictor("Task"))
            .Gives("")
            .Then([](MscContext& c) { EXPECT_EQ(MscIndex(c.doc->m_GLMDesign.designValues, 1.0f), 10); }),
        Doc("SetPredictorValues", G::GlmDesign, X::VtcVolume, {S("Drift"), L(2), L(4), F("0.5")})
            .Before(MscAddPredictor("Drift"))
            .Gives("")
            .Then([](MscContext& c) { EXPECT_EQ(MscIndex(c.doc->m_GLMDesign.designValues, 0.5f), 3); }),
        Doc("ApplyHemodynamicResponseFunctionToPredictor", G::GlmDesign, X::VtcVolume, {S("Task")})
            .Before(MscTaskDesign)
            .Gives("")
            .Then([](MscContext& c) { EXPECT_LT(MscIndex(c.doc->m_GLMDesign.designValues, 1.0f), 10); }),
        Doc("LoadSingleStudyGLMDesignMatrix", G::GlmDesign, X::VtcVolume, {S("{dir}design.rtc")})
            .Before([](MscContext& c) {
                MscSaveDesign(c);
                // The design is still in the document after being saved, so it is cleared to let
                // the loaded file be the only source of what is checked.
                gy::ClearDesignMatrix(*c.doc);
            })
            .Gives("")
            .Then([](MscContext& c) {
                EXPECT_EQ(c.doc->m_GLMDesign.designNames, std::vector<std::string>{"Task"});
                // Volumes 6 to 10 and 16 to 20 make ten values of 1, so the values came back from
                // the file along with the name.
                EXPECT_EQ(MscIndex(c.doc->m_GLMDesign.designValues, 1.0f), 10);
            }),
        Doc("SaveSingleStudyGLMDesignMatrix", G::GlmDesign, X::VtcVolume, {S("{dir}saved.rtc")})
            .Before(MscTaskDesign)
            .Gives("")
            .Then([](MscContext& c) { EXPECT_NE(ReadText(c.dir + "saved.rtc").find("\"Task\""), std::string::npos); }),
        Doc("ComputeSingleStudyGLM", G::GlmDesign, X::VtcVolume).Before(MscTaskDesign).Gives("").Then(
            [](MscContext& c) { EXPECT_GE(c.doc->m_GLM.predictors, 1); }),
        Doc("ClearContrast", G::GlmDesign, X::VtcVolume)
            .Before([](MscContext& c) {
                MscRunGlm(c);
                // A contrast with weights in it is needed to see that the member sets them back to
                // 0.
                gy::SelectAllPredictors(*c.doc);
            })
            .Gives("")
            .Then([](MscContext& c) { EXPECT_EQ(MscContrast(c, 1), std::vector<int>{0}); }),
        Doc("SetContrastValue", G::GlmDesign, X::VtcVolume, {S("Task"), L(-1)}).Before(MscRunGlm).Gives("").Then(
            [](MscContext& c) { EXPECT_EQ(MscContrast(c, 1), std::vector<int>{-1}); }),
        Doc("ClearMultiStudyGLMDefinition", G::GlmDesign, X::VtcVolume)
            .Before(MscOneStudy)
            .Gives("")
            .Then([](MscContext& c) { EXPECT_EQ(c.doc->m_MultiStudyDef.Studies(), 0); }),
        Doc("AddStudyAndDesignMatrix", G::GlmDesign, X::VtcVolume, {S("{vtc}"), S("{dir}design.rtc")})
            .Before(MscSaveDesign)
            .Gives("")
            .Then([](MscContext& c) {
                EXPECT_EQ(c.doc->m_MultiStudyDef.studyFiles, std::vector<std::string>{c.vtc});
            }),
        Doc("ComputeMultiStudyGLM", G::GlmDesign, X::VtcVolume, {S("{dir}multi.glm")})
            .Before(MscOneStudy)
            .Gives("")
            .Then([](MscContext& c) { EXPECT_GE(c.doc->m_GLM.predictors, 1); }),
        Doc("LoadMultiStudyGLMDefinitionFile", G::GlmDesign, X::VtcVolume, {S("{dir}def.mdm")})
            .Before([](MscContext& c) {
                MscOneStudy(c);
                std::string message;
                ASSERT_TRUE(gy::SaveMultiStudyGLMDefinitionFile(*c.doc, c.dir + "def.mdm", message)) << message;
                // Saved and then cleared, so the one study counted afterwards was read from
                // def.mdm.
                gy::ClearMultiStudyGLMDefinition(*c.doc);
            })
            .Gives("")
            .Then([](MscContext& c) { EXPECT_EQ(c.doc->m_MultiStudyDef.Studies(), 1); }),
        Doc("SaveMultiStudyGLMDefinitionFile", G::GlmDesign, X::VtcVolume, {S("{dir}saved.mdm")})
            .Before(MscOneStudy)
            .Gives("")
            .Then(MscFileMade("{dir}saved.mdm", 10)),
        Doc("ReverseSliceOrder", G::GlmDesign, X::Run)
            .Before([](MscContext& c) { c.slices = MscSlices(c); })
            .Gives("")
            .Then([](MscContext& c) {
                std::vector<std::string> reversed(c.slices.rbegin(), c.slices.rend());
                // The comparison stands inside EXPECT_TRUE, so a failure does not print the binary
                // contents of the slice files.
                EXPECT_TRUE(MscSlices(c) == reversed);
            }),
        Doc("UninterleaveSliceOrder", G::GlmDesign, X::Run)
            .Before([](MscContext& c) { c.slices = MscSlices(c); })
            .Gives("")
            .Then([](MscContext& c) {
                // Slices 1, 3, 5, 7 were taken first, then 2, 4, 6, 8.
                const std::vector<std::string> after = MscSlices(c);
                EXPECT_TRUE(after != c.slices);
                // The order must have changed, yet both lists must hold the same slices. A
                // multiset ignores order but counts duplicates, so a slice that was lost or
                // written twice is noticed.
                EXPECT_TRUE(std::multiset<std::string>(after.begin(), after.end()) ==
                            std::multiset<std::string>(c.slices.begin(), c.slices.end()));
            }),

        // Preprocessing of the run and of the VTC.
        Doc("SliceTimeCorrection", G::Preprocessing, X::Run, {L(0)}).Gives("").Then(MscMadeProject()),
        Doc("SliceTimeCorrectionEx", G::Preprocessing, X::Run, {L(2500), L(300), L(0), L(1), S("stc.fmr"), S("stc-")})
            .Gives("")
            .Then(MscMadeProject("stc.fmr", "stc-")),
        Doc("TemporalSmoothingFD2D", G::Preprocessing, X::Run, {L(1), L(3)})
            .Before(MscKeepSlices)
            .Gives("")
            .Then(MscChangedInPlace),
        Doc("TemporalSmoothingFD2DEx", G::Preprocessing, X::Run, {L(1), L(3), S("tfd.fmr"), S("tfd-")})
            .Gives("")
            .Then(MscMadeProject("tfd.fmr", "tfd-")),
        Doc("SpatialSmoothingFD2D", G::Preprocessing, X::Run, {L(1), L(3)})
            .Before(MscKeepSlices)
            .Gives("")
            .Then(MscChangedInPlace),
        Doc("SpatialSmoothingFD2DEx", G::Preprocessing, X::Run, {L(1), L(3), S("sfd.fmr"), S("sfd-")})
            .Gives("")
            .Then(MscMadeProject("sfd.fmr", "sfd-")),
        Doc("CreateVTC", G::Preprocessing, X::RunAndVolume, {S("{dir}run.fmr"), S("{dir}run.trf"), S(""), S(""), S("made.vtc")})
            .Gives("")
            .Then([](MscContext& c) {
                // The row passes the bare name made.vtc. It is expected in the run's folder,
                // although the open volume lies in another one.
                EXPECT_EQ(c.doc->m_strVTCFile, c.dir + "made.vtc");
                EXPECT_EQ(c.doc->m_nVTCVolumes, kMscRunVolumes);
                EXPECT_GT(fs::file_size(c.dir + "made.vtc"), 100u);
            }),
        Doc("MotionCorrection3D", G::Preprocessing, X::Run).Gives("").Then(MscMadeProject()),
        Doc("MotionCorrection3DEx", G::Preprocessing, X::Run, {S(""), S(""), L(0), L(1), L(3), L(0), L(0)})
            .Gives("")
            .Then(MscMadeProject()),
        Doc("TemporalSmoothingFD3D", G::Preprocessing, X::VtcVolume, {L(1), L(3)})
            .Gives("")
            .Then(MscSmoothedVtc("run_FTS-1-3.vtc")),
        Doc("SpatialSmoothingFD3D", G::Preprocessing, X::VtcVolume, {L(1), L(2)})
            .Gives("")
            .Then(MscSmoothedVtc("run_FSS-1-2.vtc")),
        Doc("TemporalSmoothingFD3DEx", G::Preprocessing, X::VtcVolume, {L(1), L(3), S(""), S("{dir}tsmooth.vtc")})
            .Gives("")
            .Then(MscFileMade("{dir}tsmooth.vtc", 100)),
        Doc("SpatialSmoothingFD3DEx", G::Preprocessing, X::VtcVolume, {L(1), L(2), S(""), S("{dir}ssmooth.vtc")})
            .Gives("")
            .Then(MscFileMade("{dir}ssmooth.vtc", 100)),
        Doc("LinkVTC", G::Preprocessing, X::Volume, {S("{vtc}"), L(1)})
            .Before([](MscContext& c) {
                // The plain volume fixture has no VTC, so the row writes one itself. The folder
                // object is kept in the context so that the file is still there during the call,
                // and setting c.vtc gives {vtc} in the arguments its value. This works because the
                // arguments are expanded after the Before step.
                c.stat = std::make_unique<stattest::StatTempFolder>();
                c.vtc = stattest::WriteStatVtc(*c.stat, 4, 4, 4, kMscVtcVolumes,
                                               [](int z, int y, int x, int v) { return std::uint16_t(900 + x + y + z + v); },
                                               nullptr, 0);
            })
            .Gives("")
            .Then([](MscContext& c) {
                EXPECT_EQ(c.doc->m_strVTCFile, c.vtc);
                EXPECT_EQ(c.doc->m_nVTCVolumes, kMscVtcVolumes);
            }),
        Doc("SetVoxelIntensity", G::Preprocessing, X::Volume, {L(1), L(2), L(3), L(77)}).Gives("").Then([](MscContext& c) {
            // Slice 1, row 3, column 2 of a volume with 16 voxels to a side: (1 * 16 + 3) * 16 + 2
            // = 306. Columns run fastest, then rows, then slices.
            EXPECT_EQ(c.doc->m_pVMRData[(1 * 16 + 3) * 16 + 2], 77);
        }),
        Doc("SpatialGaussianSmoothing", G::Preprocessing, X::Run, {F("4"), S("mm")}).Gives("").Then(MscMadeProject()),
        Doc("SpatialGaussianSmoothingEx", G::Preprocessing, X::Run, {F("4"), S("mm"), L(1), L(0), S("sg.fmr"), S("sg-")})
            .Gives("")
            .Then(MscMadeProject("sg.fmr", "sg-")),
        Doc("TemporalGaussianSmoothing", G::Preprocessing, X::Run, {F("4"), S("s")}).Gives("").Then(MscMadeProject()),
        Doc("TemporalGaussianSmoothingEx", G::Preprocessing, X::Run, {F("4"), S("s"), L(1), S("tg.fmr"), S("tg-")})
            .Gives("")
            .Then(MscMadeProject("tg.fmr", "tg-")),
        Doc("LinearTrendRemoval", G::Preprocessing, X::Run).Gives("").Then(MscMadeProject()),
        Doc("LinearTrendRemovalEx", G::Preprocessing, X::Run, {S("ltr.fmr"), S("ltr-")})
            .Gives("")
            .Then(MscMadeProject("ltr.fmr", "ltr-")),
        Doc("TemporalHighPassFilter", G::Preprocessing, X::Run, {F("2"), S("cycles")}).Gives("").Then(MscMadeProject()),
        Doc("TemporalHighPassFilterEx", G::Preprocessing, X::Run, {F("2"), S("cycles"), S("hp.fmr"), S("hp-")})
            .Gives("")
            .Then(MscMadeProject("hp.fmr", "hp-")),
    };
    return rows;
}

const MscRow* MscFindRow(AutomationInterface iface, const std::string& name)
{
    // Both interface and name have to match. The result points into the static table, so it stays
    // valid, and it is null for a name that has no row.
    for (const MscRow& row : MscRows())
        if (row.iface == iface && row.name == name)
            return &row;
    return nullptr;
}

// ---- the fixtures -------------------------------------------------------------

void MscWriteProtocol(const std::string& path)
{
    GyStimulationProtocol p;
    p.AddProtocolCondition("Rest");
    // Adding a condition returns its index, which the interval needs. "Rest" stays without an
    // interval.
    const int task = p.AddProtocolCondition("Task");
    p.AddProtocolInterval(task, 3, 5);
    std::string message;
    ASSERT_TRUE(gy::WritePrtFile(path, p, message)) << message;
}

void MscOpenRun(MscContext& c, bool openRun)
{
    // The context owns the run, so its folder and files last as long as the context does.
    c.run = std::make_unique<vtctest::RunFixture>("gy_member_sound_call", vtctest::kCols, vtctest::kRows,
                                                  vtctest::kSlices, kMscRunVolumes);
    // From here on {dir} means the folder of the run and no longer the one of the world. The
    // scripts and their output still use the world's folder.
    c.dir = c.run->dir.string() + "/";
    MscWriteProtocol(c.dir + "task.prt");
    // The run is then only present as files and c.doc stays unset, so the caller can open another
    // document in its place.
    if (!openRun)
        return;
    c.doc = c.world->Open(c.dir + "run.fmr");
    ASSERT_TRUE(c.doc);
    // The values fit together, as the preprocessing steps use them: 8 slices at 300 take 2400,
    // which is within the TR of 2500. The thickness of 4 and the gap of 1 make up the distance of
    // 5 set below.
    c.doc->m_fTR = 2500.0f;
    c.doc->m_fInterSliceTime = 300.0f;
    c.doc->m_fInplaneResolutionX = c.doc->m_fInplaneResolutionY = 3.0f;
    c.doc->m_fSliceThickness = 4.0f;
    c.doc->m_fSliceGap = 1.0f;
    c.doc->m_fSliceDistance = 5.0f;
}

// The ball brain.vmr, open. A surface window may be opened on it: without a
// window system that window has no GL context, and hidden it is not flushed
// through it.
void MscOpenBall(MscContext& c)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        c.world->window->hide();
    // The rows count on this size: a copy of the voxels covers 24 * 24 * 24 of them.
    scripttest::WriteBallVolume(c.dir + "brain.vmr", 24, 6.0f);
    c.doc = c.world->Open(c.dir + "brain.vmr");
}

void MscOpenSurface(MscContext& c, bool mesh)
{
    MscOpenBall(c);
    ASSERT_TRUE(c.doc);
    // The order matters. The volume is segmented first, then the surface window is opened, and
    // only then can a mesh be reconstructed from the boundary in that window.
    ASSERT_TRUE(PrepareSegmentationBoundary(*c.doc, 100, 240, 3000000));
    ASSERT_TRUE(DocSwitchToSurfaceModule(*c.doc));
    // Left out for rows that make their own mesh, ReconstructBoundary and CreateSphereMesh, so
    // that a mesh found afterwards is theirs.
    if (mesh) {
        ASSERT_TRUE(DocReconstructBoundary(*c.doc, 400000));
    }
}

// Sets up everything a call needs. Route and world come first, because MscBuild already takes its
// folder from the world, and the row's own step comes last, because it works on the fixture's
// document.
void MscBuildRow(MscContext& c, AutomationWorld& world, MscRoute route, MscFixture fixture, const MscStep& prepare)
{
    c.route = route;
    c.world = &world;
    MscBuild(c, fixture);
    // An ASSERT that fails in MscBuild only leaves that function, so the failure is asked for
    // here. Otherwise the step would go on with a document that may not be open. The step itself
    // may be empty, as many rows have none.
    if (!::testing::Test::HasFatalFailure() && prepare)
        prepare(c);
}

void MscBuild(MscContext& c, MscFixture fixture)
{
    // The default folder. MscOpenRun replaces it for the fixtures with a run.
    c.dir = c.world->folder;
    switch (fixture) {
    case MscFixture::None: break;
    case MscFixture::Volume: c.doc = c.world->Open(c.world->Volume("head.vmr", 16)); break;
    case MscFixture::Run: MscOpenRun(c, true); break;
    case MscFixture::RunAndVolume:
        // The run is written but not opened. The anatomical volume becomes the document, as
        // CreateVTC works on a volume and reads the run from its files.
        MscOpenRun(c, false);
        c.doc = c.world->Open(c.world->Volume("anat.vmr", 64));
        break;
    case MscFixture::VtcVolume: {
        c.doc = c.world->Open(c.world->Volume("head.vmr", 16));
        ASSERT_TRUE(c.doc);
        // Kept in the context, because the document and several rows go on using the file in this
        // folder.
        c.stat = std::make_unique<stattest::StatTempFolder>();
        // Blocks of 5 volumes off and on, strong in half of the voxels.
        c.vtc = stattest::WriteStatVtc(
            *c.stat, 4, 4, 4, kMscVtcVolumes,
            [](int z, int y, int x, int v) {
                // The base is 1000, the remainder adds a pattern from 0 to 36, and 40 more come in
                // odd blocks of 5 volumes where x is below 2. At x = y = z = 0, volume 7 gives 77
                // % 13 = 12, so 1000 + 36 + 40 = 1076, while volume 0 gives 1000.
                return std::uint16_t(1000 + 3 * ((x * 7 + y * 5 + z * 3 + v * 11) % 13) + (x < 2 && (v / 5) % 2 ? 40 : 0));
            },
            nullptr, 0);
        ASSERT_FALSE(c.vtc.empty());
        c.doc->m_fTR = 2000.0f;
        // Reading the reference comes first and its data second, and either failing ends the
        // set-up.
        ASSERT_TRUE(c.doc->LoadVTC(c.vtc));
        ASSERT_TRUE(c.doc->LoadDataOfReferencedVTC());
        c.doc->AddProtocolCondition("Rest");
        const int task = c.doc->AddProtocolCondition("Task");
        // Counted from 1, volumes 6 to 10 and 16 to 20 are the ones with v / 5 odd in the formula
        // above, so the condition matches the stronger blocks. Changing one without the other
        // would take the effect out of the GLM rows.
        c.doc->AddProtocolInterval(task, 6, 10);
        c.doc->AddProtocolInterval(task, 16, 20);
        break;
    }
    case MscFixture::Ball: MscOpenBall(c); break;
    case MscFixture::Surface: MscOpenSurface(c, false); break;
    case MscFixture::SurfaceMesh: MscOpenSurface(c, true); break;
    case MscFixture::FunctionalSeries:
    case MscFixture::AnatomicalSeries: {
        c.scratch = std::make_unique<dcmtest::TempDir>();
        const std::string src = c.dir + "src";
        fs::create_directories(src);
        // The creation rows pass {dir}target/ as the folder for their result, and it is made ahead
        // of the call.
        fs::create_directories(c.dir + "target");
        std::string error;
        // The functional series has 4 volumes of 3 slices and the anatomical one 8 images, each
        // image 16 x 16. The creation rows repeat these numbers in their arguments, so both places
        // have to change together.
        if (fixture == MscFixture::FunctionalSeries)
            ASSERT_TRUE(creationtest::WriteFunctionalSeries(src, *c.scratch, 4, 3, 16, 16, c.series, error)) << error;
        else
            ASSERT_TRUE(creationtest::WriteAnatomicalSeries(src, *c.scratch, 8, 16, 16, c.series, error)) << error;
        // The value behind {first}: a creation member gets the first file and finds the others
        // from there.
        c.first = c.series.paths.front();
        break;
    }
    }
    // An ASSERT in a helper such as MscOpenBall returns only from that helper, so the result is
    // checked once more here. The three fixtures named are left out because they open no document.
    if (fixture != MscFixture::None && fixture != MscFixture::FunctionalSeries &&
        fixture != MscFixture::AnatomicalSeries) {
        ASSERT_TRUE(c.doc) << "the fixture's document did not open";
    }
}

// ---- the three routes -----------------------------------------------------------



const AutomationMember* MscGetter(const MscRow& row)
{
    return FindAutomationMember(row.iface, row.name, MemberKind::PropertyGet);
}
// Null for a property, and the routes use that to decide between one call and a put followed by a
// read.
const AutomationMember* MscMethod(const MscRow& row)
{
    return FindAutomationMember(row.iface, row.name, MemberKind::Method);
}

const char* MscObjectName(AutomationInterface iface)
{
    // These are the variable names that both script texts declare, so they must be changed
    // together with them.
    return iface == AutomationInterface::Application  ? "app"
           : iface == AutomationInterface::Collection ? "docs"
                                                      : "doc";
}

// Joins the arguments as script source: "avg" and 10 become 'avg', 10 in JavaScript and "avg", 10
// in VBScript. Numbers are inserted as they are written in the row. Strings are quoted but not
// escaped, so a row's text must not contain the quote character itself.
std::string MscScriptArgs(const MscContext& c, const std::vector<MscArg>& args, bool vbs)
{
    std::string text;
    for (const MscArg& a : args) {
        if (!text.empty())
            text += ", ";
        if (a.type == 's')
            text += vbs ? "\"" + c.Expand(a.value) + "\"" : "'" + c.Expand(a.value) + "'";
        else
            text += a.value;
    }
    return text;
}

// The position counts from 1, as docs.Item expects it. That leaves 0 free to mean that there is no
// document, and the scripts then leave doc without an object.
int MscDocumentIndex(const MscContext& c)
{
    const std::vector<CGyroluxDoc*> docs = AutomationDocuments();
    for (std::size_t i = 0; i < docs.size(); ++i)
        if (docs[i] == c.doc.data())
            return static_cast<int>(i) + 1;
    return 0;
}

std::vector<std::string> MscBoxTexts(const MessageRecorder& rec)
{
    // The question to save what a step replaces (answered No by the callers
    // here) is no message of the member's own.
    std::vector<std::string> texts;
    // rfind with position 0 only matches at the start, so a message that merely mentions these
    // words further on is kept.
    for (const MessageRecorder::Entry& e : rec.Entries())
        if (e.text.rfind("Save changes to ", 0) != 0)
            texts.push_back(e.text);
    return texts;
}

// Takes apart the one line a script writes. "ok|object" gives the value "object".
// "err|-2147467259|text" gives the number between the bars and the rest as description.
MscOutcome MscParse(const std::string& text)
{
    MscOutcome o;
    if (text.rfind("ok|", 0) == 0) {
        o.ok = true;
        o.value = text.substr(3);
    } else if (text.rfind("err|", 0) == 0) {
        // The search starts behind "err|" and stops at the next bar, so a description may contain
        // bars of its own. Without a second bar the whole rest is the number and the description
        // stays empty.
        const std::size_t bar = text.find('|', 4);
        o.number = text.substr(4, bar == std::string::npos ? std::string::npos : bar - 4);
        if (bar != std::string::npos)
            o.description = text.substr(bar + 1);
    } else {
        // Reached when the script stopped before it could report, for example because the set-up
        // lines failed. The number "none" cannot be mistaken for an error code.
        o.description = "the script wrote no outcome: \"" + text + "\"";
        o.number = "none";
    }
    return o;
}

// Builds a script that makes the row's one call and writes the outcome to out.txt. A property row
// becomes a put and a read, such as doc.MapThreshold = 2.5; r = doc.MapThreshold; and a row
// without arguments is only read.
std::string MscJavaScript(const MscContext& c, const MscRow& row)
{
    const std::string object = MscObjectName(row.iface);
    const std::string member = object + "." + row.name;
    std::string call;
    // The enumerator is not called by its name but used through the language's own loop, so this
    // case has to come before the other two. The count in brackets, [2] for two documents, is the
    // same text the other routes produce.
    if (row.name == std::string("_NewEnum"))
        call = "var n = 0; for (var e = new Enumerator(docs); !e.atEnd(); e.moveNext()) ++n; r = '[' + n + ']';";
    else if (MscMethod(row))
        call = "r = " + member + "(" + MscScriptArgs(c, row.args, false) + ");";
    else
        call = (row.args.empty() ? std::string() : member + " = " + MscScriptArgs(c, row.args, false) + "; ") + "r = " +
               member + ";";
    const int index = MscDocumentIndex(c);
    // The output file and the objects are created outside the try block, so an error there is not
    // taken for an error of the member: the file stays empty and MscParse reports that no outcome
    // was written. show turns undefined and null into empty text, which is what rows of members
    // without a result expect.
    return "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
           "var out = fso.CreateTextFile('" + c.world->folder + "out.txt', true);\n"
           "var app = new ActiveXObject('Gyrolux.1');\n"
           "var docs = app.Documents;\n"
           "var doc = " + (index ? "docs.Item(" + std::to_string(index) + ")" : std::string("null")) + ";\n"
           "function show(v) { if (v === undefined || v === null) return ''; "
           "if (typeof v == 'object' || typeof v == 'function') return 'object'; return String(v); }\n"
           "var r;\n"
           "try { " + call + " out.Write('ok|' + show(r)); }\n"
           "catch (e) { out.Write('err|' + e.number + '|' + e.description); }\n"
           "out.Close();\n";
}

// Does the same as MscJavaScript, but VBScript needs to know the kind of result beforehand,
// because it decides how the call has to be written.
std::string MscVBScript(const MscContext& c, const MscRow& row)
{
    const std::string object = MscObjectName(row.iface);
    const std::string member = object + "." + row.name;
    std::string call;
    const AutomationMember* method = MscMethod(row);
    const AutomationMember* getter = MscGetter(row);
    // A row's name must therefore be a method or a readable property, as the getter is used
    // without a further check when there is no method.
    const ValueType result = method ? method->result : getter->result;
    // VBScript stores an object reference only with Set. A variant is treated the same way.
    const std::string assign = result == ValueType::Object || result == ValueType::Variant ? "Set r = " : "r = ";
    // For Each asks for the enumerator itself. Of the cases below, a method without a result is
    // written as a statement with no parentheses, since VBScript does not accept them around
    // several arguments there; one with a result needs them.
    if (row.name == std::string("_NewEnum"))
        call = "n = 0\nFor Each e In docs\nn = n + 1\nNext\nr = \"[\" & n & \"]\"\n";
    else if (method && result == ValueType::Void)
        call = member + (row.args.empty() ? "" : " " + MscScriptArgs(c, row.args, true)) + "\n";
    else if (method)
        call = assign + member + (row.args.empty() ? "" : "(" + MscScriptArgs(c, row.args, true) + ")") + "\n";
    else
        call = (row.args.empty() ? std::string() : member + " = " + MscScriptArgs(c, row.args, true) + "\n") + assign +
               member + "\n";
    const int index = MscDocumentIndex(c);
    // Errors are only held back from "On Error Resume Next" onwards, after the objects were
    // fetched. Err keeps its number through later lines that succeed, so a put that failed is
    // still reported although the read after it runs.
    return "Dim fso, out, app, docs, doc, r, n, e\n"
           "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
           "Set out = fso.CreateTextFile(\"" + c.world->folder + "out.txt\", True)\n"
           "Set app = CreateObject(\"Gyrolux.1\")\n"
           "Set docs = app.Documents\n" +
           (index ? "Set doc = docs.Item(" + std::to_string(index) + ")\n" : std::string()) +
           "On Error Resume Next\n" + call +
           "If Err.Number <> 0 Then\n"
           "  out.Write \"err|\" & Err.Number & \"|\" & Err.Description\n"
           "Else\n"
           "  out.Write \"ok|\" & Show(r)\n"
           "End If\n"
           "out.Close\n"
           "Function Show(v)\n"
           "  If IsObject(v) Then\n"
           "    If v Is Nothing Then\n"
           "      Show = \"\"\n"
           "    Else\n"
           "      Show = \"object\"\n"
           "    End If\n"
           "  ElseIf IsEmpty(v) Then\n"
           "    Show = \"\"\n"
           "  Else\n"
           "    Show = CStr(v)\n"
           "  End If\n"
           "End Function\n";
}

// Runs the row through a script file. Script and output lie in the world's folder, which is also
// where the generated text writes, and not in c.dir, which may be the folder of a run.
MscOutcome MscRunScript(MscContext& c, const MscRow& row)
{
    const bool vbs = c.route == MscRoute::VBScript;
    const std::string script = c.world->folder + (vbs ? "call.vbs" : "call.js");
    WriteText(script, vbs ? MscVBScript(c, row) : MscJavaScript(c, row));
    // Removes the output of an earlier call, so that a script that writes nothing cannot pass with
    // the old outcome.
    fs::remove(c.world->folder + "out.txt");
    MessageRecorder rec;
    // A step that replaces what the script changed (a protocol, a volume)
    // asks first; the scripts here decline to save it.
    rec.AnswerEvery("Save changes to ", IDNO);
    // The ticks enclose the whole run of the script. The rows for GetTime and Sleep use them as
    // bounds.
    c.tickBefore = AutomationTickCount();
    RunScriptLaunchedByProgram(script);
    c.tickAfter = AutomationTickCount();
    MscOutcome o = MscParse(ReadText(c.world->folder + "out.txt"));
    o.boxes = MscBoxTexts(rec);
    return o;
}

// Run after a call to see that the program still answers on the bus. The number of documents is
// asked for because it can be read whether or not a document is still open.
void MscExpectTheNextCallAnswered(MscContext& c, QDBusConnection& client)
{
    QDBusMessage next = QDBusMessage::createMethodCall(QStringLiteral("com.sulcanet.Gyrolux"),
                                                       QString::fromLatin1(kBusDocumentsPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    next.setArguments({QString::fromStdString(BusInterfaceName(AutomationInterface::Collection)),
                       QStringLiteral("Count")});
    // (This process serves the call: the client waits while the events run.)
    QDBusPendingCall pending = client.asyncCall(next, 10000);
    EXPECT_TRUE(gytest::WaitFor([&pending] { return pending.isFinished(); }, 10000)) << "no answer";
    const QDBusMessage reply = pending.reply();
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Time-course windows that the row left open are deleted here. After Close or Remove there is
    // no document, and so nothing to look through.
    if (c.doc)
        for (CROITimeCourseDlg* w : TimeCourseWindowsOf(*c.doc))
            delete w;
}

// The bus tells arguments apart by type, so 'l' has to go out as an integer and 'f' as a double.
// Anything else is sent as a string with its placeholders expanded.
QVariant MscBusArg(const MscContext& c, const MscArg& a)
{
    switch (a.type) {
    case 'l': return QVariant(std::stoi(a.value));
    case 'f': return QVariant(std::stod(a.value));
    default: break;
    }
    return QVariant(QString::fromStdString(c.Expand(a.value)));
}

// Brings a reply into the same text the scripts write, so that one expected value serves all
// routes.
std::string MscBusText(const QVariant& v)
{
    // The Get call of the properties interface wraps its answer in a variant, so the content is
    // unpacked and passed through this function again.
    if (v.metaType() == QMetaType::fromType<QDBusVariant>())
        return MscBusText(v.value<QDBusVariant>().variant());
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        const QString path = v.value<QDBusObjectPath>().path();
        // A D-Bus path cannot be empty, so "/" stands for no object and becomes empty text, like
        // null in the scripts.
        return path == QLatin1String("/") ? std::string() : std::string("object");
    }
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        QList<QDBusObjectPath> paths;
        // Lists arrive still packed and have to be read out by type. They are taken as lists of
        // object paths, and only their number counts: two documents give [2].
        v.value<QDBusArgument>() >> paths;
        return "[" + std::to_string(paths.size()) + "]";
    }
    if (v.metaType() == QMetaType::fromType<double>())
        return QString::number(v.toDouble()).toStdString();
    return v.toString().toStdString();
}

// Makes the row's call as a bus client. Document rows need c.doc to be open, because the object
// path is asked from the server for that document.
MscOutcome MscRunBus(MscContext& c, const MscRow& row, PrivateBusServer& served, QDBusConnection& client)
{
    const QString service = QStringLiteral("com.sulcanet.Gyrolux");
    const QString path = row.iface == AutomationInterface::Application  ? QString::fromLatin1(kBusApplicationPath)
                         : row.iface == AutomationInterface::Collection ? QString::fromLatin1(kBusDocumentsPath)
                                                                        : served.server.DocumentPath(*c.doc);
    const QString iface = QString::fromStdString(BusInterfaceName(row.iface));
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString name = QString::fromLatin1(row.name);
    MscOutcome o;
    MessageRecorder rec;
    // A step that replaces what the calls changed (a protocol, a volume)
    // asks first; the callers here decline to save it.
    rec.AnswerEvery("Save changes to ", IDNO);
    // Sends one message and puts its outcome in o. It waits while events are processed, because
    // this same process has to serve the call. The result tells the caller whether to go on.
    const auto call = [&](const QDBusMessage& message) {
        QDBusPendingCall pending = client.asyncCall(message, 120000);
        EXPECT_TRUE(gytest::WaitFor([&pending] { return pending.isFinished(); }, 120000)) << row.name;
        const QDBusMessage reply = pending.reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            o.ok = false;
            // On the bus the number is the name of the D-Bus error and not a numeric code as in
            // the scripts, so the two cannot be compared directly.
            o.number = reply.errorName().toStdString();
            o.description = reply.errorMessage().toStdString();
            return false;
        }
        o.ok = true;
        // A member without a result replies with no arguments, which becomes empty text as in the
        // scripts.
        o.value = reply.arguments().isEmpty() ? std::string() : MscBusText(reply.arguments().front());
        return true;
    };
    c.tickBefore = AutomationTickCount();
    if (MscMethod(row)) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, name);
        QVariantList args;
        for (const MscArg& a : row.args)
            args << MscBusArg(c, a);
        m.setArguments(args);
        call(m);
    } else {
        bool ok = true;
        if (!row.args.empty()) {
            QDBusMessage set = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
            // The value is wrapped because Set expects a variant as its third argument. A property
            // row has a single value to put, so only the first argument is used.
            set.setArguments({iface, name, QVariant::fromValue(QDBusVariant(MscBusArg(c, row.args.front())))});
            ok = call(set);
        }
        // After a failed put nothing is read, since a successful read would overwrite the error in
        // o.
        if (ok) {
            QDBusMessage get = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
            get.setArguments({iface, name});
            call(get);
        }
    }
    c.tickAfter = AutomationTickCount();
    o.boxes = MscBoxTexts(rec);
    return o;
}

} // namespace msc
