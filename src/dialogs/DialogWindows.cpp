/*
 * Pairs window class names with functions that build them, and runs the agreement dialog. No
 * window exists until a factory is called, and each call makes a new one.
 */
#include "dialogs/DialogWindows.h"

#include "core/Prompts.h"
#include "dialogs/AboutWin.h"
#include "dialogs/AgreeWin.h"
#include "dialogs/ImpSelectWin.h"
#include "dialogs/IntroWin.h"
#include "dialogs/NewProjWin.h"
#include "dialogs/PrefsWin.h"
#include "dialogs/UpdateWin.h"

QList<std::pair<QString, std::function<QWidget*()>>> dialogWindowFactories() {
    return {
        {QStringLiteral("AboutWin"), [] { return new AboutWin; }},
        {QStringLiteral("PrefsWin"), [] { return new PrefsWin; }},
        {QStringLiteral("UpdateWin"), [] { return new UpdateWin; }},
        {QStringLiteral("NewProjWin"), [] { return new NewProjWin; }},
        {QStringLiteral("ImpSelectWin"), [] { return new ImpSelectWin; }},
        {QStringLiteral("IntroWin"), [] { return new IntroWin; }},
    };
}

// The dialog lives on the stack for this call only, and a result other than Accepted counts as
// refusal.
bool runAgreement() {
    AgreeWin window;
    return Prompts::current().runModal(&window) == QDialog::Accepted;
}
