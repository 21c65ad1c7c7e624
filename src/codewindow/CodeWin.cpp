/*
 * Shows a page's source in an editor window and carries it from disk to screen and back. open
 * brings forward a window already on the file, or deals with unfinished saves, reads and decodes
 * the page and fills a new window. The bytes, text, character set and stamp remembered at that
 * point are what a later save needs to rewrite just the edited parts and to notice changes made by
 * others. The editor reports edits and selection to the window, and StatusCode keeps needsavecode,
 * the title's mark and the menus in step. Menu items, toolbar pop-ups and closing lead to the same
 * save methods.
 */
#include "codewindow/CodeWin.h"

#include "app/BevelHeader.h"
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/PillArrow.h"
#include "app/WindowList.h"
#include "app/WindowToolbar.h"
#include "codewindow/CodeWinHooks.h"
#include "codewindow/PathMenu.h"
#include "codewindow/PluginFiles.h"
#include "core/FileHelpers.h"
#include "core/LKDataCaster.h"
#include "core/PageBackup.h"
#include "core/PageSetupText.h"
#include "core/PageSplice.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"
#include "core/TempFiles.h"
#include "core/XMLGlobals.h"
#include "editor/control/CEFindWin.h"
#include "editor/control/CodeEditField.h"
#include "editor/control/CodeEditFieldPrinter.h"
#include "app/AppHooks.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr int kBarHeight = 20;
constexpr int kScrollSize = 16;
constexpr RgbColor kCaretLine = 0xFFFFCC;
constexpr RgbColor kEvenLine = 0xEDF3FF;

const QString kCannotModify = QStringLiteral("The selected file could not be modified.");
const QString kCannotOpen = QStringLiteral("The selected file cannot be opened.");
const QString kMissingDetail = QStringLiteral(
    "The file is either missing, invalid or corrupt. Check to make sure the file is a valid file "
    "type and has not been moved or deleted.");
// Why the page's name holds no page: what stands there instead, named;
// kMissingDetail when nothing does.
QString missingDetail(const QString& path) {
    // The name is looked at twice: lstat sees the link itself, so a dead link is not taken for a
    // missing file, and stat then sees what the link leads to.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (path.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return kMissingDetail;
    // Has to be read before stat below overwrites st with the target's data.
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::stat(name.constData(), &st) != 0)
        return QStringLiteral("A link that leads to nothing now stands at the page's name (") +
               QFileInfo(path).fileName() + QStringLiteral(").");
    QString what;
    if (S_ISFIFO(st.st_mode))
        what = QStringLiteral("a named pipe (FIFO)");
    else if (S_ISSOCK(st.st_mode))
        what = QStringLiteral("a socket");
    else if (S_ISCHR(st.st_mode))
        what = QStringLiteral("a character device");
    else if (S_ISBLK(st.st_mode))
        what = QStringLiteral("a block device");
    else if (S_ISDIR(st.st_mode))
        what = QStringLiteral("a folder");
    else
        return kMissingDetail;
    // The first letter is raised only where the words open the sentence: "A folder now stands",
    // but "A link to a folder now stands".
    return (link ? QStringLiteral("A link to ") + what : what.left(1).toUpper() + what.mid(1)) +
           QStringLiteral(" now stands at the page's name (") + QFileInfo(path).fileName() +
           QStringLiteral("), not a page.");
}

const QString kSaveQuestion = QStringLiteral("Do you want to save the changes made to this file?");

// Made on first use, so it does not depend on the order in which globals are set up. Its QPointers
// turn null when a window is destroyed, and openWindows skips those.
QList<QPointer<CodeWin>>& windowList() {
    static QList<QPointer<CodeWin>> list;
    return list;
}

void notAvailable() {
    QPGlobals::AlertNotice(QStringLiteral("This command is not available yet."),
                           QStringLiteral("This part of Quillpath comes with a later version."));
}

// The Insert submenu a plugin button pops up.
QString insertMenuOf(const QString& button) {
    static const QHash<QString, QString> menus = {
        {"TBPage", "PageMenu"},       {"TBFormat", "FormatMenu"},   {"TBTables", "TablesMenu"},
        {"TBStyle", "StyleMenu"},     {"TBcss", "CSSMenu"},         {"TBObjects", "ObjectsMenu"},
        {"TBForms", "FormsMenu"},     {"TBSpecial", "SpecialMenu"},
    };
    // A button without an Insert submenu gives an empty string, which toolbarMenu takes as a sign
    // to look further.
    return menus.value(button);
}

// The area below the toolbar: the header bars, the editor and its scroll
// bars. The window's size is this area's, as its layout gives it.
class CodeWinContent : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {700, 400}; }
    QSize minimumSizeHint() const override { return {700, 300}; }
};

}  // namespace

// --- Creation ------------------------------------------------------------------

CodeWin::CodeWin(QWidget* parent) : QMainWindow(parent), Plugins(*this, this) {
    setObjectName(QStringLiteral("CodeWin"));
    // A window frees itself after an accepted close, so code that holds one across a close needs a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt replaces "[*]" with the modified mark while setWindowModified is true and with nothing
    // otherwise. Titles set later keep the placeholder, or the mark would be lost.
    setWindowTitle(QStringLiteral("Document[*]"));

    auto* content = new CodeWinContent(this);
    // The content's own resize drives layoutControls, as the menu bar and toolbar take their share
    // of the window first.
    content->installEventFilter(this);
    setCentralWidget(content);

    BarPath = new BevelHeader(content);
    BarPath->Caption = QStringLiteral("File Path");
    BarPathBtn = new PillArrow(BarPath);
    BarPathBtn->setGeometry(105, 3, 14, 14);
    connect(BarPathBtn, &PillArrow::MouseUp, this, &CodeWin::BarPathBtn_MouseUp);
    BarCharSet = new BevelHeader(content);
    BarCharSet->Caption = QStringLiteral("ISO-8859-1");
    BarCharBtn = new PillArrow(BarCharSet);
    BarCharBtn->setGeometry(125, 3, 14, 14);
    connect(BarCharBtn, &PillArrow::MouseUp, this, &CodeWin::BarCharBtn_MouseUp);
    BarEmpty = new BevelHeader(content);

    CEVertScroll = new QScrollBar(Qt::Vertical, content);
    CEHorzScroll = new QScrollBar(Qt::Horizontal, content);
    for (QScrollBar* bar : {CEVertScroll, CEHorzScroll}) {
        bar->setRange(0, 0);
        bar->setSingleStep(1);
        bar->setPageStep(20);
        bar->setTracking(true);
    }

    DocField = new CodeEditField(content);
    DocField->setIgnoreRepaint(false);
    DocField->setDirtyLinesColor(0xFF9999);
    DocField->setDisplayDirtyLines(false);
    DocField->setGutterSeparationLineColor(0x888888);
    DocField->setGutterBackgroundColor(0xEEEEEE);
    DocField->setThickInsertionPoint(true);
    DocField->setCaretColor(0x000000);
    DocField->setLineNumbersTextSize(9);
    DocField->setLineNumbersTextFont(QStringLiteral("System"));
    DocField->setLineNumbersColor(0x888888);
    DocField->setDisplayLineNumbers(true);
    DocField->setBorderColor(0x888888);
    DocField->setBorder(true);
    DocField->setBackColor(0xFFFFFF);
    DocField->setRightMarginAtPixel(0);
    DocField->setDisplayRightMarginMarker(false);
    DocField->setLeftMarginOffset(5);
    DocField->setTextSelectionColor(0x000000);
    DocField->setTextColor(0x000000);
    DocField->setTextFont(QStringLiteral("System"));
    DocField->ClearHighlightedRangesOnTextChange = true;
    DocField->setEnableLineFoldings(false);
    DocField->setDisplayInvisibleCharacters(false);
    DocField->AutoIndentNewLines = true;
    DocField->BracketHighlightColor = 0xFFFF00;
    DocField->HighlightMatchingBracketsMode = 0;
    DocField->HighlightMatchingBrackets = false;
    DocField->AutoCloseBrackets = false;
    DocField->AutocompleteAppliesStandardCase = true;
    DocField->EnableAutocomplete = true;
    DocField->setHost(this);
    // Whether Undo and Redo are enabled depends on the history, so the undo manager gets a way to
    // refresh the menus.
    DocField->undoManager().menuRefresh = [] { MenuGlobals::RefreshMenus(); };
    connect(CEVertScroll, &QScrollBar::valueChanged, DocField, &CodeEditField::setScrollPosition);
    connect(CEHorzScroll, &QScrollBar::valueChanged, DocField, &CodeEditField::setScrollPositionX);
    layoutControls();
    DocField->Open();

    buildToolbar();
    windowList().append(this);
    AddMenuHandlers();
    Event_Open();
    // Menubar and toolbar come on top of the content's 700 x 400 (at least
    // 700 x 300).
    layout()->activate();
    resize(sizeHint());
}

CodeWin::~CodeWin() {
    // Works because the entry's QPointer still points here; it is cleared later, in QObject's
    // destructor.
    windowList().removeAll(this);
    // closeEvent does this for a window that is closed; one destroyed without a close gets here
    // with its menu entry still in place.
    MenuGlobals::RemoveWindowMenu(this);
    // The editor calls back into the window while it closes.
    if (DocField) {
        DocField->Close();
        // The editor is a child widget and outlives this destructor's body, so it must not keep a
        // pointer to a window whose own part is already gone.
        DocField->setHost(nullptr);
    }
}

void CodeWin::layoutControls() {
    const QSize size = centralWidget()->size();
    // Minimum sizes keep the differences below positive before the first real layout: 300 - 253
    // leaves the status bar 47 pixels.
    const int w = std::max(size.width(), 300);
    const int h = std::max(size.height(), 100);
    // Neighbouring bars overlap by one pixel so that their edges share a line: this one ends at
    // 115 and the next starts at 114, which in turn ends at 254 while the third starts at 253.
    BarPath->setGeometry(-5, 0, 120, kBarHeight);
    BarCharSet->setGeometry(114, 0, 140, kBarHeight);
    BarEmpty->setGeometry(253, 0, w - 253, kBarHeight);
    // Both scroll bars stop 16 pixels short of the bottom right corner, which stays free.
    CEVertScroll->setGeometry(w - kScrollSize, kBarHeight, kScrollSize, h - kBarHeight - kScrollSize);
    CEHorzScroll->setGeometry(0, h - kScrollSize, w - kScrollSize, kScrollSize);
    DocField->setGeometry(0, kBarHeight, w - kScrollSize, h - kBarHeight - kScrollSize);
}

bool CodeWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        layoutControls();
    return QMainWindow::eventFilter(watched, event);
}

void CodeWin::buildToolbar() {
    // The space and Preview stand at the right end.
    CodeToolbar1 = buildWindowToolbar(
        this, QStringLiteral("CodeToolbar1"), 24,
        {
            {"TBEditor", "Editor", "File Save and Settings", "teeditor"},
            {"TBToolbox", "Tools", "Find and Replace, Utilities...", "tbtools"},
            {"TBSepLine1", "", "", ""},
            {"TBPage", "Page", "Meta, Body, Frames...", "tepage"},
            {"TBFormat", "Format", "Paragraphs, Lists, Hyperlinks...", "teformat"},
            {"TBTables", "Tables", "Table Elements...", "tetables"},
            {"TBStyle", "Style", "Fonts, Text Styling...", "testyles"},
            {"TBcss", "CSS", "Cascading Style Sheets", "tecss"},
            {"TBObjects", "Objects", "Images, Media, Scripts...", "teobjects"},
            {"TBForms", "Forms", "Form Elements...", "teforms"},
            {"TBSpecial", "Special", "Non-Standard Tags...", "tespecial"},
            {"TBSpacer", "", "", ""},
            {"TBPreview", "Preview", "Preview Help Book", "tbprevhb"},
        },
        [this](const QString& name) { CodeToolbar1_Action(name); });
}

// Runs at the end of construction, once the editor, the toolbar and the menu handlers exist, as
// the steps below use them.
void CodeWin::Event_Open() {
    MenuCode().installOn(this);
    // The window repaints itself once shortly after opening.
    if (QPGlobals::RunningTiger()) {
        QPalette back = palette();
        back.setColor(QPalette::Window, QColor(0xE9, 0xE9, 0xE9));
        setPalette(back);
        setAutoFillBackground(true);
        QTimer::singleShot(10, this, [this] { repaint(); });
    }
    needsavecode = false;
    BuildCViewerMenu();
    BuildPluginMenus();
    BuildCharSetMenu();
    // An empty font name, or a size of 0 below, means that none is set, and the editor keeps what
    // it has.
    if (!QPGlobals::codefont.isEmpty())
        DocField->setTextFont(QPGlobals::codefont);
    if (QPGlobals::codesize > 0)
        DocField->setTextSize(QPGlobals::codesize);
    if (QPGlobals::HTMLSyntaxDefinition)
        DocField->setSyntaxDefinition(QPGlobals::HTMLSyntaxDefinition);
    DocField->setFocus();
}

// open and SaveAsCFile both ask here first, which keeps one file from being edited in two windows.
CodeWin* CodeWin::windowOn(const QString& file) {
    for (CodeWin* window : openWindows())
        if (QPGlobals::SameSourceFile(window->docfile, file))
            return window;
    return nullptr;
}

CodeWin* CodeWin::open(const QString& file, const XmlRef& toc, const QString& sourceFolder,
                       bool* declined) {
    // Tells the two kinds of nullptr apart: true when the user has been told why the page stays
    // closed or chose not to open it, false when the file is not there or could not be read, which
    // no message here reports.
    if (declined)
        *declined = false;
    // Comes before the test for the file, so a page deleted from disk can still be reached in its
    // window, with its unsaved edits. Nothing is read again.
    if (CodeWin* window = windowOn(file)) {
        WindowList::showAndRaise(window);
        return window;
    }
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return nullptr;
    // A save that did not finish is dealt with before the page is read; a
    // page being written now is not read until its writer has finished,
    // and nothing here waits for that.
    PageBackup::Outcome settled = PageBackup::settlePage(file);
    if (!settled.busy()) {
        // A save killed while it wrote another name of the page's earlier
        // file, since replaced at this name, is named now too, as the
        // folder's next listing would.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        // The canonical path leads through links to the folder where the file really stands. It is
        // empty when it cannot be worked out, and then the given path serves.
        const PageBackup::Outcome folder = PageBackup::settleFolder(
            QFile::encodeName(QFileInfo(canonical.isEmpty() ? file : canonical).absolutePath()));
        for (const PageBackup::Item& item : folder.items) {
            // Device and inode identify a backup whatever name leads to it, so one found by both
            // passes is reported once.
            const bool known = std::any_of(settled.items.begin(), settled.items.end(), [&](const PageBackup::Item& i) {
                return i.backupDevice == item.backupDevice && i.backupInode == item.backupInode;
            });
            // A busy item of the folder may belong to another page; taken over, it would make
            // settled busy and keep this page from opening.
            if (!known && item.kind != PageBackup::Item::Kind::Busy)
                settled.items << item;
        }
    }
    if (settled.busy()) {
        // Relies on busy() being true only when such an item exists, as the result is used without
        // a test.
        const auto busy = std::find_if(settled.items.begin(), settled.items.end(),
                                       [](const PageBackup::Item& i) { return i.kind == PageBackup::Item::Kind::Busy; });
        // A copy, so that the notice can speak of the name the user asked for.
        PageBackup::Item named = *busy;
        named.page = QFileInfo(file).fileName();
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = named.notice();
        alert.explanation = busy->ours ? QStringLiteral("It was not opened, so that the run's changes are not lost. "
                                                        "Open it again once the run has finished.")
                                       : QStringLiteral("It was not opened, so that neither program's changes are "
                                                        "lost. Open it again once that program has finished.");
        Prompts::current().alert(alert);
        if (declined)
            *declined = true;
        return nullptr;
    }
    PageBackup::present(settled);
    QByteArray bytes;
    FileStamp stamp;
    // Bytes and stamp are taken in one call. A stamp taken later could belong to a newer file, and
    // a change in between would go unnoticed at the next save.
    if (!FileStamps::read(file, &bytes, &stamp))
        return nullptr;
    PageRead page = PageCharSets::read(bytes);
    if (!page.set.confirmed) {
        // NUL bytes in a set of bytes: maybe no text page at all.
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = PageCharSets::unconfirmedMessage(QFileInfo(file).fileName());
        alert.explanation = PageCharSets::unconfirmedExplanation(page.set.shown);
        alert.action = QStringLiteral("Open");
        alert.cancel = QStringLiteral("Cancel");
        if (Prompts::current().alert(alert) != 1) {
            if (declined)
                *declined = true;
            return nullptr;
        }
        // The user's consent travels with the set into charsetenc, which later saves encode with.
        page.set.confirmed = true;
    }
    // Has no parent; WA_DeleteOnClose frees it.
    auto* window = new CodeWin;
    const QString title = QFileInfo(file).fileName();
    window->setWindowTitle(title + QStringLiteral("[*]"));
    // Must be set before populate, which builds the path menu, remembers the file and shows its
    // size from it.
    window->docfile = QFileInfo(file).absoluteFilePath();
    window->maintocnode = toc;
    window->prjsource = sourceFolder;
    window->populate(bytes, page, &stamp);
    // The page as read is the saved state, whatever the editor reported while it was being filled.
    window->StatusCode(false);
    MenuGlobals::AddWindowMenu(window, title);
    WindowList::showAndRaise(window);
    return window;
}

// Leaves out windows whose close has been accepted but which still await deletion. The plain
// pointers are meant for use at once, before control returns to the event loop.
QList<CodeWin*> CodeWin::openWindows() {
    QList<CodeWin*> out;
    for (const auto& w : windowList())
        if (w && !w->m_closed)
            out.append(w);
    return out;
}

// Passes no stamp, so rememberDisk takes one from the file as it stands at that moment.
void CodeWin::Populate(const QByteArray& text) {
    populate(text, PageCharSets::read(text));
}

void CodeWin::populate(const QByteArray& text, const PageRead& page, const FileStamp* read) {
    BuildFPathMenu();
    DefineCharVars(page.set);
    // Gets the same text as the editor, because writePage finds the edit by comparing the two.
    rememberDisk(docfile, text, page.text, page.set, read);
    DocField->setText(page.text);
    DocField->ClearDirtyLines();
    changedOutsideHistory = false;
    UpdateDocInfo();
}

void CodeWin::StatusCode(bool needsave) {
    // Goes ahead of the refresh, since enableMenuItems reads it to enable Save.
    needsavecode = needsave;
    setWindowModified(needsave);
    MenuGlobals::RefreshMenus();
}

// --- Window events ---------------------------------------------------------------

void CodeWin::closeEvent(QCloseEvent* event) {
    // A further close of a window already closed passes without a second question.
    if (m_closed) {
        event->accept();
        return;
    }
    if (needsavecode) {
        // The question is about a window on screen, and a close from the
        // frame meanwhile is this same close.
        if (!isVisible())
            WindowList::showAndRaise(this);
        // Lives to the end of this block, so it covers the save as well as the question.
        const WindowList::ClosingQuestion asking(this);
        // The question names the page and stands over its window.
        const int answer = QPGlobals::AlertChoice(
            kSaveQuestion,
            QDir::toNativeSeparators(docfile) +
                QStringLiteral("\n\nIf you don't save before closing, your changes will be lost."),
            QPGlobals::StyleSave, this);
        // Only Don't Save or a save that succeeded closes: Cancel, a save that
        // fails and a box ended without an answer keep the window and its edit.
        if (answer != 3 && !(answer == 1 && SaveCodeFile())) {
            event->ignore();
            return;
        }
    }
    // Set before the others are told, so that openWindows no longer offers this window to them.
    m_closed = true;
    WindowList::markClosed(this);
    MenuGlobals::RemoveWindowMenu(this);
    event->accept();
}

void CodeWin::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // The event is sent on gaining and on losing activation alike, so the state has to be
        // asked for.
        const bool active = isActiveWindow();
        for (BevelHeader* bar : {BarPath, BarCharSet, BarEmpty})
            active ? bar->Active() : bar->Disabled();
        BarPathBtn->update();
        BarCharBtn->update();
    }
    QMainWindow::changeEvent(event);
}

void CodeWin::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control left: Command-Left and Command-Right move the
    // editor's caret to its line's start and end.
    const bool command = event->modifiers() & Qt::ControlModifier;
    // Qt's ControlModifier is the Command key on macOS and Ctrl elsewhere.
    if (command && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int line = DocField->LineNumAtCharPos(DocField->SelStart());
        int target = DocField->CharPosAtLineNum(line);
        if (event->key() == Qt::Key_Right) {
            QString text = DocField->GetLine(line);
            // The end of a line lies before its break: a line that starts at 40 and reads "abc"
            // plus CR and LF gives 43, not 45.
            while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            target += text.size();
        }
        DocField->setSelStart(std::clamp(target, 0, DocField->TextLength()));
        // Without this a selection would keep its length and move along with the caret.
        DocField->setSelLength(0);
    }
    QMainWindow::keyPressEvent(event);
}

// --- The editor's events ------------------------------------------------------------

void CodeWin::Open() {
    // Hands the editor its two scroll bars. Several settings below are also made in the
    // constructor, so a change to one of them belongs in both places.
    DocField->SetScrollbars(CEHorzScroll, CEVertScroll);
    DocField->setLeftMarginOffset(5);
    DocField->EnableAutocomplete = true;
    DocField->setBorder(true);
    DocField->setDisplayLineNumbers(true);
    DocField->setEnableLineFoldings(false);
    DocField->setThickInsertionPoint(true);
    DocField->ClearDirtyLines();
    DocField->setDisplayDirtyLines(false);
    DocField->setDisplayRightMarginMarker(false);
    DocField->AutoIndentNewLines = true;
    DocField->setDisplayInvisibleCharacters(false);
    DocField->ClearBookmarks();
    DocField->HighlightMatchingBrackets = false;
}

void CodeWin::SelChanged(int line, int column, int length) {
    // Kept in fields so that UpdateDocInfo can build the line again after a save, when the editor
    // reports no new selection.
    currline = line;
    currcolumn = column;
    currlength = length;
    UpdateDocInfo();
}

void CodeWin::TextChanged() {
    // Every edit is in the undo history, so the text is the saved one
    // exactly when the history is at the saved point (an Undo back to it).
    // The title and the menus change only when the mark does.
    const bool modified = changedOutsideHistory || DocField->IsDirty();
    // The title's mark is compared too, so one that is out of step with needsavecode is also put
    // right.
    if (needsavecode != modified || isWindowModified() != modified)
        StatusCode(modified);
}

void CodeWin::UndoProgress(bool undo, int done, int total) {
    // Borrows the status bar; the next UpdateDocInfo puts line and column back.
    BarEmpty->Caption = (undo ? QStringLiteral("Undoing: %1 of %2") : QStringLiteral("Redoing: %1 of %2"))
                            .arg(done)
                            .arg(total);
    BarEmpty->Active();
}

// The caret's line goes before the stripes, so it shows on even and odd lines alike. For other odd
// lines the result is false and color stays untouched.
bool CodeWin::UseBackgroundColorForLine(int line, RgbColor& color) {
    if (line == DocField->CaretLine()) {
        color = kCaretLine;
        return true;
    }
    if (line % 2 != 0)
        return false;
    color = kEvenLine;
    return true;
}

void CodeWin::PaintBelowLine(int line, QPainter& g, int x, int y, int width, int height) {
    if (line != DocField->CaretLine())
        return;
    // The constant has no alpha byte, which does no harm: QColor ignores alpha when made from a
    // QRgb and is opaque.
    g.setPen(QColor(QRgb(kCaretLine)));
    g.drawLine(x, y + height - 1, x + width, y + height - 1);
    g.drawLine(x, y, x + width, y);
}

std::shared_ptr<AutocompleteOptions> CodeWin::AutocompleteOptionsForPrefix(const QString& prefix) {
    (void)prefix;
    return nullptr;
}

bool CodeWin::ShouldTriggerAutocomplete(const QString& key, bool hasOptions) {
    // Without options, or with Alt held down, Tab is not taken as a request for completion.
    return key == QStringLiteral("\t") && hasOptions &&
           !(QApplication::keyboardModifiers() & Qt::AltModifier);
}

bool CodeWin::ConstructContextualMenu(QMenu* base, int x, int y) {
    (void)x;
    (void)y;
    // The items and menus are the menu bar's own, so handlers and enabled state are shared. QMenu
    // does not take them over when they are added, so they outlive the pop-up.
    MenuBar& bar = MenuCode();
    if (QAction* item = bar.item(QStringLiteral("SCharMenu")))
        base->addAction(item);
    for (const QString& name : MenuGlobals::PluginMenuNames())
        if (QMenu* menu = bar.menu(name))
            base->addMenu(menu);
    return false;
}

QString CodeWin::selectedText() const {
    return DocField->SelText();
}

void CodeWin::replaceSelection(const QString& text) {
    DocField->setSelText(text);
    DocField->Redraw(false);
}

// --- Status ------------------------------------------------------------------------

void CodeWin::UpdateDocInfo() {
    // This is the size of the file on disk, not of the text being edited, so it changes with a
    // save and not while typing. A file that is gone gives 0.
    const QString size = QPGlobals::CalcFileSize(qint32(QFileInfo(docfile).size()));
    // With 12 characters selected the line reads "Line: 3,  Column: 7, Selected: 12,  Size: " and
    // the size; without a selection that part is left out.
    QString text = QStringLiteral("Line: ") + QString::number(currline) + QStringLiteral(",  ") +
                   QStringLiteral("Column") + QStringLiteral(": ") + QString::number(currcolumn);
    if (currlength > 0)
        text += QStringLiteral(", ") + QStringLiteral("Selected") + QStringLiteral(": ") +
                QString::number(currlength);
    text += QStringLiteral(",  ") + QStringLiteral("Size") + QStringLiteral(": ") + size;
    BarEmpty->Caption = text;
    BarEmpty->Active();
}

QString CodeWin::statusText() const {
    return BarEmpty->Caption;
}

// --- Character sets -------------------------------------------------------------------

void CodeWin::BuildCharSetMenu() {
    delete CharSetMenu;
    CharSetMenu = new QMenu(this);
    CharSetMenu->setObjectName(QStringLiteral("CharSetMenu"));
    // A default set fills the bar until populate knows the page's own.
    DefineCharVars(PageCharSet{});
    for (const QString& name : PageCharSets::menuNames()) {
        QAction* item = CharSetMenu->addAction(name);
        // The name is captured by value, as the loop's variable is gone by the time an item is
        // chosen.
        connect(item, &QAction::triggered, this, [this, name] { chooseCharSet(name); });
    }
}

void CodeWin::DefineCharVars(const PageCharSet& set) {
    // The set, its shown name and the bar's caption change here together. chooseCharSet compares
    // with the name and writePage encodes with the set, so one changed alone would mislead the
    // user about what gets saved.
    charsetenc = set;
    charsetstr = set.shown;
    BarCharSet->Caption = set.shown;
    BarCharSet->Active();
}

void CodeWin::chooseCharSet(const QString& name) {
    // Choosing the current set again changes nothing and does not mark the page as modified.
    if (name.compare(charsetstr, Qt::CaseInsensitive) == 0)
        return;
    const PageCharSet set = PageCharSets::chosen(name);
    // True for a window without a file and for names such as "index.html" or "A.HTM"; false for
    // "style.css".
    const bool page = docfile.isEmpty() || QFileInfo(docfile).fileName().contains(QLatin1String(".htm"), Qt::CaseInsensitive);
    const QString text = PageCharSets::rewriteTag(DocField->Text(), set.shown, page);
    // Tried before anything is changed, so a set that cannot hold the text leaves the window as it
    // was.
    const PageEncoded encoded = PageCharSets::encode(set, text);
    if (!encoded.ok) {
        // The line as the user sees it, before the tag would be rewritten.
        const PageEncoded shown = PageCharSets::encode(set, DocField->Text());
        // If the text in the window can be encoded, the trouble comes from the rewritten tag, and
        // the first result is the one that describes it.
        QPGlobals::AlertWarning(
            PageCharSets::unencodableMessage(set.shown),
            PageCharSets::unencodableExplanation(shown.ok ? encoded : shown));
        return;
    }
    DefineCharVars(set);
    DocField->setText(text);
    DocField->Redraw(false);
    // The new set is not part of the undo history, so undoing cannot lead back to the saved state.
    // The flag keeps the page modified until a save or a fresh fill clears it.
    changedOutsideHistory = true;
    StatusCode(true);
}

void CodeWin::BarCharBtn_MouseUp() {
    popup(CharSetMenu);
}

void CodeWin::popup(QMenu* menu) {
    // The path menu stays null when PathMenu could build none.
    if (!menu)
        return;
    // Done just before showing, so the items reflect the window's present state.
    MenuGlobals::RefreshMenus();
    // exec runs an event loop of its own until the menu closes, so the window may change before
    // this method returns. The object lives for just that time.
    const Prompts::InnerLoop open;
    if (AppHooks::PopupMenu)
        AppHooks::PopupMenu(menu, QCursor::pos());
    else
        menu->exec(QCursor::pos());
}

// --- Saving, path menu and printing ---------------------------------------------------------

// Nothing of that name is there, not even a link.
static bool nothingAt(const QString& path) {
    // Only ENOENT counts as absent. A name that cannot be looked up for another reason, such as a
    // folder without permission, gives false, so the page is not reported as deleted.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

void CodeWin::fileMissing() {
    // The added sentence about leaving it as it is fits only when something stands at the name, so
    // the general text goes out without it.
    const QString detail = missingDetail(docfile);
    QPGlobals::AlertWarning(kCannotModify, detail == kMissingDetail
                                               ? detail
                                               : detail + QStringLiteral(" It was left as it is; this version is "
                                                                         "not saved."));
}

void CodeWin::rememberDisk(const QString& path, const QByteArray& bytes, const QString& text,
                           const PageCharSet& set, const FileStamp* read) {
    // The bytes, their decoded text, the set and the stamp describe one state of the file and must
    // change together: writePage splices an edit into these bytes after comparing the text with
    // this one.
    m_diskBytes = bytes;
    m_diskText = text;
    m_diskSet = set;
    // Cleared first, so that without a path, or when stat fails, the stamp stays invalid.
    // replaceChangedFile then has nothing to compare and asks nothing.
    m_diskStamp = {};
    struct stat st {};
    if (read)
        m_diskStamp = *read;
    else if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0)
        m_diskStamp = FileStamp::of(st);  // taken after the write: its bytes tell
    if (m_diskStamp.valid())
        m_diskStamp = FileStamps::withHash(m_diskStamp, bytes);
}

bool CodeWin::replaceChangedFile(bool* replaced) {
    // Without a valid stamp, or with the file as it was, saving goes on without a question.
    if (!m_diskStamp.valid() || FileStamps::unchanged(docfile, m_diskStamp))
        return true;
    Prompts::Alert alert;
    alert.icon = Prompts::Alert::Icon::Caution;
    alert.message = QStringLiteral("The file has been changed by another application.");
    alert.explanation = QStringLiteral("Do you want to replace it with this version?");
    alert.action = QStringLiteral("Replace");
    alert.cancel = QStringLiteral("Cancel");
    if (Prompts::current().alert(alert) != 1)
        return false;
    // Tells SaveCodeFile that the user has agreed. A write bound to the old stamp would refuse the
    // very change that was just accepted.
    if (replaced)
        *replaced = true;
    return true;
}

bool CodeWin::writePage(const QString& path, bool checked) {
    // One copy serves both the encoding and the record made after the write, so they describe the
    // same state. After chooseCharSet the set differs from m_diskSet, and the whole text is
    // encoded anew; the same goes for a page with no remembered bytes.
    const QString text = DocField->Text();
    // In the set the page was read in, only the edited bytes are written anew.
    const PageEncoded encoded =
        charsetenc == m_diskSet && !m_diskBytes.isEmpty()
            ? PageSplice::splice(m_diskBytes, charsetenc, m_diskText, text)
            : PageCharSets::encode(charsetenc, text);
    if (!encoded.ok) {
        if (encoded.unconfirmed)
            QPGlobals::AlertWarning(kCannotModify, PageCharSets::unconfirmedMessage(
                                                       QFileInfo(path).fileName()));
        else if (encoded.joinsFlaw)
            QPGlobals::AlertWarning(QStringLiteral("An edit next to a flaw in the page keeps it from being saved."),
                                    PageCharSets::unencodableExplanation(encoded));
        else
            QPGlobals::AlertWarning(PageCharSets::unencodableMessage(charsetstr),
                                    PageCharSets::unencodableExplanation(encoded));
        // Nothing has been written or reset, so the edit stays marked and can be saved after a
        // correction or in another set.
        return false;
    }
    // The page on disk is the one read, and its text did not change: it is
    // left as it is.
    const bool same = encoded.unchanged && path == docfile && FileStamps::unchanged(path, m_diskStamp);
    // Pages the writer put back, or whose backups it kept, are named now,
    // in this window.
    PageBackup::Outcome settled;
    // Another program's change that came after the question is kept.
    const QPGlobals::WriteResult result =
        same ? QPGlobals::WriteResult{}
        : checked && m_diskStamp.valid() ? QPGlobals::writeFileAtomic(path, encoded.bytes, m_diskStamp, {}, &settled)
                                         : QPGlobals::writeFileAtomic(path, encoded.bytes, {}, &settled);
    const bool written = result.written();
    const bool changed = result.changed();
    const QString& error = result.error;
    // Comes before the result is looked at, so what was settled is named even when the write
    // itself did not happen.
    PageBackup::present(settled);
    // The two refusals with an explanation of their own, busy and changed, are tested first; the
    // rest is reported with the error text of the write.
    if (result.busy()) {
        QPGlobals::AlertWarning(QStringLiteral("The file ") + QFileInfo(path).fileName() +
                                    QStringLiteral(" is being written by another program."),
                                QStringLiteral("It was left as it is; this version is not saved. Save again once "
                                               "that program has finished."));
        return false;
    }
    if (!written && changed) {
        QPGlobals::AlertWarning(QStringLiteral("The file ") + QFileInfo(path).fileName() +
                                    QStringLiteral(" was changed by another application while it was being saved."),
                                QStringLiteral("It was left as it is; this version is not saved."));
        return false;
    }
    if (!written) {
        QPGlobals::AlertWarning(kCannotModify, error);
        return false;
    }
    // Moves the history's saved point to the present text. Undoing past it then counts as a
    // change, and coming back to it as saved.
    DocField->ResetUndoDirtyFlag();
    DocField->ClearDirtyLines();
    changedOutsideHistory = false;
    // The bytes just written become the base for the next splice; otherwise the next save would
    // put its edits into the page as it was before. With no stamp passed, one is taken from the
    // file now on disk.
    rememberDisk(path, encoded.bytes, text, charsetenc);
    return true;
}

bool CodeWin::saveDeletedPage() {
    // This method and SaveCodeFile can call each other: it goes back there when a file has
    // appeared during the question, and SaveCodeFile comes here when nothing stands at the name.
    // Another round takes another change on disk.
    const QFileInfo info(docfile);
    const QString name = info.fileName();
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    // Tested before the question, as a page cannot be saved again into a folder that is gone.
    if (!QFileInfo(info.absolutePath()).isDir()) {
        QPGlobals::AlertWarning(QStringLiteral("The file ") + name + QStringLiteral(" was deleted, and so was its folder."),
                                QStringLiteral("The folder ") + folder +
                                    QStringLiteral(" is gone. Use Save As to save this page elsewhere."));
        return false;
    }
    Prompts::Alert alert;
    alert.icon = Prompts::Alert::Icon::Caution;
    alert.message = QStringLiteral("The file ") + name + QStringLiteral(" was deleted.");
    alert.explanation = QStringLiteral("It is no longer in ") + folder +
                        QStringLiteral(". Do you want to save this page there again, as a new file?");
    alert.action = QStringLiteral("Save Again");
    alert.cancel = QStringLiteral("Cancel");
    if (Prompts::current().alert(alert) != 1)
        return false;
    // A file that came there while the question was open is treated as any
    // page changed on disk.
    if (!nothingAt(docfile))
        return SaveCodeFile();
    if (!writePage(docfile))
        return false;
    // Announced as a file added, as in SaveAsCFile, and not as one saved, because the name was
    // empty on disk before.
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, {docfile, 0});
    UpdateDocInfo();
    StatusCode(false);
    return true;
}

// The checks go from the coarsest to the finest: a page that is gone, something that is no file,
// an unfinished save, a change by others. Each needs the one before it settled, and the page is
// written only after the last.
bool CodeWin::SaveCodeFile() {
    if (!docfile.isEmpty() && nothingAt(docfile))
        return saveDeletedPage();
    // isFile follows links, so a link to a page passes, while a folder, a pipe or a dead link is
    // refused.
    if (docfile.isEmpty() || !QFileInfo(docfile).isFile()) {
        fileMissing();
        return false;
    }
    // A save of the page that did not finish is dealt with (and named)
    // first, so that a page put back as this window read it is not taken
    // for another program's change, and the user chooses while the page is
    // as it was found.
    PageBackup::present(PageBackup::settlePage(docfile));
    bool replaced = false;
    if (!replaceChangedFile(&replaced))
        return false;
    if (!writePage(docfile, !replaced))
        return false;
    // Sent once the file is written, so whoever reads it on this message gets the new contents.
    LKDataCaster::Send(LKDataCaster::MsgSourceFileSaved, {docfile});
    UpdateDocInfo();
    StatusCode(false);
    return true;
}

bool CodeWin::SaveAsCFile() {
    Prompts::FileDialog dialog;
    dialog.parent = this;
    dialog.title = QStringLiteral("Save As...");
    dialog.prompt = QStringLiteral("Enter a filename with file extension (.htm or .html)");
    dialog.suggestedName = QStringLiteral("untitled") + QPGlobals::defhfext;
    dialog.acceptLabel = QStringLiteral("Save");
    dialog.directory = prjsource;
    dialog.confirmOverwrite = false;  // asked below, after the refusals
    const QString chosen = Prompts::current().saveFile(dialog);
    // No name chosen means the window stays with its page and the save counts as not done.
    if (chosen.isEmpty())
        return false;
    // Two windows on one file would overwrite each other's saves.
    if (CodeWin* other = windowOn(chosen); other && other != this) {
        QPGlobals::AlertWarning(
            QStringLiteral("The file is open in another code window: ") +
                QFileInfo(other->docfile).fileName() + QStringLiteral("."),
            QStringLiteral("Close that window first, or save this page under another name."));
        return false;
    }
    // exists follows links and is false for a dead one, so the link itself is asked about as well.
    if (QFileInfo(chosen).exists() || QFileInfo(chosen).isSymLink()) {
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = QStringLiteral("\"") + QFileInfo(chosen).fileName() +
                        QStringLiteral("\" already exists. Do you want to replace it?");
        alert.explanation = QStringLiteral("Replacing it overwrites its contents.");
        alert.action = QStringLiteral("Replace");
        alert.cancel = QStringLiteral("Cancel");
        if (Prompts::current().alert(alert) != 1)
            return false;
    }
    if (!writePage(chosen))
        return false;
    // Changed only after the write succeeded: a failed save leaves the window on its old page, and
    // writePage still compares the new path with the old one.
    docfile = QFileInfo(chosen).absoluteFilePath();
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, {docfile, 0});
    setWindowTitle(QFileInfo(docfile).fileName() + QStringLiteral("[*]"));
    UpdateDocInfo();
    // The menu is built from docfile and has to follow it to the new place.
    BuildFPathMenu();
    StatusCode(false);
    return true;
}

void CodeWin::BuildFPathMenu() {
    // The old menu is deleted only once there is a new one, so a build that gives nothing keeps
    // it.
    if (QMenu* menu = PathMenu::build(docfile, this)) {
        delete FPathMenu;
        FPathMenu = menu;
    }
}

void CodeWin::BarPathBtn_MouseUp() {
    popup(FPathMenu);
}

void CodeWin::PrintOpenCode() {
    QPrinter printer(QPrinter::HighResolution);
    // Applied before the dialog is made, so that it starts from the stored page setup. Settings
    // that are empty or don't parse leave the printer's own layout.
    if (!QPGlobals::PageSettings.isEmpty())
        if (const auto layout = PageSetupText::parse(QPGlobals::PageSettings))
            printer.setPageLayout(*layout);
    QPrintDialog dialog(&printer, this);
    if (Prompts::current().runModal(&dialog) != QDialog::Accepted)
        return;
    printPages(printer);
}

void CodeWin::printPages(QPrinter& printer) {
    QPainter g;
    // A printer that cannot be started ends the job before anything is drawn.
    if (!g.begin(&printer))
        return;
    // The page is drawn in points, as the printer setup gives its sizes.
    const double scale = printer.resolution() / 72.0;
    // At 600 dots per inch the factor is 600 / 72, about 8.33 device pixels to a point.
    g.scale(scale, scale);
    // The size is that of the area inside the margins. A printer's painter has its origin at that
    // area's corner, so the rectangle starts at 0, 0.
    const QRect area(QPoint(0, 0), printer.pageLayout().paintRectPoints().size());
    auto drawer = DocField->CodeEditFieldPrinter(g);
    // The last line's index, counted from 0. With no lines it is -1, and the range passed below is
    // then kept valid by taking the larger of the two ends.
    const int last = DocField->LineCount() - 1;
    int first = 0;
    while (true) {
        g.setPen(QColor(0xCC, 0xCC, 0xCC));
        g.setBrush(Qt::NoBrush);
        // An outline covers one pixel more than the rectangle's size, hence the -1 at the right
        // and bottom.
        g.drawRect(area.adjusted(0, 0, -1, -1));
        // Gives the index of the last line drawn. With 120 lines and 50 to a page the pages start
        // at 0, 50 and 100; the third gives 119, which equals last and ends the loop.
        const int drawn = drawer->DrawBlock(area.left(), area.top(), area.width(), area.height(),
                                            std::make_pair(first, std::max(last, first)), true,
                                            DocField->DisplayLineNumbers());
        // A page that drew nothing new ends the loop.
        if (drawn < first || drawn >= last)
            break;
        first = drawn + 1;
        {
            const Prompts::InnerLoop turning;
            // Lets pending events through between pages, but holds back keys and clicks, so the
            // user cannot edit the text while it is being drawn.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // Reached only when more lines follow, so the job does not end with a blank page.
        printer.newPage();
    }
    g.end();
}

// --- Menus -------------------------------------------------------------------------------

void CodeWin::AddMenuHandlers() {
    // The names tie a handler to its menu item; enableMenuItems uses the same ones to switch the
    // items on.
    auto bind = [this](const char* name, std::function<void()> handler) {
        registerMenuHandler(QString::fromLatin1(name), std::move(handler));
    };
    bind("FileSaveC", [this] {
        // Repeats the condition under which the item is enabled, so a command that arrives without
        // a change writes nothing.
        if (needsavecode)
            SaveCodeFile();
    });
    bind("FileSaveAsC", [this] { SaveAsCFile(); });
    bind("FileClose", [this] { close(); });
    bind("FilePSetupC", [] { MenuGlobals::MShowPSetup(); });
    bind("FilePrintC", [this] { PrintOpenCode(); });
    bind("EditUndo", [this] { DocField->Undo(); });
    bind("EditRedo", [this] { DocField->Redo(); });
    // The find commands go to one shared find window and not to this one, so they capture nothing.
    bind("FindFind", [] {
        CEFindWin* find = CEFindWin::instance();
        find->show();
        find->raise();
        find->activateWindow();
    });
    bind("FindFindNext", [] { CEFindWin::findNext(); });
    bind("FindReplace", [] { CEFindWin::replace(); });
    bind("FindReplaceFindNext", [] { CEFindWin::replaceAndFind(); });
    bind("EditPrefsC", [] { MenuGlobals::MShowPrefs(); });
    bind("SCharMenu", [this] { ToolsActions(QStringLiteral("Special Characters")); });
    bind("AboutItemC", [] { MenuGlobals::MShowAbout(); });
    bind("UpdatesItemC", [] { MenuGlobals::MShowUpdates(); });
    bind("PlugsItemC", [] { MenuGlobals::MShowPlugins(); });
    bind("BugItemC", [] { MenuGlobals::MShowRepBug(); });
    bind("TechItemC", [] { MenuGlobals::MShowSupport(); });
}

void CodeWin::enableMenuItems(MenuItemSet& bar) {
    // Other menu bars are left alone, and a closed window that still awaits deletion no longer
    // decides what is enabled.
    if (&bar != &MenuCode() || m_closed)
        return;
    auto set = [&bar](const QString& name, bool enabled) {
        // A name the bar does not hold is passed over.
        if (QAction* a = bar.item(name))
            a->setEnabled(enabled);
    };
    set(QStringLiteral("FileSaveC"), needsavecode);
    for (const char* name : {"FileSaveAsC", "FileClose", "FilePreview", "FilePrintC", "FilePSetupC",
                             "FileQuit"})
        set(QString::fromLatin1(name), true);
    set(QStringLiteral("EditUndo"), DocField->CanUndo());
    set(QStringLiteral("EditRedo"), DocField->CanRedo());
    set(QStringLiteral("EditPrefsC"), true);
    set(QStringLiteral("SCharMenu"), true);
    for (const QString& name : MenuGlobals::PluginMenuNames())
        set(name, true);
    for (const char* name : {"UpdatesItemC", "PlugsItemC", "TechItemC", "BugItemC", "AboutItemC"})
        set(QString::fromLatin1(name), true);
}

void CodeWin::ToolsActions(const QString& tool) {
    if (tool != QLatin1String("Special Characters"))
        return;
    if (CodeWinHooks::SpecialCharacters)
        CodeWinHooks::SpecialCharacters(*this);
    else
        notAvailable();
}

void CodeWin::BuildCViewerMenu() {
    MenuGlobals::BuildViewerMenu();
}

void CodeWin::BuildPluginMenus() {
    // A missing plugin folder leaves the menus as they are.
    const auto menus = PluginFiles::buildMenus(QPGlobals::codepluginsdir);
    if (!menus)
        return;
    // Cleared only after the folder has been read, so a failed read does not leave empty menus.
    MenuGlobals::ClearPluginMenus();
    // A category's plugins go to the menu named after it: "Page" leads to "PageMenu", the name
    // insertMenuOf gives for the toolbar's button.
    for (const PluginFiles::Menu& menu : *menus)
        for (const QString& name : menu.names)
            MenuGlobals::AddPluginMenu(name, menu.category, menu.category + QStringLiteral("Menu"));
}

void CodeWin::LoadPlugin(const QString& name, const QString& category) {
    Plugins.LoadPlugin(QPGlobals::codepluginsdir, name, category);
}

void CodeWin::PreviewActions(const QString& name) {
    // Comes before the question about saving, since editing the list shows no page.
    if (name == QLatin1String("Modify Viewer List")) {
        MenuGlobals::closeWindows(QStringLiteral("ArrayWin"));
        if (AppHooks::EditAppList)
            AppHooks::EditAppList(this, 1);
        else
            notAvailable();
        BuildCViewerMenu();
        return;
    }
    // A viewer is given the file on disk, so unsaved edits would not appear in it. Without a
    // successful save the preview goes on with the page as last written.
    if (needsavecode) {
        const int answer = QPGlobals::AlertChoice(
            kSaveQuestion,
            QStringLiteral("Your latest changes will only be displayed in Preview if they are "
                           "saved first."),
            QPGlobals::StyleSave);
        if (answer == 1)
            SaveCodeFile();
    }
    if (name == QLatin1String("MS HTML Help Viewer"))
        return;
    // Tested after the save, which can bring a deleted page back.
    if (docfile.isEmpty() || !QFileInfo(docfile).isFile()) {
        QPGlobals::AlertWarning(kCannotOpen, missingDetail(docfile));
        return;
    }
    if (name == QLatin1String("Apple Help Viewer")) {
        if (AppHooks::OpenWithSystem)
            AppHooks::OpenWithSystem(docfile);
        else
            QPGlobals::OpenUrlExternally(QUrl::fromLocalFile(docfile));
        return;
    }
    if (name == QLatin1String("Tessera 4 Viewer")) {
        if (AppHooks::RunTessera)
            AppHooks::RunTessera(QStringLiteral("Preview"), prjsource, docfile, maintocnode);
        else
            notAvailable();
        return;
    }
    // The names handled above are built in; the others have to be keys of this dictionary, which
    // gives the application's path.
    if (!XMLGlobals::previewdict.contains(name)) {
        QPGlobals::AlertWarning(QStringLiteral("Preview Menu Item (Key: ") + name +
                                    QStringLiteral(") not in preview dictionary."),
                                QStringLiteral("Please report this PreviewActions error to ") +
                                    QPGlobals::supportcontact);
        return;
    }
    const QString app = XMLGlobals::previewdict.value(name);
    // A listed application may have been moved or removed since, so its path is checked at the
    // time of use.
    if (app.isEmpty() || !QFileInfo::exists(app)) {
        QPGlobals::AlertWarning(QStringLiteral("The selected help viewer could not be found."), name);
        return;
    }
    // A failure to start the application arrives as an exception. It is turned into a message
    // here, as Qt does not allow exceptions to pass through its event loop.
    try {
        QPGlobals::OpenFileWithApp(app, docfile, this);
    } catch (const std::exception&) {
        QPGlobals::AlertWarning(kCannotOpen, kMissingDetail);
    }
}

// --- Toolbar ------------------------------------------------------------------------------

QMenu* CodeWin::toolbarMenu(const QString& button) {
    MenuBar& bar = MenuCode();
    // Makes a menu out of the menu bar's existing actions, so it needs no handlers of its own and
    // shows the same enabled state. Names the bar does not hold are left out.
    auto fresh = [this](std::initializer_list<const char*> names) {
        auto* menu = new QMenu(this);
        // Also serves as the mark by which CodeToolbar1_Action knows a menu made here. The menu
        // bar's own menus are shared and must not be deleted after a pop-up.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const char* name : names) {
            if (QLatin1String(name) == QLatin1String("-"))
                menu->addSeparator();
            else if (QAction* item = MenuCode().item(QString::fromLatin1(name)))
                menu->addAction(item);
        }
        return menu;
    };
    if (button == QLatin1String("TBEditor"))
        return fresh({"FileSaveC", "FileSaveAsC", "-", "FilePSetupC", "FilePrintC"});
    if (button == QLatin1String("TBToolbox"))
        return fresh({"EditFind", "SCharMenu"});
    if (const QString insert = insertMenuOf(button); !insert.isEmpty())
        return bar.menu(insert);
    if (button == QLatin1String("TBPreview"))
        return bar.menu(QStringLiteral("FilePreview"));
    return nullptr;
}

void CodeWin::CodeToolbar1_Action(const QString& button) {
    QMenu* menu = toolbarMenu(button);
    if (!menu)
        return;
    // Closing may delete the menu before popup returns, and the guard then turns null. A menu that
    // is still on screen is left to its own close.
    QPointer<QMenu> guard(menu);
    popup(menu);
    // A pop-up of our own goes once it has closed.
    if (guard && guard->testAttribute(Qt::WA_DeleteOnClose) && !guard->isVisible())
        guard->deleteLater();
}
