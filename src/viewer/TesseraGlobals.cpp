/*
 * Holds the code behind the viewer's shared hooks: making the engine, keeping the window's
 * rectangle and showing errors. Both error functions go through errorBox, and so through Prompts,
 * and differ in how they fill the message and the detail.
 */
#include "viewer/TesseraGlobals.h"

#include "app/AppHooks.h"
#include "core/Prompts.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraViewer.h"

#include <QApplication>

namespace TesseraGlobals {

namespace {

void errorBox(const QString& message, const QString& explanation) {
    Prompts::Alert a;
    a.icon = Prompts::Alert::Icon::Caution;
    a.message = message;
    a.explanation = explanation;
    a.beep = true;  // the box sounds the system beep before it shows
    Prompts::current().alert(a);
}

}  // namespace

void createEngine() {
    Tessera = std::make_unique<TesseraEngine>();
    // The quit closes the viewers, so their pages are let go before the web
    // engine ends.
    AppHooks::CloseViewers = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<TesseraViewer*>(w))
                viewer->close();
    };
}

// The arguments run width, height, top, left, which is not the order of a QRect.
void setGeometry(int width, int height, int top, int left) {
    TSHelpWidth = width;
    TSHelpHeight = height;
    TSHelpTop = top;
    TSHelpLeft = left;
}

void TSClosed() {}

bool TSViewerStatus(bool available) {
    return available;
}

void TSViewerError(int code, const QString& message, const QString& words) {
    // For code -6 and the message "X" the detail reads "HTMLViewer.Error (-6): X".
    errorBox(words.isEmpty() ? QStringLiteral("The Help System's HTML Viewer encounted a problem.") : words,
             QStringLiteral("HTMLViewer.Error (") + QString::number(code) + QStringLiteral("): ") + message);
}

void TSError(const QString& explanation) {
    errorBox(QStringLiteral("The Help System encounted a problem."), explanation);
}

void TSPrint() {
    // With another kind of window in front the cast gives null and nothing is printed.
    if (auto* viewer = qobject_cast<TesseraViewer*>(QApplication::activeWindow()))
        viewer->printPage();
}

}  // namespace TesseraGlobals
