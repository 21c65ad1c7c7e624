/*
 * Opens the help viewer for a host: Run closes the open viewers, copies the settings into a new
 * one and shows it only after its set-up has succeeded.
 */
#include "viewer/TesseraEngine.h"

#include "viewer/TesseraGlobals.h"
#include "viewer/TesseraViewer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

TesseraEngine::TesseraEngine() {
    TesseraGlobals::setGeometry(900, 600, 80, 80);
}

void TesseraEngine::RunScript(const QString&) {}

void TesseraEngine::Run(const QString& page, const XmlRef& toc) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TesseraViewer*>(w))
            v->close();
    // Not owned here: the window carries WA_DeleteOnClose and goes when it is closed.
    auto* viewer = new TesseraViewer;
    viewer->UseFullTextSearch = UseFullTextSearch;
    viewer->ShowSearchHighlights = ShowSearchHighlights;
    viewer->ShowPrintButton = ShowPrintButton;
    viewer->UseVirtualVolume = UseVirtualVolume;
    viewer->IconCategory = IconCategory;
    viewer->IconCategoryOpen = IconCategoryOpen;
    viewer->IconPage = IconPage;
    viewer->FontName = FontName;
    viewer->AltFont = AltFont;
    viewer->FontSize = FontSize;
    if (!PrintSettings.isEmpty())
        viewer->PrintSettings = PrintSettings;
    viewer->HelpFolder = HelpFolder;
    viewer->setWindowTitle(HelpTitle);
    viewer->HomePage = page;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        viewer->move(screen->availableGeometry().center() - QPoint(350, 200));
    // Must follow the settings above, since CustomizeHelp reads the folder, fonts, icons and print
    // choice from the viewer.
    if (!viewer->CustomizeHelp(toc)) {
        viewer->close();
        return;
    }
    viewer->show();
    viewer->OpenPage(page);
    // Without AutoSet, the rectangle stored by the last viewer replaces the position given above.
    if (!AutoSet)
        viewer->setGeometry(TesseraGlobals::TSHelpLeft, TesseraGlobals::TSHelpTop, TesseraGlobals::TSHelpWidth,
                            TesseraGlobals::TSHelpHeight);
}
