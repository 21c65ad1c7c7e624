/*
 * Runs the help window: contents, index and search panels beside a web view, with a history and a
 * watch on the page. A topic chosen in a list goes through openTopic to LoadHelpFile, which notes
 * the request in m_asked and starts the load. TesseraPage hands navigations, console lines and
 * script dialogs back to the viewer, and recordShown enters the page in the history once it has
 * arrived. CustomizeHelp must succeed before a page is opened, as it sets the root that the server
 * and the navigation rule use. The watch's answers run through follow, which may replace the page.
 */
#include "viewer/TesseraViewer.h"

#include "app/MenuGlobals.h"
#include "app/Pictures.h"
#include "core/CloseKey.h"
#include "core/ExternalUrl.h"
#include "core/Prompts.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "publish/common/HtmlParts.h"
#include "viewer/ContentsModel.h"
#include "viewer/PageBox.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraGlobals.h"
#include "viewer/ViewerCanvas.h"
#include "viewer/ViewerFrame.h"
#include "viewer/ViewerText.h"
#include "web/LinkWatch.h"
#include "web/PageServer.h"
#include "web/PrintingPages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QSignalBlocker>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QUuid>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <exception>
#include <unistd.h>

using namespace viewerdata;

namespace {

const QString kNoHighlightsNote =
    QStringLiteral("This page is too large to show its search hits highlighted; it is shown without them.");
const QString kTooDeepNote = QStringLiteral(
    "This page lies deeper in the contents than the list's 1,000 levels, so the list shows no row for it.");

const QString kMissing =
    QStringLiteral("The requested file is either invalid or could not be found or there is not enough memory to open it.");

QColor darkBevel(const QWidget* w) {
    return w->palette().color(QPalette::Dark);
}

// The keyword rows, made when the list shows them.
class IndexRows : public QAbstractListModel {
public:
    // The model reads the viewer's own list through this pointer and keeps no copy, so the list
    // may change only inside refill, between the two reset signals.
    IndexRows(const viewerdata::IndexList* rows, QObject* parent) : QAbstractListModel(parent), m_rows(rows) {}

    // A flat list has nothing below its rows, so a valid parent answers 0.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(m_rows->size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return m_rows->name(size_t(index.row()));
    }
    // The rows changed all at once.
    void refill(const std::function<void()>& change) {
        beginResetModel();
        // Callers that refill set m_filling around the call, so that a change of the current row
        // on the way is not taken for the user's choice.
        change();
        endResetModel();
    }

private:
    const viewerdata::IndexList* m_rows;
};

// The number of rows of a list and its selected row (-1: none).
int listRows(const QAbstractItemView* list) {
    return list->model()->rowCount();
}
// The current row counts only while it is also selected, since clearSelection leaves Qt's current
// index where it was.
int selectedRow(const QAbstractItemView* list) {
    const QModelIndex current = list->currentIndex();
    return current.isValid() && list->selectionModel()->isSelected(current) ? current.row() : -1;
}
// Current index and selection are separate states in Qt, so a negative row has to clear both.
void selectRow(QAbstractItemView* list, int row) {
    list->setCurrentIndex(row < 0 ? QModelIndex() : list->model()->index(row, 0));
    if (row < 0)
        list->clearSelection();
}

// Run in the main frame of every page, apart from the page's own scripts,
// as its document is made: tells the viewer the page has arrived
// (QP_TOKEN is replaced).
const char* kArrivalNote = "console.log('QP_TOKEN' + location.href);";

// A print under way on a view: the printer it prints on, kept as long as
// the view (which may outlive the viewer while the print runs).
class PrintJob : public QObject {
public:
    // Takes the printer over: the view prints asynchronously, so the printer has to live until
    // printFinished arrives.
    PrintJob(std::unique_ptr<QPrinter> printer, QObject* parent) : QObject(parent), m_printer(std::move(printer)) {}
    QPrinter* printer() const { return m_printer.get(); }

private:
    std::unique_ptr<QPrinter> m_printer;
};

// Words for the engine's error codes, the code itself going to the detail.
QString errorWords(int code) {
    switch (code) {
    case -6:  // ERR_FILE_NOT_FOUND
        return QStringLiteral("The page could not be found.");
    case -10:  // ERR_ACCESS_DENIED
        return QStringLiteral("The page may not be shown: it is not a file of the help folder.");
    case -7:  // ERR_TIMED_OUT
        return QStringLiteral("The page took too long to load and was stopped.");
    // Four ways of not reaching a server share one wording; the code in the box's detail tells
    // them apart.
    case -102:  // ERR_CONNECTION_REFUSED
    case -105:  // ERR_NAME_NOT_RESOLVED
    case -106:  // ERR_INTERNET_DISCONNECTED
    case -118:  // ERR_CONNECTION_TIMED_OUT
        return QStringLiteral("The page's server could not be reached.");
    default:
        return QStringLiteral("The page could not be loaded.");
    }
}

// The root name of the help folder in the view's addresses.
const QString kHelpRoot = QStringLiteral("help");

}  // namespace

// --- The page ----------------------------------------------------------------------------

TesseraPage::TesseraPage(TesseraViewer* viewer, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), m_viewer(viewer) {}

bool TesseraPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // A page the viewer has let go has nobody to ask and loads nothing more.
    if (!m_viewer)
        return false;
    // Only NavigationTypeLinkClicked is passed on as a click; a reload, a form or a redirect
    // counts as Other.
    return m_viewer->acceptNavigation(url,
                                      type == NavigationTypeLinkClicked ? NavigationRule::Navigation::LinkClicked
                                                                        : NavigationRule::Navigation::Other,
                                      isMainFrame);
}

void TesseraPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                           const QString&) {
    // The console is the channel of the scripts injected in makePage. A line with the arrival
    // token ends here; any other line is searched for a clicked link or a stopped local file.
    if (m_viewer && !m_viewer->noteArrival(this, message))
        m_viewer->noteUserLink(message);
}

bool TesseraPage::showBox(PageBox::Kind kind, const QString& message, const QString& value, QString* result) {
    // A page the viewer let go shows no box.
    return m_viewer && m_viewer->showPageBox(this, kind, message, value, result);
}

void TesseraPage::javaScriptAlert(const QUrl&, const QString& msg) {
    showBox(PageBox::Kind::Alert, msg, QString(), nullptr);
}

bool TesseraPage::javaScriptConfirm(const QUrl&, const QString& msg) {
    // The engine asks a page's beforeunload question here too; a page the
    // viewer let go never keeps the user on it.
    if (!m_viewer)
        return TesseraViewer::isLeaveQuestion(msg);
    return showBox(PageBox::Kind::Confirm, msg, QString(), nullptr);
}

bool TesseraPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result) {
    return showBox(PageBox::Kind::Prompt, msg, defaultValue, result);
}

namespace {

// The page a link with a target of its own opens in: it hands its first
// navigation to the viewer as a click and goes.
class TesseraWindowPage : public QWebEnginePage {
public:
    TesseraWindowPage(TesseraViewer* viewer, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent), m_viewer(viewer) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // The answer is false each time, so nothing loads in this page. m_done keeps a second
        // navigation from being forwarded before deleteLater takes effect, and the deletion is put
        // off because the engine is still inside a call on this object.
        if (isMainFrame && !m_done) {
            m_done = true;
            m_viewer->followWindowLink(url);
            deleteLater();
        }
        return false;
    }

private:
    TesseraViewer* m_viewer;
    bool m_done = false;
};

}  // namespace

QWebEnginePage* TesseraPage::createWindow(WebWindowType) {
    if (!m_viewer)
        return nullptr;
    // Scripts may not open windows (the view's settings); the link's
    // address leaves only if the user clicked it.
    return new TesseraWindowPage(m_viewer, profile(), this);
}

// --- Building ----------------------------------------------------------------------------

TesseraViewer::TesseraViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TesseraViewer"));
    // close() also deletes the window, so code that runs a nested event loop must hold the viewer
    // through a QPointer, as showPageBox does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help"));
    resize(700, 400);
    setMinimumSize(400, 200);
    setMaximumSize(32000, 32000);
    setMouseTracking(true);
    // The open handling: the shades of the bars, tabs and tools.
    LightShade = viewerframe::lightShade(palette().color(QPalette::Light));
    DarkShade = viewerframe::darkShade(darkBevel(this));

    // Each canvas gets its painting as a closure that runs at repaint time. It reads the settings
    // and the history as they are then, so CustomizeHelp can still change the icons after
    // construction.
    TopNavSpacer = new ViewerCanvas(this, QStringLiteral("TopNavSpacer"));
    TopNavSpacer->paint = [this](QPainter& p) { p.fillRect(TopNavSpacer->rect(), darkBevel(this)); };
    TopNavBar = new ViewerCanvas(this, QStringLiteral("TopNavBar"));
    TopNavBar->paint = [this](QPainter& p) {
        const int w = TopNavBar->width(), h = TopNavBar->height();
        p.fillRect(TopNavBar->rect(), darkBevel(this));
        p.setPen(DarkShade);
        p.drawLine(0, 0, 0, h);
        p.drawLine(0, h - 1, w, h - 1);
    };
    BtnBack = new ViewerCanvas(TopNavBar, QStringLiteral("BtnBack"), QStringLiteral("Go Back in the History"));
    BtnBack->setGeometry(9, 1, 21, 27);
    // The picture is chosen from the history at each painting, so PaintBack has only to ask for a
    // redraw.
    BtnBack->paint = [this](QPainter& p) {
        paintNavButton(p, BtnBack, m_history.canGoBack() ? "navbackcr" : "navback", "navbackmask", {2, 4});
    };
    BtnBack->mouseDown = [this] { BtnBack_MouseDown(); };
    makeNavButton(BtnBack, [this] { return m_history.canGoBack(); });
    BtnNext = new ViewerCanvas(TopNavBar, QStringLiteral("BtnNext"), QStringLiteral("Go Forward in the History"));
    BtnNext->setGeometry(30, 1, 21, 27);
    BtnNext->paint = [this](QPainter& p) {
        paintNavButton(p, BtnNext, m_history.canGoNext() ? "navnextcr" : "navnext", "navnextmask", {4, 4});
    };
    BtnNext->mouseDown = [this] { BtnNext_MouseDown(); };
    makeNavButton(BtnNext, [this] { return m_history.canGoNext(); });
    BtnHome = new ViewerCanvas(TopNavBar, QStringLiteral("BtnHome"), QStringLiteral("Go to the Home Page"));
    BtnHome->setGeometry(67, 1, 27, 27);
    BtnHome->paint = [this](QPainter& p) { paintNavButton(p, BtnHome, "navhome", "navhomemask", {4, 4}); };
    BtnHome->mouseDown = [this] { BtnHome_MouseDown(); };
    makeNavButton(BtnHome, [] { return true; });
    BtnPrint = new ViewerCanvas(TopNavBar, QStringLiteral("BtnPrint"), QStringLiteral("Print the Selected Page"));
    BtnPrint->setGeometry(95, 1, 27, 27);
    BtnPrint->paint = [this](QPainter& p) {
        if (ShowPrintButton)
            paintNavButton(p, BtnPrint, "navprint", "navprintmask", {4, 4});
    };
    BtnPrint->mouseDown = [this] {
        if (ShowPrintButton)
            TesseraGlobals::TSPrint();
    };
    makeNavButton(BtnPrint, [] { return true; });
    // Hidden and disabled until CustomizeHelp reads ShowPrintButton, which the host sets after
    // construction.
    BtnPrint->setEnabled(false);
    BtnPrint->hide();
    BtnHistory = new ViewerCanvas(TopNavBar, QStringLiteral("BtnHistory"), QStringLiteral("History List"));
    BtnHistory->setGeometry(51, 14, 15, 14);
    BtnHistory->paint = [this](QPainter& p) {
        paintNavButton(p, BtnHistory, m_history.menuActive() ? "navhistorycr" : "navhistory", "navhistorymask",
                       {3, 4});
    };
    BtnHistory->mouseDown = [this] { ShowTSHistoryMenu(); };
    makeNavButton(BtnHistory, [this] { return m_history.menuActive(); });

    HelpTabs = new QStackedWidget(this);
    HelpTabs->setObjectName(QStringLiteral("HelpTabs"));
    HelpTabs->setCursor(Qt::ArrowCursor);
    auto* contentsPanel = new QWidget;
    auto* indexPanel = new QWidget;
    auto* searchPanel = new QWidget;
    HelpTabs->addWidget(contentsPanel);
    HelpTabs->addWidget(indexPanel);
    HelpTabs->addWidget(searchPanel);

    SearchField = new QLineEdit(searchPanel);
    SearchField->setObjectName(QStringLiteral("SearchField"));
    HelpList = new QTreeView(contentsPanel);
    HelpList->setObjectName(QStringLiteral("HelpList"));
    HelpList->setHeaderHidden(true);
    // Double clicks go to HelpList_DoubleClick; the tree's own handling would toggle the chapter a
    // second time.
    HelpList->setExpandsOnDoubleClick(false);
    HelpList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HelpList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HelpList->setUniformRowHeights(true);
    m_contents = new ContentsModel(HelpList);
    // SelectListTopic uses the same limit and gives up on a page deeper than the model will list,
    // so the two must stay equal.
    m_contents->maxDepth = kMaxContentsDepth;
    // The model keeps no open state of its own; the tree is asked whenever a chapter's picture is
    // wanted.
    m_contents->isOpen = [this](const QModelIndex& row) { return HelpList->isExpanded(row); };
    HelpList->setModel(m_contents);
    SearchList = new QListWidget(searchPanel);
    SearchList->setObjectName(QStringLiteral("SearchList"));
    SearchBtn = new QToolButton(searchPanel);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchBtn->setToolTip(QStringLiteral("Find"));
    SearchBtn->setFocusPolicy(Qt::NoFocus);
    IndexField = new QLineEdit(indexPanel);
    IndexField->setObjectName(QStringLiteral("IndexField"));
    IndexList = new QListView(indexPanel);
    IndexList->setObjectName(QStringLiteral("IndexList"));
    IndexList->setUniformItemSizes(true);
    IndexList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* indexRows = new IndexRows(&m_index, IndexList);
    // The refills cast this pointer back to IndexRows with static_cast, so it must not be set to a
    // model of another type.
    m_indexModel = indexRows;
    IndexList->setModel(indexRows);
    for (QAbstractItemView* list : std::initializer_list<QAbstractItemView*>{HelpList, SearchList, IndexList}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setDragEnabled(false);
    }

    VertGrabber = new ViewerCanvas(this, QStringLiteral("VertGrabber"));
    // CustomizeHelp makes the white of the grabber picture transparent, so what lies behind the
    // canvas has to be painted too.
    VertGrabber->setAttribute(Qt::WA_OpaquePaintEvent, false);
    VertGrabber->setCursor(Qt::SizeHorCursor);
    VertGrabber->paint = [this](QPainter& p) {
        if (const QImage* grabber = Pictures::get(QStringLiteral("grabber")))
            p.drawImage(0, 0, *grabber);
    };
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setStyleSheet(QStringLiteral("color: #666666"));
    StatusLabel->setCursor(Qt::ArrowCursor);
    makeView();
    // The view's own profile, off the record: its pages come from the help
    // folder through the page server (no folder yet: nothing is served
    // until CustomizeHelp names it). Made after the view, so the view and
    // its page go first.
    m_profile = new QWebEngineProfile(this);
    m_server = PageServer::install(m_profile);
    // A refusal with a path becomes a note on the status line and opens no box, however many files
    // a page asks for in vain.
    connect(m_server, &PageServer::refused, this, [this](const QUrl&, const QString& path, PageServer::Refusal why) {
        if (!path.isEmpty())
            addStatusNote(PageServer::refusalText(path, why));
    });
    m_clock.start();
    // Each viewer makes its own random tokens: "qp-link-" or "qp-arrived-", 32 hex digits and a
    // colon. They begin the lines the injected scripts write, so the page's own console output is
    // not mistaken for a click or an arrival.
    m_clickToken = QStringLiteral("qp-link-") + QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char(':');
    m_arrivalToken = QStringLiteral("qp-arrived-") + QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char(':');
    // The watch gets a function instead of values, so the limits can be read as they stand when
    // asked for, and the load limit can depend on the page.
    m_watch.limits = [this] {
        return PageWatch::Limits{loadLimitMs(), PingTimeLimitMs, BoxesBeforeStopOffer};
    };
    m_watchTimer = new QTimer(this);
    // One timer serves the whole watch: rearmWatch sets it to the next moment the watch names, and
    // tick then decides what is due.
    m_watchTimer->setSingleShot(true);
    m_watchTimer->setTimerType(Qt::PreciseTimer);
    connect(m_watchTimer, &QTimer::timeout, this, [this] { follow(m_watch.tick()); });
    // Has to come after the profile, the tokens and the timer: the page is made on the profile,
    // its scripts carry the tokens, and makePage rearms the timer.
    makePage();

    const auto tab = [this](const QString& name, const QString& tip, int index) {
        auto* b = new ViewerCanvas(this, name, tip);
        // Tabs are 37 pixels wide but stand 36 apart, so neighbours share an edge: the first
        // covers 0 to 36, the second 36 to 72.
        b->setGeometry(index * 36, 4, 37, 32);
        b->mouseDown = [this, index] { TabSelected(index); };
        return b;
    };
    BtnContents = tab(QStringLiteral("BtnContents"), QStringLiteral("Contents"), 0);
    BtnContents->paint = [this](QPainter& p) {
        paintTab(p, BtnContents, HelpTabs->currentIndex() == 0, IconCategory, QStringLiteral("contentsmask"), false);
    };
    BtnIndex = tab(QStringLiteral("BtnIndex"), QStringLiteral("Index"), 1);
    BtnIndex->paint = [this](QPainter& p) {
        paintTab(p, BtnIndex, HelpTabs->currentIndex() == 1, QStringLiteral("navindex"),
                 QStringLiteral("navindexmask"), true);
    };
    BtnSearch = tab(QStringLiteral("BtnSearch"), QStringLiteral("Search"), 2);
    BtnSearch->paint = [this](QPainter& p) {
        paintTab(p, BtnSearch, HelpTabs->currentIndex() == 2, QStringLiteral("navsearch"),
                 QStringLiteral("navsearchmask"), true);
    };

    const auto tool = [this](const QString& name, const QString& tip, int left, int width, const QString& picture,
                             bool second, std::function<void()> action) {
        auto* b = new ViewerCanvas(this, name, tip);
        // The top of 376 holds only until placeControls moves the tools to the layout's toolsTop;
        // left and width stay as given here.
        b->setGeometry(left, 376, width, 18);
        b->paint = [this, b, picture, second](QPainter& p) { paintTool(p, b, picture, second); };
        b->mouseDown = std::move(action);
        b->setCursor(Qt::ArrowCursor);
        return b;
    };
    BtnSmaller = tool(QStringLiteral("BtnSmaller"), QStringLiteral("Make List Text Smaller"), 53, 16,
                      QStringLiteral("navtssmall"), false, [this] { BtnSmaller_MouseDown(); });
    BtnLarger = tool(QStringLiteral("BtnLarger"), QStringLiteral("Make List Text Bigger"), 69, 17,
                     QStringLiteral("navtslarge"), true, [this] { BtnLarger_MouseDown(); });
    BtnUp = tool(QStringLiteral("BtnUp"), QStringLiteral("Select the Previous Topic"), 10, 16,
                 QStringLiteral("navlstup"), false, [this] { BtnUp_MouseDown(); });
    BtnDown = tool(QStringLiteral("BtnDown"), QStringLiteral("Select the Next Topic"), 26, 17,
                   QStringLiteral("navlstdown"), true, [this] { BtnDown_MouseDown(); });
    BtnCollapse = tool(QStringLiteral("BtnCollapse"), QStringLiteral("Collapse Contents List"), 96, 16,
                       QStringLiteral("navlstcoll"), false, [this] { BtnCollapse_MouseDown(); });
    BtnExpand = tool(QStringLiteral("BtnExpand"), QStringLiteral("Expand Contents List"), 112, 17,
                     QStringLiteral("navlstexp"), true, [this] { BtnExpand_MouseDown(); });
    for (ViewerCanvas* c : {TopNavSpacer, TopNavBar, BtnContents, BtnIndex, BtnSearch})
        c->setCursor(Qt::ArrowCursor);

    // Comes after the panels, lists and tools have been made, since placeControls uses their
    // pointers without asking whether they are null.
    placeControls();

    // clicked arrives after the press has moved the selection, which openContentsRow requires.
    connect(HelpList, &QTreeView::clicked, this, [this](const QModelIndex& row) { openContentsRow(row); });
    connect(HelpList, &QTreeView::doubleClicked, this, [this] { HelpList_DoubleClick(); });
    connect(HelpList, &QTreeView::expanded, this, [this](const QModelIndex& row) { HelpList_ExpandRow(row); });
    connect(HelpList, &QTreeView::collapsed, this, [this](const QModelIndex& row) { HelpList_CollapseRow(row); });
    connect(IndexList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // m_filling marks changes the viewer makes itself; without the test, filling the
                // list could open a topic nobody chose.
                if (!m_filling)
                    GetSelectedTopic(current.isValid() ? current.row() : -1, 1);
            });
    // A change of a contents row other than made or dropped, counted by the rows it covers.
    connect(m_contents, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // A change of rows 3 to 5 counts as 3; the lower bound of 1 keeps an odd range from
        // counting as nothing or less.
        m_rowsTouched += size_t(std::max(1, to.row() - from.row() + 1));
    });
    connect(SearchList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            GetSelectedTopic(row, 2);
    });
    connect(HelpTabs, &QStackedWidget::currentChanged, this, [this] { HelpTabs_Change(); });
    connect(IndexField, &QLineEdit::textChanged, this, [this] { IndexField_TextChange(); });
    connect(IndexField, &QLineEdit::returnPressed, this, [this] { IndexField_Return(); });
    SearchField->installEventFilter(this);
    HelpList->installEventFilter(this);
    connect(SearchBtn, &QToolButton::clicked, this, [this] { StartSearch(); });
    makeShortcuts();
    // Gives the fonts a size in pixels from the start. The size buttons read pixelSize from
    // StatusLabel, and Qt answers -1 there for a font that was set in points.
    SetFontSize(11);
}

void TesseraViewer::makeShortcuts() {
    const auto key = [this](const QList<QKeySequence>& keys, std::function<void()> act) {
        auto* a = new QAction(this);
        a->setShortcuts(keys);
        // The window context lets a key work from any control of this viewer while other windows
        // keep theirs.
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, std::move(act));
        addAction(a);
        return a;
    };
    key(QKeySequence::keyBindings(QKeySequence::Back), [this] { BtnBack_MouseDown(); });
    key(QKeySequence::keyBindings(QKeySequence::Forward), [this] { BtnNext_MouseDown(); });
    key({QKeySequence(Qt::ALT | Qt::Key_Home)}, [this] { BtnHome_MouseDown(); });
    // Kept in a member because CustomizeHelp enables it by ShowPrintButton, along with the button.
    m_printKey = key(QKeySequence::keyBindings(QKeySequence::Print), [this] {
        if (ShowPrintButton)
            printPage();
    });
    m_printKey->setEnabled(false);
    // Ctrl+= is added because plus needs Shift on many keyboards.
    key(QKeySequence::keyBindings(QKeySequence::ZoomIn) << QKeySequence(Qt::CTRL | Qt::Key_Equal),
        [this] { BtnLarger_MouseDown(); });
    key(QKeySequence::keyBindings(QKeySequence::ZoomOut), [this] { BtnSmaller_MouseDown(); });
    key({QKeySequence(Qt::ALT | Qt::Key_C)}, [this] { showTab(0); });
    key({QKeySequence(Qt::ALT | Qt::Key_I)}, [this] { showTab(1); });
    key({QKeySequence(Qt::ALT | Qt::Key_S)}, [this] { showTab(2); });
    // From the last tab the step gives (2 + 1) % 3 = 0. Going back adds 2 instead of taking 1
    // away, so that tab 0 leads to 2 and the remainder does not turn negative.
    key({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        [this] { showTab((HelpTabs->currentIndex() + 1) % 3); });
    // A Backtab key event also matches Shift+Tab.
    key({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        [this] { showTab((HelpTabs->currentIndex() + 2) % 3); });
}

void TesseraViewer::showTab(int tab) {
    TabSelected(tab);
    // TabSelected moves the focus for the Search tab only, so a tab chosen by key gets its first
    // control focused here.
    QWidget* first = tab == 0 ? static_cast<QWidget*>(HelpList) : tab == 1 ? IndexField : SearchField;
    first->setFocus(Qt::ShortcutFocusReason);
}

TesseraViewer::~TesseraViewer() {
    // The view and its page go before the page's profile; a page still
    // printing goes with its view once its print returns.
    releasePage(false);
    // HelpView is null here if releasePage left it to a running print; deleting a null pointer
    // does nothing.
    delete HelpView;
    HelpView = nullptr;
    // Pages that are still direct children of the viewer are released one by one before
    // releaseProfile, because a page must not outlast the profile it was made on.
    for (QWebEnginePage* page : findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly))
        PrintingPages::release(page, page);
    PrintingPages::releaseProfile(m_profile);
}

void TesseraViewer::makeView() {
    HelpView = new QWebEngineView(this);
    HelpView->setObjectName(QStringLiteral("HelpView"));
    HelpView->setCursor(Qt::ArrowCursor);
    HelpView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(HelpView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = viewContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(HelpView->mapToGlobal(at));
    });
    connect(HelpView, &QWebEngineView::loadFinished, this, [this](bool ok) { HelpView_DocumentComplete(ok); });
}

void TesseraViewer::releasePage(bool hung) {
    QWebEnginePage* page = m_page;
    if (!page)
        return;
    // Cleared first, so that anything the release sets off no longer finds this page current:
    // showPageBox and noteArrival both compare with m_page.
    m_page = nullptr;
    // Cuts the page's signals to the viewer. A late load result or renderer crash of the old page
    // would otherwise be taken for one of the new page.
    page->disconnect(this);
    if (auto* own = qobject_cast<TesseraPage*>(page))
        own->detach();
    if (HelpView && HelpView->page() == page && PrintingPages::printing(page)) {
        // The view prints it: both stay, apart from the window, until the
        // print returns.
        QWebEngineView* view = HelpView;
        // With the pointer given up, makePage sees that it must make a new view, and the
        // destructor leaves this one alone.
        HelpView = nullptr;
        // The job is a child of the view and goes on there; clearing the member lets the next page
        // be printed meanwhile.
        m_printJob = nullptr;
        view->disconnect(this);
        view->hide();
        view->setParent(nullptr);
        // With the view as its parent the page goes when the view goes, and the viewer, which may
        // close first, no longer owns it.
        page->setParent(view);
        PrintingPages::release(page, view, hung);
        return;
    }
    PrintingPages::release(page, page, hung);
}

void TesseraViewer::makePage() {
    // The viewer owns its pages: the view would delete its page at once
    // when given the next one.
    auto* page = new TesseraPage(this, m_profile, this);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    QWebEngineScript linkWatch;
    linkWatch.setName(QStringLiteral("TesseraLinkWatch"));
    linkWatch.setSourceCode(LinkWatch::script(m_clickToken));
    linkWatch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Scripts in the application world see the document but share no variables with the page's own
    // scripts, so neither side can disturb the other's names.
    linkWatch.setWorldId(QWebEngineScript::ApplicationWorld);
    // Links inside frames are clicked too, so the watcher runs there as well. The arrival note
    // below stays in the main frame, because a frame's document is not the page being waited for.
    linkWatch.setRunsOnSubFrames(true);
    page->scripts().insert(linkWatch);
    QWebEngineScript arrival;
    arrival.setName(QStringLiteral("TesseraArrival"));
    arrival.setSourceCode(QString::fromLatin1(kArrivalNote).replace(QLatin1String("QP_TOKEN"), m_arrivalToken));
    arrival.setInjectionPoint(QWebEngineScript::DocumentCreation);
    arrival.setWorldId(QWebEngineScript::ApplicationWorld);
    arrival.setRunsOnSubFrames(false);
    page->scripts().insert(arrival);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // The address is kept because later messages name the page by it, when the view may still
        // show the one before.
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_loadingUrl = info.url();
            m_watch.loadStarted();
            rearmWatch();
            return;
        }
        // The other statuses, success, failure and stop, all end the load for the watch; only some
        // failures go on to a box.
        m_watch.loadEnded();
        rearmWatch();
        // A refused or replaced navigation ends as "aborted": no error of the view.
        constexpr int kAborted = -3;
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
            info.errorDomain() != QWebEngineLoadingInfo::NoErrorDomain && info.errorCode() != kAborted)
            HelpView_Error(info.errorCode(), info.errorString());
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                // The words are given here because errorWords knows load errors, while the number
                // passed below is the exit code of a process.
                const QString words = QStringLiteral("The page stopped working.");
                switch (status) {
                case QWebEnginePage::NormalTerminationStatus:
                    return;
                case QWebEnginePage::AbnormalTerminationStatus:
                    HelpView_Error(exitCode, QStringLiteral("The page's renderer ended abnormally."), words);
                    return;
                case QWebEnginePage::CrashedTerminationStatus:
                    HelpView_Error(exitCode, QStringLiteral("The page's renderer crashed."), words);
                    return;
                case QWebEnginePage::KilledTerminationStatus:
                    HelpView_Error(exitCode, QStringLiteral("The page's renderer was killed."), words);
                    return;
                }
            });
    connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& url) { HelpView_StatusChanged(url); });
    // The page's own print() prints nothing here; a loaded page that keeps
    // asking is watched as one that keeps showing boxes.
    connect(page, &QWebEnginePage::printRequested, this, [this] { follow(m_watch.printRequested()); });
    // A page the view still prints keeps the view: a fresh one takes its place.
    releasePage(m_releaseHung);
    // Holds for one release: rendererHung sets it just before it calls makePage.
    m_releaseHung = false;
    // releasePage gave the view away to a print. The new one needs its rectangle from
    // placeControls, and show, because a child added to a visible window stays hidden.
    if (!HelpView) {
        makeView();
        placeControls();
        HelpView->show();
    }
    m_page = page;
    // The watch starts afresh, so that time limits and pings of the page before do not count
    // against this one.
    m_watch.reset();
    rearmWatch();
    m_documentUrl = QUrl();
    // Comes last, when m_page and the watch already belong to the new page, so signals that
    // setPage sets off find them in step.
    HelpView->setPage(page);
}

int TesseraViewer::loadLimitMs() const {
    // LoadTimeLimitOf may give a page a limit of its own; without the function, or with an answer
    // of 0 or less, LoadTimeLimitMs applies. The result is at least 1, so a limit of 0 does not
    // reach the watch.
    const int own = LoadTimeLimitOf ? LoadTimeLimitOf(m_page) : 0;
    return std::max(1, own > 0 ? own : LoadTimeLimitMs);
}

// javaScriptConfirm receives only an address and a text, so the text is all there is to tell a
// beforeunload question by. It is compared with the engine's translation; in any other wording the
// question counts as an ordinary confirm.
bool TesseraViewer::isLeaveQuestion(const QString& message) {
    // The engine's own words, in the language it speaks.
    return message == QCoreApplication::translate(
                          "QWebEnginePage",
                          "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

bool TesseraViewer::showPageBox(QWebEnginePage* page, PageBox::Kind kind, const QString& message,
                                const QString& value, QString* result) {
    const bool leave = kind == PageBox::Kind::Confirm && isLeaveQuestion(message);
    // True lets a page be left. A page that is no longer current gets that answer to its
    // beforeunload question and false to anything else, with no box shown.
    if (page != m_page)
        return leave;
    // The watch is asked before a box is made, and may answer in its place.
    const PageWatch::BoxAnswer asked = m_watch.boxAsked(leave ? PageWatch::Box::Leave : PageWatch::Box::Page);
    if (!asked.show)
        return asked.answer;
    // The box runs its own event loop: the viewer may let the page go, or
    // close, before it returns.
    const QPointer<TesseraViewer> self(this);
    const QPointer<QWebEnginePage> asking(page);
    const QPointer<PageBox> box = new PageBox(kind, pageName(page->url()), message, value, asked.offerStop, this);
    // Told before the nested loop starts, since the watch's timer goes on firing inside it and
    // must know that a box is open.
    m_watch.boxOpened();
    rearmWatch();
    const int answer = Prompts::current().runModal(box);
    // The viewer was closed while the box was up. Its members are gone, so nothing of it may be
    // touched from here on.
    if (!self)
        return leave;
    const bool accepted = box && answer == QDialog::Accepted;
    const bool stop = box && box->stopsBoxes();
    if (box) {
        // Alert and confirm pass a null result; for a prompt it is written only when the box was
        // accepted, so after Cancel the caller's string is unchanged.
        if (accepted && result)
            *result = box->text();
        delete box.data();
    }
    // If the page was replaced while its box was up, the watch already follows the new page and
    // must not hear of this box.
    if (asking && asking == m_page)
        follow(m_watch.boxClosed(stop));
    return accepted;
}

void TesseraViewer::rearmWatch() {
    // A negative time means that nothing is due. Starting a running timer again replaces its time,
    // so the watch's latest answer counts.
    const int in = m_watch.wakeInMs();
    if (in < 0)
        m_watchTimer->stop();
    else
        m_watchTimer->start(in);
}

// A page with a slow picture is busy, not hung: at the load limit its
// renderer is pinged; a loaded page's script that shows box after box, or
// loops once its boxes are stopped, is let go as a hung one.
void TesseraViewer::follow(const PageWatch::Action& action) {
    switch (action.kind) {
    case PageWatch::Action::Kind::None:
        break;
    case PageWatch::Action::Kind::Ping: {
        // The answer may come after the viewer or the page has gone, so both are held by QPointer.
        // The number ties the answer to this ping, so a late one is not taken for the answer to a
        // newer ping.
        const QPointer<TesseraViewer> self(this);
        const QPointer<QWebEnginePage> page(m_page);
        const quint64 ping = action.ping;
        // The script does nothing, but it returns only when the renderer gets round to running it;
        // a script stuck in a loop holds it up, and the answer does not come.
        m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                              [self, page, ping](const QVariant&) {
                                  if (self && page && page == self->m_page)
                                      self->follow(self->m_watch.pingAnswered(ping));
                              });
        break;
    }
    case PageWatch::Action::Kind::StopLoad:
        // The page shows and answers: it stays, without what has not come.
        if (!PrintingPages::printing(m_page))
            m_page->triggerAction(QWebEnginePage::Stop);
        break;
    case PageWatch::Action::Kind::NotArrived:
        loadNotArrived();
        break;
    case PageWatch::Action::Kind::SetAside:
        rendererHung(action.arrived, action.hungAfterMs);
        break;
    }
    // Done for each kind, None too, because the call that led here may have moved the next
    // deadline.
    rearmWatch();
}

bool TesseraViewer::noteArrival(QWebEnginePage* page, const QString& message) {
    if (!message.startsWith(m_arrivalToken))
        return false;
    // A note from a page already replaced changes nothing, yet the result is still true: the line
    // was an arrival note and must not be read as a link.
    if (page == m_page) {
        m_watch.arrived();
        // What follows the token is the document's location.href, as kArrivalNote writes it.
        m_documentUrl = QUrl(message.mid(m_arrivalToken.size()));
        m_documentFile = pageFile(m_documentUrl);
        if (m_documentFile.isEmpty())
            m_documentFile = m_shownFile;  // the viewer's own text of that page
        // It shows now, though its pictures may come late.
        recordShown(m_documentUrl, true);
    }
    return true;
}

void TesseraViewer::loadNotArrived() {
    // Its document did not come: the load ends, the page shown stays.
    constexpr int kTimedOut = -7;
    // The request is forgotten before the load is stopped. The completion that Stop brings about
    // then finds no accepted navigation, and HelpView_DocumentComplete records nothing.
    m_navigationAccepted = false;
    IsTSLink = false;
    m_asked = Asked();
    // As in follow, Stop is not sent to a page being printed. A fresh page takes over, and
    // releasePage leaves the old one with its view until the print returns.
    if (PrintingPages::printing(m_page))
        makePage();
    else
        m_page->triggerAction(QWebEnginePage::Stop);
    // A limit of 15,000 milliseconds reads as 15 seconds in the box; anything below a second reads
    // as 1.
    HelpView_Error(kTimedOut, QStringLiteral("The page \"%1\" did not arrive in %2 seconds.")
                                  .arg(pageName(m_loadingUrl))
                                  .arg(std::max(1, loadLimitMs() / 1000)));
}

// The renderer does not answer (a script that never stops, or one that eats
// memory): a fresh page, on a renderer of its own, takes its place. The
// page asked for loads there unless it is the one that hung.
void TesseraViewer::rendererHung(bool arrived, int limitMs) {
    constexpr int kTimedOut = -7;
    const bool printing = PrintingPages::printing(m_page);
    // If the new document had not arrived, the renderer was held up by the page still shown, so
    // the message names that one and not the page asked for.
    const QString hung = arrived ? pageName(m_loadingUrl) : QFileInfo(m_documentFile).fileName();
    const QUrl asked = m_loadingUrl;
    // Copied before the members are cleared and makePage replaces the page, because the new load
    // below needs them.
    const Asked request = m_asked;
    const bool viewerLoad = IsTSLink && !request.file.isEmpty();
    m_navigationAccepted = false;
    IsTSLink = false;
    m_asked = Asked();
    m_releaseHung = true;
    makePage();
    if (!arrived) {
        // A request of the viewer goes through LoadHelpFile again, which brings back its history
        // flag and search term. A followed link has only its address.
        if (viewerLoad)
            LoadHelpFile(request.file, request.addToHistory, request.fromSearch, request.term);
        else if (asked.isValid() && !asked.isEmpty())
            HelpView->load(asked);
    }
    QString message = QStringLiteral("The page \"%1\" stopped answering for %2 seconds and was set aside.")
                          .arg(hung.isEmpty() ? QStringLiteral("(none)") : hung)
                          .arg(std::max(1, limitMs / 1000));
    // Its renderer cannot be ended while the engine prints it.
    if (printing)
        message += QStringLiteral("\nIts print may never end: it then keeps one processor core busy until Quillpath "
                                  "quits.");
    // The box waits for the user, so it comes after the fresh page is in place and loading.
    HelpView_Error(kTimedOut, message);
}

QString TesseraViewer::pageName(const QUrl& url) const {
    const QString file = pageFile(url);
    if (!file.isEmpty())
        return QFileInfo(file).fileName();
    // Text given to the view with setHtml can have a data: address, which names no file;
    // m_shownFile holds the file it was made from.
    if (url.scheme() == QLatin1String("data"))
        return QFileInfo(m_shownFile).fileName();
    return url.toDisplayString();
}

void TesseraViewer::makeNavButton(ViewerCanvas* button, std::function<bool()> available) {
    button->setCursor(Qt::ArrowCursor);
    // available is asked when the pointer enters, so the light frame appears only if a click would
    // do something at that moment. On leaving, the frame takes the bar's color and so vanishes.
    button->enter = [this, button, available] {
        if (available())
            button->setFrame(LightShade);
    };
    button->exit = [this, button] { button->setFrame(darkBevel(this)); };
}

void TesseraViewer::paintNavButton(QPainter& p, ViewerCanvas* button, const QString& picture, const QString& mask,
                                   QPoint offset) {
    p.fillRect(button->rect(), darkBevel(this));
    const QImage face = viewercanvas::masked(picture, mask);
    // Without a picture the button still shows its plain background.
    if (!face.isNull())
        p.drawImage(offset, face);
}

void TesseraViewer::paintTab(QPainter& p, ViewerCanvas* button, bool chosen, const QString& icon,
                             const QString& mask, bool leftEdge) {
    const int w = button->width(), h = button->height();
    p.fillRect(button->rect(), chosen ? palette().color(QPalette::Window) : LightShade);
    p.setPen(DarkShade);
    p.drawLine(0, 0, w, 0);
    p.drawLine(w - 1, 0, w - 1, h);
    if (leftEdge)
        p.drawLine(0, 0, 0, h);
    // The chosen tab has the window's color and no bottom line, so it runs into the panel below
    // it. The others are closed off by a line.
    if (!chosen)
        p.drawLine(0, h - 1, w, h - 1);
    const QImage face = viewercanvas::masked(icon, mask);
    if (!face.isNull())
        p.drawImage(10, 8, face);
}

void TesseraViewer::paintTool(QPainter& p, ViewerCanvas* button, const QString& picture, bool second) {
    const int w = button->width(), h = button->height();
    // The picture goes onto a face of window color first, so a missing picture leaves an empty
    // button with its edges.
    QImage face(15, 16, QImage::Format_ARGB32);
    face.fill(palette().color(QPalette::Window));
    if (const QImage* image = Pictures::get(picture)) {
        QPainter fp(&face);
        fp.drawImage(0, 0, *image);
    }
    p.fillRect(button->rect(), palette().color(QPalette::Window));
    p.drawImage(1, 1, face);
    p.setPen(darkBevel(this));
    if (!second)
        p.drawLine(0, 0, 0, h);
    p.drawLine(0, 0, w, 0);
    p.setPen(DarkShade);
    // Tools stand in pairs, the first 16 pixels wide and the second 17. The second draws the dark
    // line between the two and, with its extra pixel, the right edge of the pair.
    if (second) {
        p.drawLine(0, 0, 0, h);
        p.drawLine(w - 1, 0, w - 1, h);
    }
    p.drawLine(0, h - 1, w, h - 1);
    p.setPen(Qt::white);
    p.drawLine(1, 1, 1, h - 2);
    p.drawLine(1, 1, second ? w - 2 : w - 1, 1);
}

void TesseraViewer::place(QWidget* control, const QRect& windowRect) {
    // The layout speaks in window coordinates, while setGeometry wants those of the parent. In a
    // panel whose corner is at (0, 36), a window rectangle at (5, 70) becomes one at (5, 34).
    const QPoint origin = control->parentWidget() == this ? QPoint() : control->parentWidget()->mapTo(this, QPoint());
    control->setGeometry(windowRect.translated(-origin));
}

void TesseraViewer::placeControls() {
    const viewerframe::Layout l = viewerframe::layout(width(), height(), m_split, m_splitDragged);
    TopNavSpacer->setGeometry(l.spacer);
    TopNavBar->setGeometry(l.navBar);
    HelpTabs->setGeometry(l.helpTabs);
    // QStackedWidget lays out only the panel it shows. All of them get their size here, before
    // place maps through them, so controls on the hidden panels come out right too.
    for (int i = 0; i < HelpTabs->count(); ++i)
        HelpTabs->widget(i)->setGeometry(0, 0, l.helpTabs.width(), l.helpTabs.height());
    place(SearchField, l.searchField);
    place(HelpList, l.helpList);
    place(SearchList, l.searchList);
    place(SearchBtn, l.searchBtn);
    place(IndexField, l.indexField);
    place(IndexList, l.indexList);
    VertGrabber->setGeometry(l.grabber);
    StatusLabel->setGeometry(l.status);
    HelpView->setGeometry(l.view);
    // Only the height in the window follows the layout; each tool keeps the x it was made with.
    for (ViewerCanvas* b : {BtnSmaller, BtnLarger, BtnUp, BtnDown, BtnCollapse, BtnExpand})
        b->move(b->x(), l.toolsTop);
}

// --- Set-up ------------------------------------------------------------------------------

bool TesseraViewer::CustomizeHelp(const XmlRef& toc) {
    // Collects the failures of the steps below, including those that ListIndex and LoadTOC report
    // in boxes of their own. The result tells the caller whether the window may be shown.
    StartError = false;
    if (!TesseraGlobals::TSViewerStatus(HelpView != nullptr)) {
        TesseraGlobals::TSError(
            QStringLiteral("The WebKit library required by the HTML Help Viewer is not installed."));
        StartError = true;
        return false;
    }
    if (HelpFolder.isEmpty() || !QFileInfo(HelpFolder).isDir()) {
        TesseraGlobals::TSError(QStringLiteral("The \"") + QFileInfo(HelpFolder).fileName() +
                                QStringLiteral("\" folder is missing! This folder must remain in the same directory "
                                               "as the application."));
        StartError = true;
        return false;
    }
    // Pages may load files of the help folder only.
    m_server->setRoot(kHelpRoot, HelpFolder);
    // Must be the same root and folder as the server's; otherwise the rule could accept an address
    // that the server then refuses.
    m_rule.setRoot(kHelpRoot, HelpFolder);
    SetFontName(FontName);
    SetFontSize(FontSize);
    // The pictures of the splitter, the Find button and the rows.
    Pictures::setWhiteTransparent(QStringLiteral("grabber"));
    Pictures::setWhiteTransparent(QStringLiteral("navfind"));
    SearchBtn->setIcon(Pictures::icon(QStringLiteral("navfind")));
    for (const QString& name : {IconCategory, IconCategoryOpen, IconPage})
        Pictures::setWhiteTransparent(name);
    // Icons cached earlier may have been made before their white was set transparent.
    m_icons.clear();
    VertGrabber->update();
    m_printKey->setEnabled(ShowPrintButton);
    if (ShowPrintButton) {
        BtnPrint->setVisible(true);
        BtnPrint->setEnabled(true);
    } else {
        BtnPrint->setEnabled(false);
        BtnPrint->setVisible(false);
    }
    if (!toc.node()) {
        // A published help folder: its own index and table of contents.
        ListIndex();
        // A failed index has already shown its error, so the contents are skipped and the user
        // sees one box, not two.
        if (!StartError)
            LoadTOC();
        return !StartError;
    }
    try {
        // Read into a local first: if previewIndex throws, no reset has begun and m_index is
        // untouched.
        viewerdata::IndexList read = previewIndex(toc.node());
        m_filling = true;
        static_cast<IndexRows*>(m_indexModel)->refill([&] { m_index = std::move(read); });
        m_filling = false;
    } catch (const QPError& e) {
        QApplication::beep();
        TesseraGlobals::TSError(QString::fromUtf8(e.what()));
        // Unlike the folder checks above, this does not return: the contents are still taken over,
        // and the result is false in the end.
        StartError = true;
    } catch (const std::exception&) {
        QApplication::beep();
        TesseraGlobals::TSError(QStringLiteral("Tessera Preview encountered an error when generating the Index data. "
                                               "Please report this error to ") +
                                QPGlobals::supportcontact);
        StartError = true;
    }
    m_filling = true;
    static_cast<IndexRows*>(m_indexModel)->refill([] {});
    selectRow(IndexList, -1);
    m_filling = false;
    // The table of contents, copied: the viewer never changes the project.
    auto copy = std::make_shared<pugi::xml_document>();
    copy->append_copy(toc.node());
    setToc(std::move(copy));
    return !StartError;
}

void TesseraViewer::ListIndex() {
    m_filling = true;
    auto* rows = static_cast<IndexRows*>(m_indexModel);
    // Emptied before the file is read, so a failure leaves an empty list and not the keywords of
    // an earlier folder.
    rows->refill([this] { m_index = viewerdata::IndexList{}; });
    m_filling = false;
    viewerdata::IndexList read;
    try {
        read = indexFromFile(HelpFolder);
    } catch (const QPError& e) {
        TesseraGlobals::TSError(QString::fromUtf8(e.what()));
        StartError = true;
        return;
    }
    m_filling = true;
    rows->refill([&] { m_index = std::move(read); });
    selectRow(IndexList, -1);
    m_filling = false;
}

void TesseraViewer::LoadTOC() {
    try {
        // If tocFromFile throws, setToc is not reached and the contents stay as they were.
        setToc(tocFromFile(HelpFolder));
    } catch (const QPError& e) {
        TesseraGlobals::TSError(QString::fromUtf8(e.what()));
        StartError = true;
    }
}

void TesseraViewer::setToc(std::shared_ptr<pugi::xml_document> toc) {
    // The rows point into the old document, so they have to go before the assignment below can
    // free it.
    m_contents->setHelpbook(pugi::xml_node());
    m_toc = std::move(toc);
}

void TesseraViewer::OpenPage(const QString& page) {
    TabSelected(0);
    // HomePage stands in for an empty page; if that is empty too, showFirstPage lists the contents
    // alone.
    showFirstPage(!page.isEmpty() ? page : HomePage, QString());
}

// The first page a viewer shows, recorded without turning Back on; without
// one, the contents list with no current page.
void TesseraViewer::showFirstPage(const QString& file, const QString& term) {
    if (file.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    // A page that is not shown is not recorded.
    if (!LoadHelpFile(file, false, !term.isEmpty(), term)) {
        ListTOC(HelpFolder);
        return;
    }
    // The load was told not to enter the page, because recordShown would also turn Back on; the
    // entry is made here instead.
    AddToHistory(file);
    ListTOC(file);
}

void TesseraViewer::OpenSearch(const QString& term) {
    TabSelected(2);
    m_filling = true;
    SearchList->clear();
    m_hits.clear();
    m_filling = false;
    StatusLabel->clear();
    // The page comes first because it runs ListTOC, which rewrites the status line; a message set
    // before it would be lost.
    const auto nothingFound = [this] {
        showFirstPage(HomePage, QString());
        QApplication::beep();
        StatusLabel->setText(QStringLiteral("Sorry, No Matches Were Found."));
    };
    if (refusedTerm(term)) {
        SearchField->clear();
        nothingFound();
        return;
    }
    SearchField->setText(term);
    SearchTOC(term);
    if (m_hits.empty()) {
        nothingFound();
        return;
    }
    // The first hit is opened at once. A link that is no page leaves the view empty, so in those
    // cases the home page is shown before the link is dealt with.
    const QString link = m_hits.front().source;
    switch (classifyLink(link)) {
    case LinkKind::Anchor:
        showFirstPage(HomePage, QString());
        return;
    case LinkKind::External:
    case LinkKind::Refused:
        showFirstPage(HomePage, QString());
        ExternalUrl::open(link);
        return;
    case LinkKind::Script:
        showFirstPage(HomePage, QString());
        if (TesseraGlobals::Tessera)
            TesseraGlobals::Tessera->RunScript(scriptText(link));
        return;
    case LinkKind::Page:
        break;
    }
    const QString file = resolvePage(HelpFolder, link);
    // The search term goes along only with the hit's own file; the home page in its place is
    // opened without one and so without highlights.
    showFirstPage(file.isEmpty() ? HomePage : file, file.isEmpty() ? QString() : term);
}

void TesseraViewer::LoadHistoryTopic(const QString&, const QString& file) {
    if (file.isEmpty())
        return;
    // Listed before the load, since ListTOC clears the status notes and would wipe those that
    // LoadHelpFile adds.
    ListTOC(file);
    LoadHelpFile(file, true, false, QString());
}

// --- Page loading ------------------------------------------------------------------------

QUrl TesseraViewer::pageUrl(const QString& file) const {
    return PageServer::urlOf(kHelpRoot, HelpFolder, file);
}

QString TesseraViewer::pageFile(const QUrl& url) const {
    return PageServer::fileOf(kHelpRoot, HelpFolder, url);
}

bool TesseraViewer::LoadHelpFile(const QString& file, bool addToHistory, bool fromSearch, const QString& term) {
    // False means that no load was started, so the page shown stays. A missing file or one of an
    // unsuitable kind is turned down without a box; the refusals further down explain themselves.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    const FileKind kind = fileKind(QFileInfo(file).fileName());
    if (kind == FileKind::Other)
        return false;
    m_watch.pageShown();
    // Asked as the page server will be asked: inside the folder, links resolved.
    const QUrl url = pageUrl(file);
    // Runs the server's own check ahead of the load, so that both reach the same verdict. The
    // answer may hold an open file descriptor, which has to be closed here because only the
    // verdict is wanted.
    const PageServer::Answer served = PageServer::answer(HelpFolder, url, nullptr, false);
    if (served.fd >= 0)
        ::close(served.fd);
    if (served.refusal == PageServer::Refusal::Outside || url.isEmpty()) {
        TesseraGlobals::TSError(QStringLiteral("The page \"%1\" lies outside the help folder and is not shown.")
                                    .arg(QFileInfo(file).fileName()));
        return false;
    }
    // What the server would refuse is not opened, nor added to the history.
    if (served.fd < 0) {
        TesseraGlobals::TSError(QStringLiteral("The page \"%1\" could not be read and is not shown.")
                                    .arg(QFileInfo(file).fileName()));
        return false;
    }
    // The history records the page once it shows.
    m_asked = Asked{file, (kind == FileKind::Text || kind == FileKind::Page) && addToHistory, fromSearch, term};
    // Tells a load of the viewer from a link followed in the page; recordShown and rendererHung
    // branch on it.
    IsTSLink = true;
    m_shownFile = file;
    m_highlighted = false;
    // Highlights need a marked copy of the page's text, made only for a page opened from a search
    // with both settings on. If no text comes back, the file itself is loaded below.
    if (kind == FileKind::Page && fromSearch && UseFullTextSearch && ShowSearchHighlights) {
        QString text;
        bool tooLarge = false;
        try {
            text = viewertext::SearchHighlightForView(term, file, &tooLarge);
        } catch (const std::exception& e) {
            TesseraGlobals::TSError(QString::fromUtf8(e.what()));
            return false;
        }
        if (!text.isEmpty()) {
            // Tells recordShown not to compare addresses, since a page set as text need not report
            // the file's address.
            m_highlighted = true;
            // Has to precede setHtml, which asks the rule for a navigation that does not look like
            // a page of the help folder.
            m_rule.expectOwnText();
            HelpView->setHtml(text, url);
            return true;
        }
        // A page too large for the view's text loading shows its file.
        if (tooLarge)
            addStatusNote(kNoHighlightsNote);
    }
    HelpView->load(url);
    return true;
}

void TesseraViewer::noteUserLink(const QString& message) {
    // A local file the engine would not load for the page.
    if (const QUrl stopped = PageServer::stoppedLocalLoad(message); !stopped.isEmpty())
        addStatusNote(PageServer::refusalText(stopped.toDisplayString(), PageServer::Refusal::BadAddress));
    const QUrl url = LinkWatch::notedLink(message, m_clickToken);
    // A line without the click token gives an empty address and is ordinary console output.
    if (url.isEmpty())
        return;
    // Stamped with m_clock, the clock acceptNavigation also passes to decide, so the rule can
    // compare the click's time with the navigation's.
    m_rule.noteUserLink(url, m_clock.elapsed());
    // The engine stops a page's file: link before it becomes a navigation:
    // the user who clicked one is told why nothing opens.
    if (url.isLocalFile())
        acceptNavigation(url, NavigationRule::Navigation::LinkClicked, true);
}

bool TesseraViewer::acceptNavigation(const QUrl& url, NavigationRule::Navigation navigation, bool mainFrame) {
    // The engine gets true for Load alone. For the other answers the work is done or scheduled
    // here, and the engine drops the navigation.
    const NavigationRule::Answer answer = m_rule.decide({url, navigation, mainFrame, m_clock.elapsed()});
    switch (answer) {
    case NavigationRule::Answer::Load:
        // Navigations inside frames leave these alone. For the main frame they let recordShown
        // match the page that arrives with the one accepted, and record it once.
        if (mainFrame) {
            m_navigationAccepted = true;
            m_recorded = false;
            m_acceptedUrl = url;
        }
        break;
    case NavigationRule::Answer::Open:
    case NavigationRule::Answer::Explain:
        // Asked once the engine's call has returned, never inside it.
        QTimer::singleShot(0, this, [this, url, answer] { leave(url, answer == NavigationRule::Answer::Open); });
        break;
    case NavigationRule::Answer::Run:
        if (TesseraGlobals::Tessera)
            TesseraGlobals::Tessera->RunScript(scriptText(url.toString()));
        break;
    case NavigationRule::Answer::Refuse:
        break;
    }
    Q_EMIT navigationDecided(url, answer);
    return answer == NavigationRule::Answer::Load;
}

// For the answer Explain, outside is false: no question is asked, and ExternalUrl::open gives the
// reason for its refusal.
void TesseraViewer::leave(const QUrl& url, bool outside) {
    // A page can dress any link as another: the user sees the address whole
    // before it goes.
    if (outside && Prompts::current().alert(LinkWatch::openQuestion(url)) != LinkWatch::kOpen)
        return;
    ExternalUrl::open(url.toString(QUrl::FullyEncoded));  // refuses, with its message, what it may not open
}

// The result is that of acceptNavigation, so true lets the load go on. A click is noted first,
// because the rule would otherwise know of none.
bool TesseraViewer::HelpView_CancelLoad(const QUrl& url, bool userClicked, bool mainFrame) {
    if (!userClicked)
        return acceptNavigation(url, NavigationRule::Navigation::Other, mainFrame);
    m_rule.noteUserLink(url, m_clock.elapsed());
    return acceptNavigation(url, NavigationRule::Navigation::LinkClicked, mainFrame);
}

void TesseraViewer::followWindowLink(const QUrl& url) {
    // The page made for the new window loads nothing itself, so an accepted address is loaded in
    // this view.
    if (acceptNavigation(url, NavigationRule::Navigation::NewWindow, true))
        HelpView->load(url);
}

void TesseraViewer::HelpView_Error(int code, const QString& message, const QString& words) {
    // Words from the caller win; without them the code chooses, so -6 gives "The page could not be
    // found."
    TesseraGlobals::TSViewerError(code, message, words.isEmpty() ? errorWords(code) : words);
}

QMenu* TesseraViewer::viewContextMenu() {
    // The viewer owns the menu, but would keep it until its own end; whoever shows it has to see
    // that it goes when it closes.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("HelpViewMenu"));
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setEnabled(HelpView->page()->hasSelection());
    // HelpView is looked up again when the entry is chosen, because view and page may have been
    // replaced while the menu was open.
    connect(copy, &QAction::triggered, this, [this] { HelpView->page()->triggerAction(QWebEnginePage::Copy); });
    QAction* all = menu->addAction(QStringLiteral("Select All"));
    connect(all, &QAction::triggered, this, [this] {
        HelpView->setFocus();  // the engine selects in the focused frame
        HelpView->page()->triggerAction(QWebEnginePage::SelectAll);
    });
    if (ShowPrintButton) {
        menu->addSeparator();
        QAction* print = menu->addAction(QStringLiteral("Print"));
        connect(print, &QAction::triggered, this, [this] { printPage(); });
    }
    return menu;
}

void TesseraViewer::HelpView_DocumentComplete(bool ok) {
    // Told of refused navigations too, so it stands before the early return.
    m_rule.loadEnded();
    // A navigation the viewer refused still ends with a completion: the page
    // shown has not changed.
    if (!m_navigationAccepted) {
        IsTSLink = false;
        return;
    }
    // A load that failed or was stopped after its document had arrived still counts as shown. If
    // the arrival has recorded the page already, m_recorded makes this call do nothing.
    recordShown(HelpView->url(), ok || m_watch.hasArrived());
    // These are cleared after recordShown, which reads all three.
    m_navigationAccepted = false;
    m_asked = Asked();
    IsTSLink = false;
}

void TesseraViewer::recordShown(const QUrl& url, bool shown) {
    if (!m_navigationAccepted || m_recorded || !shown)
        return;
    // Fragments are left out, so page.html#top matches page.html.
    const bool accepted = url.adjusted(QUrl::RemoveFragment) == m_acceptedUrl.adjusted(QUrl::RemoveFragment);
    // Marked as recorded before the history flag is looked at, so a load that wants no entry does
    // not get one from the later completion either.
    if (IsTSLink && (accepted || m_highlighted)) {
        m_recorded = true;
        // Back, Next and the first page ask for no entry here, as they deal with the history
        // themselves.
        if (!m_asked.addToHistory)
            return;
        AddToHistory(m_asked.file);
        m_history.setCanGoBack(true);
        PaintBack();
        PaintHistory();
        return;
    }
    // An accepted navigation that shows no page (a file the engine hands
    // to a download) leaves the view where it was: nothing to record.
    if (IsTSLink || !accepted)
        return;
    m_recorded = true;
    // From here on the user followed a link inside the page. The file is worked out from the
    // address, and the contents list is made to follow, which for the viewer's own loads is left
    // to the callers of LoadHelpFile.
    const QString file = pageFile(url);
    const FileKind kind = fileKind(QFileInfo(file).fileName());
    // The same two kinds that LoadHelpFile lets into the history. Any other file may show in the
    // view but leaves history and list alone.
    if (!file.isEmpty() && QFileInfo(file).isFile() && (kind == FileKind::Text || kind == FileKind::Page)) {
        m_shownFile = file;
        AddToHistory(file);
        m_history.setCanGoBack(true);
        PaintBack();
        PaintHistory();
        ListTOC(file);
    }
}

void TesseraViewer::HelpView_StatusChanged(const QString& link) {
    // When the pointer leaves a link the engine sends an empty string; it is treated as an anchor,
    // so the notes of the page come back.
    switch (link.isEmpty() ? LinkKind::Anchor : classifyUrl(QUrl(link))) {
    case LinkKind::External:
        StatusLabel->setText(link);
        break;
    case LinkKind::Script:
        StatusLabel->setText(QStringLiteral("Click to Run Script"));
        break;
    default:
        showStatusNotes();
    }
}

// --- Contents ----------------------------------------------------------------------------

std::vector<QModelIndex> TesseraViewer::contentsRows() const {
    // Rows exist only below open chapters; the walk still asks the list.
    std::vector<QModelIndex> rows;
    std::vector<QModelIndex> walk;
    // Pushed from last to first, so rows leave the stack from top to bottom as the list shows
    // them. GetSelectedTopic counts contents rows in this order.
    for (int i = m_contents->rowCount() - 1; i >= 0; --i)
        walk.push_back(m_contents->index(i, 0));
    while (!walk.empty()) {
        const QModelIndex row = walk.back();
        walk.pop_back();
        rows.push_back(row);
        if (m_contents->isChapter(row) && HelpList->isExpanded(row))
            for (int i = m_contents->rowCount(row) - 1; i >= 0; --i)
                walk.push_back(m_contents->index(i, 0, row));
    }
    return rows;
}

size_t TesseraViewer::contentsRowsTouched() const {
    return m_rowsTouched + m_contents->touched;
}

const QIcon& TesseraViewer::rowIcon(const QString& name) {
    // Made once for each name, since filling a list with many hits asks for the same icon again
    // and again. CustomizeHelp empties the cache.
    auto it = m_icons.find(name);
    if (it == m_icons.end())
        it = m_icons.insert(name, Pictures::icon(name));
    return *it;
}

void TesseraViewer::ListTOC(const QString& file) {
    // A page opens: the notes of the last one go.
    m_notes.clear();
    showStatusNotes();
    m_contents->icons = {rowIcon(IconCategory), rowIcon(IconCategoryOpen), rowIcon(IconPage)};
    // Makes the rows anew with the chapters closed; SelectListTopic then opens just the way to the
    // page. The icons are set before, so the first painting has them.
    m_contents->setHelpbook(toc());
    // With no contents the model has been given a null node and is empty by now; the box says why.
    if (!toc()) {
        TesseraGlobals::TSError(viewerdata::tocMissingMessage());
        return;
    }
    SelectListTopic(file);
}

int TesseraViewer::ListTOCFolder(const QModelIndex& row) {
    // The result is the number of rows made: 0 for a page, for a chapter already listed and for
    // one at the depth limit.
    if (!m_contents->canFetchMore(row))
        return 0;
    m_contents->fetchMore(row);
    return m_contents->rowCount(row);
}

void TesseraViewer::HelpList_ExpandRow(const QModelIndex& row) {
    ++m_rowsTouched;
    // The list lists a row it lays out open; one opened while a layout is
    // pending is listed here, so its rows are there at once.
    ListTOCFolder(row);
}

void TesseraViewer::HelpList_CollapseRow(const QModelIndex& row) {
    ++m_rowsTouched;
    if (!m_contents->isChapter(row))
        return;
    // A selected row inside leaves with the rows: the list has no selection.
    for (QModelIndex p = HelpList->currentIndex(); p.isValid(); p = p.parent())
        if (p.parent() == row) {
            // Cleared before the rows go. Left to itself, Qt would move the current row to a
            // neighbour, which nobody chose.
            HelpList->setCurrentIndex(QModelIndex());
            HelpList->clearSelection();
            break;
        }
    m_contents->drop(row);
}

void TesseraViewer::HelpList_DoubleClick() {
    const QModelIndex row = HelpList->currentIndex();
    // Pages are left alone, since the first click of the pair has already opened them.
    if (!row.isValid() || !HelpList->selectionModel()->isSelected(row) || !m_contents->isChapter(row))
        return;
    // The tree's signals take it from here: HelpList_ExpandRow makes the chapter's rows and
    // HelpList_CollapseRow drops them.
    HelpList->setExpanded(row, !HelpList->isExpanded(row));
}

// A note of the page just opened: the status line shows it after the
// notes of the same opening, each once.
void TesseraViewer::addStatusNote(const QString& note) {
    if (!m_notes.contains(note))
        m_notes << note;
    showStatusNotes();
}

// The notes in a row, as far as the line reaches; its tip lists them all.
void TesseraViewer::showStatusNotes() {
    StatusLabel->setText(m_notes.join(QLatin1Char(' ')));
    StatusLabel->setToolTip(m_notes.join(QLatin1Char('\n')));
}

void TesseraViewer::SelectListTopic(const QString& file) {
    // Carries the place reached from one SelectListDig call to the next; the invalid index means
    // the top level.
    m_walkParent = QModelIndex();
    const pugi::xml_node page = pageOfFile(toc(), relativePath(HelpFolder, file));
    if (!page)
        return;
    const QStringList names = chapterPath(page);
    // The list lays out no deeper rows: the walk would stop on the way.
    if (names.size() > kMaxContentsDepth) {
        addStatusNote(kTooDeepNote);
        return;
    }
    // Given the names "Setup" and "Install", the first call opens the chapter Setup, and the
    // second selects the page Install below it.
    for (const QString& name : names)
        SelectListDig(name);
}

void TesseraViewer::SelectListDig(const QString& name) {
    const int count = m_contents->rowCount(m_walkParent);
    for (int i = 0; i < count; ++i) {
        const QModelIndex row = m_contents->index(i, 0, m_walkParent);
        // Compared without regard to case, and the first match wins: of two rows with the same
        // name the upper one is taken.
        if (row.data().toString().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (m_contents->isChapter(row)) {
            HelpList->expand(row);
            // Does nothing if the tree's expanded signal has listed the chapter already; the next
            // call needs its rows to be there.
            ListTOCFolder(row);
            m_walkParent = row;
            return;
        }
        // Setting the current row sends no clicked signal, so selecting the page here does not
        // open it again.
        HelpList->setCurrentIndex(row);
        return;
    }
}

// --- Index and search --------------------------------------------------------------------

void TesseraViewer::GetSelectedTopic(int row, int listKind) {
    QString link, term;
    // The numbers are those of the tabs: 1 for the index, 2 for the search, anything else for the
    // contents.
    if (listKind == 1) {
        // A row of -1 comes here when the list's current row is cleared; that, or a keyword
        // without a name, opens nothing.
        if (row < 0 || size_t(row) >= m_index.size() || m_index.name(size_t(row)).isEmpty())
            return;
        link = m_index.source(size_t(row));
    } else if (listKind == 2) {
        if (row < 0 || row >= int(m_hits.size()) || m_hits[size_t(row)].name.isEmpty())
            return;
        link = m_hits[size_t(row)].source;
        term = m_hits[size_t(row)].term;
    } else {
        // A contents row is counted among the rows shown, over all open chapters, so its index has
        // to be looked up in the walk.
        const auto rows = contentsRows();
        openContentsRow(row >= 0 && row < int(rows.size()) ? rows[size_t(row)] : QModelIndex());
        return;
    }
    openTopic(link, term, listKind);
}

void TesseraViewer::openContentsRow(const QModelIndex& row) {
    // Two rows are checked. The tree must have a selected row with a name, and the row passed in
    // must be a page; a chapter opens nothing.
    const QModelIndex selected = HelpList->currentIndex();
    if (!selected.isValid() || !HelpList->selectionModel()->isSelected(selected) ||
        selected.data().toString().isEmpty())
        return;
    if (!row.isValid() || row.data(ContentsModel::KindRole).toString() != QLatin1String("page"))
        return;
    openTopic(row.data(ContentsModel::SourceRole).toString(), QString(), 0);
}

void TesseraViewer::openTopic(const QString& link, const QString& term, int listKind) {
    switch (classifyLink(link)) {
    case LinkKind::Anchor:
        return;
    case LinkKind::External:
    // Refused links take the same way as external ones, because ExternalUrl::open tells the user
    // why it will not open them.
    case LinkKind::Refused:
        ExternalUrl::open(link);
        return;
    case LinkKind::Script:
        if (TesseraGlobals::Tessera)
            TesseraGlobals::Tessera->RunScript(scriptText(link));
        else
            TesseraGlobals::TSError(kMissing);
        return;
    case LinkKind::Page:
        break;
    }
    const QString file = resolvePage(HelpFolder, link);
    if (file.isEmpty())
        return;
    // A page opened from the contents has its row selected already; for the index and the search
    // the list has to follow. It does so before the load, whose status notes ListTOC would
    // otherwise clear.
    if (listKind == 1 || listKind == 2)
        ListTOC(file);
    LoadHelpFile(file, true, listKind == 2, term);
}

void TesseraViewer::StartSearch() {
    // Rows of SearchList and entries of m_hits belong together by number, so both are emptied in
    // one go, and no topic may open on the way.
    m_filling = true;
    SearchList->clear();
    m_hits.clear();
    m_filling = false;
    StatusLabel->clear();
    const QString term = SearchField->text();
    if (refusedTerm(term)) {
        SearchList->setFocus();
        TesseraGlobals::TSError(QStringLiteral("Please enter a keyword or phrase that you wish to search for."));
        return;
    }
    // This phrase, in any letter case, opens the credits in place of a search.
    if (term.toLower() == QLatin1String("tessera credits")) {
        SearchList->setFocus();
        ShowCredits();
        return;
    }
    SearchTOC(term);
    if (m_hits.empty()) {
        QApplication::beep();
        StatusLabel->setText(QStringLiteral("Sorry, No Matches Were Found."));
    }
    // With the old term selected, the next one can be typed straight over it.
    SearchField->setFocus();
    SearchField->selectAll();
}

void TesseraViewer::SearchTOC(const QString& term) {
    // Callers have to empty m_hits and SearchList first. Without contents the hits stay as they
    // were, and rows are only ever added here, while a row's number serves as its place in m_hits.
    if (!toc())
        TesseraGlobals::TSError(viewerdata::tocMissingMessage());
    else
        m_hits = searchContents(toc(), term, UseFullTextSearch, HelpFolder);
    m_filling = true;
    for (const Hit& h : m_hits)
        SearchList->addItem(new QListWidgetItem(rowIcon(IconPage), h.name));
    // No hit is current at first, so a click on any of them, the first included, changes the
    // current row and opens it.
    SearchList->setCurrentRow(-1);
    m_filling = false;
}

void TesseraViewer::ShowCredits() {
    QApplication::beep();
    Prompts::Alert a;
    a.message = QStringLiteral("Tessera 4");
    a.explanation = QStringLiteral("The Tessera help viewer, built into Quillpath.");
    a.action = QStringLiteral("Visit Tessera Web Site");
    a.cancel = QStringLiteral("Cancel");
    if (Prompts::current().alert(a) == 1)
        ExternalUrl::open(MenuGlobals::tesserasite);
}

void TesseraViewer::IndexField_TextChange() {
    const QString typed = IndexField->text();
    // A negative row means that no keyword fits. The selection below is made with select, which
    // leaves the current row alone, so currentRowChanged does not fire and no topic opens while
    // the user types.
    const int row = typeAhead(m_index, typed);
    // The first keyword that begins with the text is selected, not opened:
    // Return or a click opens it.
    if (typed.isEmpty() || row < 0)
        IndexList->clearSelection();
    else
        IndexList->selectionModel()->select(m_indexModel->index(row, 0), QItemSelectionModel::ClearAndSelect);
    // Also done for an empty field if typeAhead gives a row: the list then scrolls there with
    // nothing selected.
    if (row >= 0)
        IndexList->scrollTo(m_indexModel->index(row, 0), QAbstractItemView::PositionAtTop);
}

void TesseraViewer::IndexField_Return() {
    const QModelIndexList selected = IndexList->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        QApplication::beep();
        return;
    }
    const int row = selected.front().row();
    // The row is made current with the handler silenced and then opened directly. Had it been
    // current already, no signal would have come and Return would do nothing.
    m_filling = true;
    IndexList->setCurrentIndex(m_indexModel->index(row, 0));
    m_filling = false;
    GetSelectedTopic(row, 1);
}

// --- Tabs, tools, fonts --------------------------------------------------------------------

void TesseraViewer::TabSelected(int tab) {
    if (tab < 0 || tab > 2)
        return;
    HelpTabs->setCurrentIndex(tab);  // HelpTabs_Change runs when the panel changes
    if (tab == 2)
        SearchField->setFocus();
    for (ViewerCanvas* face : {BtnContents, BtnIndex, BtnSearch})
        face->redraw();
    // Collapse and Expand work on the contents list, so the other two tabs hide them.
    if (tab == 0) {
        BtnCollapse->setVisible(true);
        BtnCollapse->setEnabled(true);
        BtnExpand->setVisible(true);
        BtnExpand->setEnabled(true);
    } else {
        BtnCollapse->setEnabled(false);
        BtnCollapse->setVisible(false);
        BtnExpand->setEnabled(false);
        BtnExpand->setVisible(false);
    }
}

void TesseraViewer::HelpTabs_Change() {
    // A message of one panel, such as that of a search without hits, does not carry over to the
    // next.
    StatusLabel->clear();
    HelpTabs->update();
}

bool TesseraViewer::FontCheck(const QString& name) {
    for (const QString& family : QFontDatabase::families())
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TesseraViewer::SetFontSize(int size) {
    // Sizes from 9 to 16 pixels are taken as they are. Others fall back to 11, not to the nearer
    // limit: both 8 and 20 give 11.
    const int s = size >= 9 && size <= 16 ? size : 11;
    for (QWidget* w : std::initializer_list<QWidget*>{HelpList, IndexList, SearchList, StatusLabel, IndexField,
                                                      SearchField}) {
        QFont f = w->font();
        f.setPixelSize(s);
        w->setFont(f);
    }
}

void TesseraViewer::SetFontName(const QString& name) {
    // The font asked for comes first, then AltFont, then the application's own. With Arial not
    // installed and Helvetica present, the lists use Helvetica.
    const QString family = FontCheck(name) ? name : FontCheck(AltFont) ? AltFont : QString();
    for (QWidget* w : std::initializer_list<QWidget*>{HelpList, SearchList, SearchField, IndexList, IndexField,
                                                      StatusLabel}) {
        QFont f = w->font();
        f.setFamily(family.isEmpty() ? QApplication::font().family() : family);
        w->setFont(f);
    }
}

void TesseraViewer::BtnSmaller_MouseDown() {
    // SetFontSize gives the label and the lists one size, so the label's font serves as the record
    // of it. The limit has to be tested here, because a size of 8 would make SetFontSize jump to
    // 11.
    const int size = StatusLabel->font().pixelSize();
    if (size > 9)
        SetFontSize(size - 1);
}

void TesseraViewer::BtnLarger_MouseDown() {
    const int size = StatusLabel->font().pixelSize();
    // At 16 the button does nothing; passing 17 on would drop the text back to 11.
    if (size < 16)
        SetFontSize(size + 1);
}

void TesseraViewer::BtnUp_MouseDown() {
    stepList(-1);
}

void TesseraViewer::BtnDown_MouseDown() {
    stepList(1);
}

// Up and Down: deselect the selected row, select the one above or below; a
// row outside the list leaves it without a selection.
void TesseraViewer::stepList(int step) {
    const int tab = HelpTabs->currentIndex();
    if (tab == 1 || tab == 2) {
        QAbstractItemView* list = tab == 1 ? static_cast<QAbstractItemView*>(IndexList) : SearchList;
        const int count = listRows(list);
        if (count == 0)
            return;
        // With nothing selected this is -1: Down then leads to row 0, while Up gives -2 and
        // selects nothing.
        const int r = selectedRow(list);
        selectRow(list, -1);
        // Making a row current opens its topic through currentRowChanged in these two lists. The
        // contents tree has no such connection, so its row is opened directly further down.
        if (r + step >= 0 && r + step < count)
            selectRow(list, r + step);
        return;
    }
    if (m_contents->rowCount() == 0)
        return;
    // The rows as shown: the row above or below the selected one, the
    // first one below none.
    const QModelIndex current = HelpList->currentIndex();
    const bool selected = current.isValid() && HelpList->selectionModel()->isSelected(current);
    HelpList->setCurrentIndex(QModelIndex());
    HelpList->clearSelection();
    QModelIndex next;
    if (selected)
        next = step > 0 ? HelpList->indexBelow(current) : HelpList->indexAbove(current);
    else if (step == 1)
        next = m_contents->index(0, 0);
    if (next.isValid())
        HelpList->setCurrentIndex(next);
    // The step may have landed on a chapter or on no row at all; openContentsRow turns both down.
    openContentsRow(next);
}

void TesseraViewer::BtnCollapse_MouseDown() {
    setAllChapters(false);
}

void TesseraViewer::BtnExpand_MouseDown() {
    setAllChapters(true);
}

// Collapse and Expand: Expand opens every chapter at every depth, each
// listed before its own chapters are; Collapse closes the top level and
// drops every row below it. One walk over the rows and one change of the
// model, then one layout of the list, whatever the number of rows and
// chapters; the selected row stays selected while it is listed.
void TesseraViewer::setAllChapters(bool expanded) {
    if (HelpTabs->currentIndex() != 0)
        return;
    // Taken before the model changes, because its reset makes the tree forget the current row. The
    // index stays usable afterwards as long as its record is kept, which listAll does for all rows
    // and dropBelowTop for the top level.
    QModelIndex current = HelpList->currentIndex();
    const bool selected = current.isValid() && HelpList->selectionModel()->isSelected(current);
    if (expanded) {
        m_contents->listAll();
        // Every row is listed: opening them needs no handler.
        const QSignalBlocker quiet(HelpList);
        HelpList->expandAll();
    } else {
        // A row below the top level is about to lose its record, so its index is given up first.
        // No chapter has to be closed one by one: the reset makes the tree forget which rows were
        // open.
        if (current.parent().isValid())
            current = QModelIndex();
        m_contents->dropBelowTop();
    }
    if (current.isValid() && selected)
        HelpList->setCurrentIndex(current);
}

// --- Navigation --------------------------------------------------------------------------

void TesseraViewer::PaintBack() {
    BtnBack->redraw();
}

void TesseraViewer::PaintNext() {
    BtnNext->redraw();
}

void TesseraViewer::PaintHistory() {
    BtnHistory->redraw();
}

void TesseraViewer::AddToHistory(const QString& file) {
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    m_history.add(file, historyTitle(toc(), HelpFolder, file));
}

void TesseraViewer::BtnBack_MouseDown() {
    // The history moves before the page loads, so both buttons are redrawn even if no file comes
    // back. The load then asks for no history entry, since the page is one the history already
    // holds.
    const QString file = m_history.back();
    PaintNext();
    PaintBack();
    if (file.isEmpty())
        return;
    ListTOC(file);
    LoadHelpFile(file, false, false, QString());
}

void TesseraViewer::BtnNext_MouseDown() {
    const QString file = m_history.next();
    PaintBack();
    PaintNext();
    if (file.isEmpty())
        return;
    ListTOC(file);
    LoadHelpFile(file, false, false, QString());
}

void TesseraViewer::BtnHome_MouseDown() {
    if (HomePage.isEmpty())
        return;
    // Unlike Back and Next, Home counts as a new visit and asks for a history entry.
    ListTOC(HomePage);
    LoadHelpFile(HomePage, true, false, QString());
}

QMenu* TesseraViewer::buildHistoryMenu() {
    const auto entries = m_history.menu();
    if (entries.empty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("TSHistoryMenu"));
    for (const History::MenuEntry& e : entries) {
        // A single & in a menu text marks a shortcut letter, so it is doubled: "R&D" becomes
        // "R&&D" and shows as "R&D".
        QAction* a = menu->addAction(QString(e.title).replace(QLatin1Char('&'), QLatin1String("&&")));
        a->setCheckable(true);
        a->setChecked(e.checked);
        // Copied for the closure, because entries is gone when the user chooses. The file is
        // looked for again at that moment, as it may have been removed since.
        const QString file = e.file, title = e.title;
        connect(a, &QAction::triggered, this, [this, file, title] {
            if (QFileInfo::exists(file))
                LoadHistoryTopic(title, file);
        });
    }
    return menu;
}

void TesseraViewer::ShowTSHistoryMenu() {
    QMenu* menu = buildHistoryMenu();
    if (!menu)
        return;
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

void TesseraViewer::printPage() {
    if (m_printJob)
        return;  // a print is under way
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    if (Prompts::current().runModal(&dialog) != QDialog::Accepted)
        return;
    printTo(std::move(printer));
}

bool TesseraViewer::printTo(std::unique_ptr<QPrinter> printer) {
    // One print at a time. printPage asks the same before its dialog, but a caller may come here
    // directly.
    if (m_printJob || !HelpView)
        return false;
    // The job lives with the view, which outlives the viewer while it prints.
    auto* job = new PrintJob(std::move(printer), HelpView);
    m_printJob = job;
    // Captured as a plain pointer, so that the start and the return of the print are reported for
    // the same page even if the viewer has moved on to another.
    QWebEnginePage* page = HelpView->page();
    // Comes before print, so that a release of the page in the meantime finds it marked as
    // printing and keeps it.
    PrintingPages::printStarted(page);
    connect(
        HelpView, &QWebEngineView::printFinished, job,
        [job, page] {
            PrintingPages::printReturned(page);
            // The job is the context of this connection and is being called through it, so its
            // deletion, and the printer's with it, waits for the event loop.
            job->deleteLater();
        },
        Qt::SingleShotConnection);
    HelpView->print(job->printer());
    return true;
}

// --- The splitter --------------------------------------------------------------------------

bool TesseraViewer::IsCursorGrabbing(int x, int y) const {
    return viewerframe::inSplitterBand(x, y, m_split, height());
}

void TesseraViewer::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    m_dragging = event->button() == Qt::LeftButton && IsCursorGrabbing(at.x(), at.y());
    if (m_dragging)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TesseraViewer::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_dragging) {
        m_split = viewerframe::dragPosition(at.x(), width());
        // Stays set from the first drag on; the layout receives it along with the position.
        m_splitDragged = true;
        placeControls();
        return;
    }
    // Moves arrive without a pressed button because the constructor turned mouse tracking on.
    setCursor(IsCursorGrabbing(at.x(), at.y()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void TesseraViewer::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

// --- Window events -----------------------------------------------------------------------

void TesseraViewer::storeGeometry() {
    // geometry() leaves out the window frame, and TesseraEngine::Run passes the values to
    // setGeometry, which means the same rectangle. The window therefore does not creep from one
    // opening to the next.
    const QRect g = geometry();
    TesseraGlobals::TSHelpLeft = g.left();
    TesseraGlobals::TSHelpTop = g.top();
    TesseraGlobals::TSHelpWidth = g.width();
    TesseraGlobals::TSHelpHeight = g.height();
}

void TesseraViewer::closeEvent(QCloseEvent* event) {
    // Nothing of the page's watch runs once the viewer goes.
    m_watch.quit();
    // The timer has to follow the watch's quit, or a tick set earlier could still act on a page
    // that is going.
    rearmWatch();
    storeGeometry();
    TesseraGlobals::TSClosed();
    QWidget::closeEvent(event);
}

void TesseraViewer::changeEvent(QEvent* event) {
    // The rectangle is also stored when the window stops being the active one, so it is current
    // even while the viewer stays open. A hidden window is left out.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        storeGeometry();
    QWidget::changeEvent(event);
}

// SearchField's key down: Return (not keypad Enter) starts a search; the key
// goes on to the field.
bool TesseraViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SearchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
        StartSearch();
    // Return on a contents row: a page opens, a chapter opens or closes.
    if (watched == HelpList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad carries KeypadModifier, which is masked out so that it works like
        // Return; with Shift, Ctrl or Alt held, the key goes on to the list.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const QModelIndex row = HelpList->currentIndex();
            if (m_contents->isChapter(row))
                HelpList_DoubleClick();
            else
                openContentsRow(row);
            // Consumed here, so the tree does not act on the same key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TesseraViewer::event(QEvent* event) {
    if (claimCloseKey(event))
        return true;
    return QWidget::event(event);
}

void TesseraViewer::keyPressEvent(QKeyEvent* event) {
    // Escape closes the viewer as Ctrl+W does, from any control that leaves
    // the key to its window (the page's own view included).
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    if (escape || isCloseKey(event->key(), event->modifiers())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TesseraViewer::resizeEvent(QResizeEvent* event) {
    // No layout manager is at work in this window; without this call the controls would keep their
    // old places.
    placeControls();
    QWidget::resizeEvent(event);
}
