#pragma once

#include "core/XmlRef.h"

#include <QString>

// The help engine a host keeps: the viewer's settings and Run, which
// replaces any open viewer window with a new one on a page.
class TesseraEngine {
public:
    TesseraEngine();
    virtual ~TesseraEngine() = default;

    // Closes every viewer window, opens a new one with these settings on
    // the page (a file below HelpFolder) and the table of contents; without
    // one, HelpFolder is a published help folder read from its data files. A
    // viewer that cannot start is closed unseen.
    void Run(const QString& page, const XmlRef& toc);
    // The script hook of "TSScript:" links: nothing here.
    virtual void RunScript(const QString& script);

    QString HelpTitle;
    QString HelpFolder;

    // The settings a host's constructor or subclass sets.
    QString IconCategory = QStringLiteral("bookblue");
    QString IconCategoryOpen = QStringLiteral("bookblueopen");
    QString IconPage = QStringLiteral("docwhite");
    QString FontName = QStringLiteral("Arial");
    QString AltFont = QStringLiteral("Helvetica");
    int FontSize = 11;
    bool UseFullTextSearch = true;
    bool ShowSearchHighlights = true;
    bool ShowPrintButton = true;
    bool AutoSet = false;
    bool UseVirtualVolume = false;
    QString PrintSettings;
    QString HomePage;
};
