/*
 * Hooks the dialog classes into MenuGlobals and CoreHooks as callbacks, so a window is built only
 * when its factory is called by class name. unregisterDialogs takes the same callbacks out again.
 */
#include "dialogs/DialogsSetup.h"

#include "app/MenuGlobals.h"
#include "core/CoreHooks.h"
#include "core/Prompts.h"
#include "dialogs/AboutWin.h"
#include "dialogs/AgreeWin.h"
#include "dialogs/ImpSelectWin.h"
#include "dialogs/IntroWin.h"
#include "dialogs/NewProjWin.h"
#include "dialogs/PrefsWin.h"
#include "dialogs/UpdateWin.h"

namespace {
// These names must match the ones registered below: a window left out here would keep its factory
// after unregisterDialogs.
const char* const kWindows[] = {"AboutWin", "PrefsWin", "UpdateWin",
                                "NewProjWin", "ImpSelectWin", "IntroWin"};
}  // namespace

void registerDialogs() {
    MenuGlobals::setWindowFactory(QStringLiteral("AboutWin"), [] { return new AboutWin; });
    MenuGlobals::setWindowFactory(QStringLiteral("PrefsWin"), [] { return new PrefsWin; });
    MenuGlobals::setWindowFactory(QStringLiteral("UpdateWin"), [] { return new UpdateWin; });
    MenuGlobals::setWindowFactory(QStringLiteral("NewProjWin"), [] { return new NewProjWin; });
    MenuGlobals::setWindowFactory(QStringLiteral("ImpSelectWin"), [] { return new ImpSelectWin; });
    MenuGlobals::setWindowFactory(QStringLiteral("IntroWin"), [] { return new IntroWin; });
    // The dialog is built anew for each call and destroyed when the call returns, leaving only the
    // yes or no answer.
    CoreHooks::AgreeWin = [] {
        AgreeWin window;
        return Prompts::current().runModal(&window) == QDialog::Accepted;
    };
}

void unregisterDialogs() {
    for (const char* name : kWindows)
        MenuGlobals::setWindowFactory(QString::fromLatin1(name), nullptr);
    CoreHooks::AgreeWin = nullptr;
}
