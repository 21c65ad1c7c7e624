// The program's start connects every window folder's hooks; the commands
// that need them reach their windows.
#include "projectwindow/ProjectWinFixture.h"

#include "app/QPApp.h"
#include "core/CoreHooks.h"
#include "items/FarsightWin.h"

#include <QDialog>
#include <functional>

using namespace pwtest;

namespace {

// Pairs a hook's name, used in failure output, with a check that looks the hook up each time it is
// called. Nothing is remembered when the list is built, so the same entry can answer false before
// connecting and true afterwards.
struct Hook {
    QString name;
    std::function<bool()> connected;
};

// Each string serves both as the key of a window factory and as the class name the made window
// must report, so the two have to stay identical.
const QStringList kDialogWindows = {"AboutWin",   "PrefsWin",     "UpdateWin",
                                    "NewProjWin", "ImpSelectWin", "IntroWin"};

// Builds 28 entries: 18 hooks tested for being set, 4 publisher kinds looked up in ModalPublishers
// and 6 window factories. A hook missing from this list goes unnoticed by the tests below.
QList<Hook> programHooks() {
    QList<Hook> hooks = {
        {"CloseProjectWindows", [] { return bool(ProjectHooks::CloseProjectWindows); }},
        {"NewProjectWindow", [] { return bool(ProjectHooks::NewProjectWindow); }},
        {"ShowProjectWindow", [] { return bool(ProjectHooks::ShowProjectWindow); }},
        {"PdfPublisher", [] { return bool(ProjectWinHooks::PdfPublisher); }},
        {"OpenCodeWindow", [] { return bool(ProjectWinHooks::OpenCodeWindow); }},
        {"OpenMediaWindow", [] { return bool(ProjectWinHooks::OpenMediaWindow); }},
        {"FindAndReplace", [] { return bool(ProjectWinHooks::FindAndReplace); }},
        {"PageTemplates", [] { return bool(ProjectWinHooks::PageTemplates); }},
        {"LinkManager", [] { return bool(ProjectWinHooks::LinkManager); }},
        {"NewHTMLPage", [] { return bool(ProjectWinHooks::NewHTMLPage); }},
        {"RunTessera", [] { return bool(AppHooks::RunTessera); }},
        {"EditAppList", [] { return bool(AppHooks::EditAppList); }},
        {"SpecialCharacters", [] { return bool(CodeWinHooks::SpecialCharacters); }},
        {"findProjectWindow", [] { return bool(FarsightWin::findProjectWindow); }},
        {"OpenCodeWindowFiles", [] { return bool(QPGlobals::OpenCodeWindowFiles); }},
        {"AgreeWin", [] { return bool(CoreHooks::AgreeWin); }},
        {"CreateViewerEngine", [] { return bool(QPApp::CreateViewerEngine); }},
        {"SetViewerGeometry", [] { return bool(QPApp::SetViewerGeometry); }},
    };
    // The lambda keeps only the pointer, which stays valid after the loop because string literals
    // live as long as the program.
    for (const char* kind : {"Web-based Help", "Apple Help", "Tessera 4", "Microsoft HTML Help"})
        hooks.append({QString::fromLatin1(kind), [kind] { return ProjectWinHooks::ModalPublishers.contains(kind); }});
    // The name is captured by value, so the check doesn't depend on the loop's reference.
    for (const QString& window : kDialogWindows)
        hooks.append({window, [window] { return MenuGlobals::hasWindowFactory(window); }});
    return hooks;
}

// Returns names rather than a count, so a failed comparison with an empty list shows which hooks
// are missing.
QStringList unconnected() {
    QStringList out;
    for (const Hook& hook : programHooks())
        if (!hook.connected())
            out << hook.name;
    return out;
}

}  // namespace

TEST(ProgramHooksTest, TheStartConnectsEveryHookAndTheTestsCanEmptyThemAgain) {
    // Clears whatever an earlier test may have connected, so the first count starts from a known
    // state.
    disconnectProgramHooks();
    // Equal sizes mean that not one hook is set: 28 unconnected out of 28.
    EXPECT_EQ(unconnected().size(), programHooks().size());
    connectProgramHooks();
    EXPECT_EQ(unconnected(), QStringList());
    disconnectProgramHooks();
    EXPECT_EQ(unconnected().size(), programHooks().size());
}

TEST(ProgramHooksTest, EachMenuWindowFactoryMakesItsOwnWindow) {
    connectProgramHooks();
    for (const QString& name : kDialogWindows) {
        // The unique_ptr destroys each window at the end of its pass, before the hooks are
        // disconnected.
        std::unique_ptr<QWidget> window(MenuGlobals::createWindow(name));
        ASSERT_NE(window, nullptr) << name.toStdString();
        // inherits() goes by the meta-object's class name and also accepts a subclass of the named
        // window.
        EXPECT_TRUE(window->inherits(name.toLatin1().constData())) << name.toStdString();
    }
    disconnectProgramHooks();
}

// With the program's hooks connected no command of the project window says
// that it is not there yet: each opens its own window.
TEST_F(ProjectWinTest, NoCommandSaysItIsNotAvailableYet) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    connectProgramHooks();
    QStringList opened;
    // Records the dialog's class and returns Rejected, as if the user had cancelled it.
    const auto close = [&opened](QDialog* dialog) {
        opened << dialog->metaObject()->className();
        return int(QDialog::Rejected);
    };
    prompts.answer(close);
    win->EditPageActions("Modify Editor List");
    for (const char* kind : {"Web-based Help", "Apple Help", "Tessera 4", "Microsoft HTML Help"}) {
        prompts.answer(close);
        win->PublishActions(kind);
    }
    // Order counts too: the editor list comes first, then the publishers in loop order. A command
    // that opened no dialog would leave the list short.
    EXPECT_EQ(opened, QStringList({"ArrayWin", "PubWebWin", "PubAppleWin", "PubTesWin", "PubMSHHWin"}));
    for (const QString& headline : headlines(prompts))
        EXPECT_FALSE(headline.contains("not available")) << headline.toStdString();
}
