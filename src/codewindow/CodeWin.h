#pragma once

#include "app/MenuBar.h"
#include "core/XmlRef.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QString>

class CodeEditField;

// The page-editing window: one per open text file of the project.
class CodeWin : public QMainWindow, public MenuTarget {
    Q_OBJECT
public:
    explicit CodeWin(QWidget* parent = nullptr);
    ~CodeWin() override;

    // Opens the file in a code window, or brings forward the window already
    // showing it; nullptr when the file cannot be read.
    static CodeWin* open(const QString& file, const XmlRef& toc, const QString& sourceFolder);
    // The open code windows.
    static QList<CodeWin*> openWindows();

    // Loads the page's raw bytes, reading them in the page's character set.
    void Populate(const QByteArray& text);
    // Sets the unsaved-changes flag and the window's modified mark.
    void StatusCode(bool needsave);

    QString docfile;
    XmlRef maintocnode;
    QString prjsource;
    CodeEditField* DocField = nullptr;
    bool needsavecode = false;
};
