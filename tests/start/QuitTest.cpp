// Quit while a help viewer's print never returns: the program asks to save,
// closes the viewer and ends cleanly around the print.
#include "projectwindow/ProjectWinFixture.h"

#include "app/QPApp.h"
#include "support/EventLoops.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraGlobals.h"
#include "viewer/TesseraViewer.h"
#include "web/PrintingPages.h"

#include <QPrinter>
#include <QProcess>
#include <QWebEngineView>

using namespace pwtest;

namespace {

constexpr const char* kChild = "QP_QUIT_WHILE_PRINTING";

}  // namespace

// The quit runs in a test program of its own (this one, run again for this
// test alone): how that process ends is what is looked at. Before, the web
// engine ended around the viewer's page and aborted it.
TEST_F(ProjectWinTest, QuitWithAViewerWhosePrintLoopsAsksToSaveAndExitsZero) {
    if (!qEnvironmentVariableIsSet(kChild)) {
        const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChild, "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForFinished(110000)) << "the program did not end";
        const std::string out = child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
        EXPECT_EQ(child.exitCode(), 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
        return;
    }

    ScriptedPrompts prompts;
    prompts.answer(1);  // Save
    QPApp app;
    ASSERT_NE(open(), nullptr);
    win->doc.NeedSaving(true);

    // A viewer whose page loops as soon as it is printed.
    const QString help = path("Help");
    testfiles::write(help + "/loop.html", "<html><body>loop<script>addEventListener('beforeprint', function () { "
                                          "for (;;) {} });</script></body></html>");
    auto toc = std::make_shared<pugi::xml_document>();
    toc->load_string("<helpbook><page name=\"L\" source=\"loop.html\"/></helpbook>");
    TesseraGlobals::createEngine();
    TesseraGlobals::Tessera->HelpFolder = help;
    TesseraGlobals::Tessera->HelpTitle = "Preview";
    TesseraGlobals::Tessera->Run(help + "/loop.html", XmlRef(toc, toc->child("helpbook")));
    QPointer<TesseraViewer> viewer;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TesseraViewer*>(w); v && v->isVisible())
            viewer = v;
    ASSERT_FALSE(viewer.isNull());
    pumpUntil([&] { return viewer->HelpView->url().isValid() && !viewer->HelpView->page()->isLoading(); }, 30000);
    QWebEnginePage* page = viewer->HelpView->page();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path("loop.pdf"));
    ASSERT_TRUE(viewer->printTo(std::move(printer)));
    pump(1000);
    ASSERT_TRUE(PrintingPages::printing(page));

    // Quit, well before the viewer's limits.
    app.Quit();
    EXPECT_TRUE(app.quitting());
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Do you want to save the changes made to the current open project?");
    EXPECT_FALSE(QPGlobals::needtosave);
    pugi::xml_document saved;
    EXPECT_TRUE(saved.load_file(QFile::encodeName(projectFile).constData()));
    EXPECT_TRUE(saved.child("QuillpathProject").child("TOC").child("helpbook"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
    // The print still runs: the program ends around it, with its status.
    EXPECT_TRUE(PrintingPages::printing(page));
    TesseraGlobals::Tessera.reset();
}
