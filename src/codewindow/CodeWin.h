#pragma once

#include "app/MenuBar.h"
#include "codewindow/CodePlugin.h"
#include "codewindow/PluginRunner.h"
#include "core/FileStamp.h"
#include "core/PageCharSet.h"
#include "core/XmlRef.h"
#include "editor/control/CodeEditHost.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

class BevelHeader;
class CodeEditField;
class PillArrow;
class QMenu;
class QPrinter;
class QScrollBar;
class QToolBar;
class QToolButton;

// The page-editing window: one per open text file of the project.
class CodeWin : public QMainWindow,
                public MenuTarget,
                public CodeEditHost,
                public PluginTarget {
    Q_OBJECT
public:
    explicit CodeWin(QWidget* parent = nullptr);
    ~CodeWin() override;

    // Opens the file in a code window, or brings forward the window already
    // showing it; nullptr when the file cannot be read, or when it holds NUL
    // bytes in no 16- or 32-bit form and the user chose not to open it
    // (`declined` then true).
    static CodeWin* open(const QString& file, const XmlRef& toc, const QString& sourceFolder,
                         bool* declined = nullptr);
    // The open code windows.
    static QList<CodeWin*> openWindows();
    // The open code window on the file (the same file, see SameSourceFile),
    // or nullptr.
    static CodeWin* windowOn(const QString& file);

    // Loads the page's raw bytes, reading them in the page's character set.
    void Populate(const QByteArray& text);
    // Sets the unsaved-changes flag and the window's modified mark.
    void StatusCode(bool needsave);

    QString docfile;
    XmlRef maintocnode;
    QString prjsource;
    CodeEditField* DocField = nullptr;
    bool needsavecode = false;
    // The text was replaced outside the undo history (a new character
    // set) since it was last read or saved.
    bool changedOutsideHistory = false;

    // The page's character set and the name its bar shows.
    PageCharSet charsetenc;
    QString charsetstr;
    // Caret line (from 1), column (from 0) and selection length as last reported.
    int currline = 0;
    int currcolumn = 0;
    int currlength = 0;

    // Saving and printing. Both saves answer whether the page was written.
    bool SaveCodeFile();
    bool SaveAsCFile();
    void PrintOpenCode();
    // Prints the page on a printer that is set up already.
    void printPages(QPrinter& printer);

    // Character sets.
    void BuildCharSetMenu();
    void DefineCharVars(const PageCharSet& set);
    // A set chosen in the bar's menu: rewrites the tag and marks the page.
    void chooseCharSet(const QString& name);
    void BarCharBtn_MouseUp();

    // Path menu, status text, menus.
    void BuildFPathMenu();
    void BarPathBtn_MouseUp();
    void UpdateDocInfo();
    QString statusText() const;
    static void BuildCViewerMenu();
    static void BuildPluginMenus();
    void ToolsActions(const QString& tool);
    Q_INVOKABLE void PreviewActions(const QString& name);
    Q_INVOKABLE void LoadPlugin(const QString& name, const QString& category);
    // The menu a toolbar button pops up (built anew at each press).
    QMenu* toolbarMenu(const QString& button);
    void CodeToolbar1_Action(const QString& button);

    void enableMenuItems(MenuItemSet& bar) override;

    // Controls.
    BevelHeader* BarPath = nullptr;
    PillArrow* BarPathBtn = nullptr;
    BevelHeader* BarCharSet = nullptr;
    PillArrow* BarCharBtn = nullptr;
    BevelHeader* BarEmpty = nullptr;
    QScrollBar* CEVertScroll = nullptr;
    QScrollBar* CEHorzScroll = nullptr;
    QToolBar* CodeToolbar1 = nullptr;
    QMenu* FPathMenu = nullptr;
    QMenu* CharSetMenu = nullptr;
    PluginRunner Plugins;

    // The editor's events.
    void Open() override;
    void SelChanged(int line, int column, int length) override;
    void TextChanged() override;
    void UndoProgress(bool undo, int done, int total) override;
    bool UseBackgroundColorForLine(int line, RgbColor& color) override;
    void PaintBelowLine(int line, QPainter& g, int x, int y, int width, int height) override;
    std::shared_ptr<AutocompleteOptions> AutocompleteOptionsForPrefix(const QString& prefix) override;
    bool HandlesShouldTriggerAutocomplete() const override { return true; }
    bool ShouldTriggerAutocomplete(const QString& key, bool hasOptions) override;
    bool ConstructContextualMenu(QMenu* base, int x, int y) override;

    // The code plugins' view of the window.
    QString selectedText() const override;
    void replaceSelection(const QString& text) override;
    QString sourceFolder() const override { return prjsource; }
    QString pageFile() const override { return docfile; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddMenuHandlers();
    void Event_Open();
    void layoutControls();
    void buildToolbar();
    void popup(QMenu* menu);
    // `checked`: the file is written only while it is what was last read or
    // written.
    bool writePage(const QString& path, bool checked = false);
    void populate(const QByteArray& bytes, const PageRead& page, const FileStamp* read = nullptr);
    void fileMissing();
    // Save of a page deleted while open: asks whether to write it again as
    // a new file at its path.
    bool saveDeletedPage();
    bool m_closed = false;

    // The file as last read or written: its bytes, the text and set they
    // were read in (so a save changes only the bytes of what was edited),
    // and what identifies that version on disk (with the bytes' hash).
    QByteArray m_diskBytes;
    QString m_diskText;
    PageCharSet m_diskSet;
    FileStamp m_diskStamp;
    // `read`: the stamp the bytes were read with; none: the file is stamped
    // as it is now.
    void rememberDisk(const QString& path, const QByteArray& bytes, const QString& text,
                      const PageCharSet& set, const FileStamp* read = nullptr);
    // Whether the file changed on disk since; asks whether to replace it.
    // `replaced` is set when the user said so.
    bool replaceChangedFile(bool* replaced = nullptr);
};
