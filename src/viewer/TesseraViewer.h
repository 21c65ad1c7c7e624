#pragma once

#include "core/XmlRef.h"
#include "viewer/PageBox.h"
#include "viewer/ViewerData.h"
#include "web/NavigationRule.h"
#include "web/PageWatch.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QHash>
#include <QIcon>
#include <QModelIndex>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>
#include <memory>
#include <pugixml.hpp>

class QAbstractListModel;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPainter;
class QPrinter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;
class PageServer;
class TesseraViewer;
class ViewerCanvas;
class ContentsModel;

// The viewer's page: every navigation asks the viewer first. Help pages are
// content of their own: scripts run, but the pages and what they load come
// from the help folder only (PageServer), pages cannot open windows by
// themselves, and "javascript:" links do nothing.
class TesseraPage : public QWebEnginePage {
    Q_OBJECT
public:
    TesseraPage(TesseraViewer* viewer, QWebEngineProfile* profile, QObject* parent);
    // The viewer lets the page go (it may outlive the viewer while its print
    // runs): the page then reports nothing.
    void detach() { m_viewer = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // A link with a target of its own ("_blank"): the same link clicked here.
    QWebEnginePage* createWindow(WebWindowType type) override;
    // The viewer's own script reports the links the user clicks here.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    // The page's own alert, confirm and prompt boxes, shown by the viewer.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    bool showBox(PageBox::Kind kind, const QString& message, const QString& value, QString* result);
    TesseraViewer* m_viewer;
};

// The help viewer window: navigation bar (Back, Next, History, Home,
// Print), Contents, Index and Search tabs with their lists, list tools, the
// HTML view, a status line and the splitter between the lists and the view.
// The bars and tools are drawing surfaces that paint their own faces.
// TesseraEngine::Run makes it; what it shows comes from the headless pieces
// in ViewerData, ViewerText and ViewerFrame.
class TesseraViewer : public QWidget {
    Q_OBJECT
public:
    explicit TesseraViewer(QWidget* parent = nullptr);
    ~TesseraViewer() override;

    // --- Public operations ---------------------------------------------------
    // Prepares the window for one run; false (StartError) when it cannot
    // start. Without a TOC element the viewer shows a published help folder:
    // its "tsindex.xml" and "tstoc.xml" (ListIndex, LoadTOC).
    bool CustomizeHelp(const XmlRef& toc);
    void OpenPage(const QString& page);
    void OpenSearch(const QString& term);
    void LoadHistoryTopic(const QString& title, const QString& file);

    // --- Page loading ----------------------------------------------------------
    // Starts showing a page of the help folder; false (nothing loads) when
    // the file is missing, of a kind the view does not show, or outside the
    // folder (said in a message).
    bool LoadHelpFile(const QString& file, bool addToHistory, bool fromSearch, const QString& term);
    // The address the view loads a file of the help folder by (empty
    // outside it), and the file an address of the view names.
    QUrl pageUrl(const QString& file) const;
    QString pageFile(const QUrl& url) const;
    // A navigation of the view, decided by the navigation rule: true lets
    // it load. An outside address leaves (ExternalUrl::open, once the user
    // has confirmed it) and a script link runs only when it is the link the
    // user clicked in the main frame.
    bool acceptNavigation(const QUrl& url, NavigationRule::Navigation navigation, bool mainFrame);
    // The view's navigation to `url`, as the user's click when `userClicked`.
    bool HelpView_CancelLoad(const QUrl& url, bool userClicked = true, bool mainFrame = true);
    // A console message of the page: the viewer's script saw the user click
    // the link to an address (a trusted click on a link, or Return on the
    // focused one).
    void noteUserLink(const QString& url);
    // A load not ended by then is looked at: a page that has arrived and
    // whose renderer answers stays (its late pictures are stopped); a main
    // document that has not arrived is stopped; a renderer that does not
    // answer in PingTimeLimitMs is left for a fresh page (and renderer), on
    // which the page asked for loads when it was not the one that hung.
    // While the page shows a box of its own (alert, confirm, prompt) its
    // renderer waits for the user: the limits wait with it and go on where
    // they were once the box closes. After a box of a loaded page, its
    // renderer has LoadTimeLimitMs (its boxes' time aside) to answer, or it
    // is left as a hung one. The rules are PageWatch's.
    int LoadTimeLimitMs = 20000;
    int PingTimeLimitMs = 3000;
    // The load limit of a given page, where it differs from LoadTimeLimitMs
    // (0: not): tests give only the page under test a short one.
    std::function<int(const QWebEnginePage* page)> LoadTimeLimitOf;
    // Shows a box of the page's (through Prompts::runModal); true for OK,
    // with a prompt's text in `result`. From the BoxesBeforeStopOffer-th
    // box since the viewer last loaded a page, however far apart, the box
    // offers to stop the page's boxes; a page whose boxes are stopped, or
    // that the viewer let go, shows none (false at once) until the viewer
    // loads a page again, and its "leave this page?" question then answers
    // "leave".
    bool showPageBox(QWebEnginePage* page, PageBox::Kind kind, const QString& message, const QString& value,
                     QString* result);
    int BoxesBeforeStopOffer = 3;
    // Whether a confirm() of the page is the engine's "leave this page?"
    // question of a beforeunload handler.
    static bool isLeaveQuestion(const QString& message);
    // The viewer's script in the page reports each main document it sees
    // arrive; false when the message is not the script's.
    bool noteArrival(QWebEnginePage* page, const QString& message);
    // Prints the shown page on `printer` (the viewer keeps it until the
    // print returns); false when a print is under way.
    bool printTo(std::unique_ptr<QPrinter> printer);
    // A link clicked with a target of its own: handled as if clicked in the view.
    void followWindowLink(const QUrl& url);
    void HelpView_DocumentComplete(bool ok);
    void HelpView_StatusChanged(const QString& link);
    // An error the view reported (a failed load, a renderer that ended).
    void HelpView_Error(int code, const QString& message, const QString& words = QString());
    // The view's context menu: Copy, Select All and, with the Print button
    // on, Print. The caller owns it.
    QMenu* viewContextMenu();

    // --- Contents ----------------------------------------------------------------
    void ListTOC(const QString& file);
    // Lists a chapter's rows under its row, once; the number listed.
    int ListTOCFolder(const QModelIndex& row);
    void SelectListTopic(const QString& file);
    void LoadTOC();
    void HelpList_ExpandRow(const QModelIndex& row);
    void HelpList_CollapseRow(const QModelIndex& row);
    void HelpList_DoubleClick();
    // The contents rows as the list shows them, top to bottom.
    std::vector<QModelIndex> contentsRows() const;
    // The contents list's rows (cells: ContentsModel's roles).
    ContentsModel* contents() const { return m_contents; }
    // The rows of the contents list made, dropped or walked so far:
    // Collapse and Expand each touch a row a bounded number of times.
    size_t contentsRowsTouched() const;

    // --- Index and search ----------------------------------------------------------
    void ListIndex();
    void GetSelectedTopic(int row, int listKind);
    void StartSearch();
    void SearchTOC(const QString& term);
    // The credits box of the term "tessera credits".
    void ShowCredits();
    void IndexField_TextChange();
    // Return in the Index field opens the keyword typing selected.
    void IndexField_Return();

    // --- Tabs, tools, fonts ------------------------------------------------------
    void TabSelected(int tab);
    void SetFontSize(int size);
    void SetFontName(const QString& name);
    static bool FontCheck(const QString& name);
    void BtnUp_MouseDown();
    void BtnDown_MouseDown();
    void BtnSmaller_MouseDown();
    void BtnLarger_MouseDown();
    void BtnCollapse_MouseDown();
    void BtnExpand_MouseDown();

    // --- Navigation --------------------------------------------------------------
    void BtnBack_MouseDown();
    void BtnNext_MouseDown();
    void BtnHome_MouseDown();
    void PaintBack();
    void PaintNext();
    void PaintHistory();
    // Builds the history menu (nullptr when it has no entries); the button
    // pops it up at the mouse.
    QMenu* buildHistoryMenu();
    void ShowTSHistoryMenu();
    void AddToHistory(const QString& file);
    void printPage();

    // --- The splitter --------------------------------------------------------------
    bool IsCursorGrabbing(int x, int y) const;
    // The splitter position: the lists end there.
    int splitPosition() const { return m_split; }

    // --- Properties (copied in by the engine) -----------------------------------
    QString HelpFolder;
    QString HomePage;
    QString FontName = QStringLiteral("Arial");
    QString AltFont = QStringLiteral("Helvetica");
    int FontSize = 11;
    bool UseFullTextSearch = true;
    bool ShowSearchHighlights = true;
    bool ShowPrintButton = true;
    bool UseVirtualVolume = false;
    QString PrintSettings;
    QString IconCategory = QStringLiteral("bookblue");
    QString IconCategoryOpen = QStringLiteral("bookblueopen");
    QString IconPage = QStringLiteral("docwhite");
    bool StartError = false;
    bool IsTSLink = false;
    // Drawn from the system's bevel colours when the window opens.
    QColor LightShade;
    QColor DarkShade;

    const viewerdata::History& history() const { return m_history; }
    pugi::xml_node toc() const { return m_toc ? m_toc->document_element() : pugi::xml_node(); }
    const viewerdata::IndexList& index() const { return m_index; }
    // The file the view shows last (the page loaded, not a highlighted copy).
    const QString& shownFile() const { return m_shownFile; }
    // Whether the last load used the highlighted text.
    bool shownHighlighted() const { return m_highlighted; }
    // Chapters deeper than this list no rows: the list's layout recurses
    // once per open level.
    static constexpr int kMaxContentsDepth = 1000;

    // --- Controls --------------------------------------------------------------
    ViewerCanvas* TopNavSpacer = nullptr;
    ViewerCanvas* TopNavBar = nullptr;
    ViewerCanvas* BtnBack = nullptr;
    ViewerCanvas* BtnNext = nullptr;
    ViewerCanvas* BtnHome = nullptr;
    ViewerCanvas* BtnPrint = nullptr;
    ViewerCanvas* BtnHistory = nullptr;
    QStackedWidget* HelpTabs = nullptr;
    QLineEdit* SearchField = nullptr;
    QTreeView* HelpList = nullptr;
    QListWidget* SearchList = nullptr;
    QToolButton* SearchBtn = nullptr;
    QLineEdit* IndexField = nullptr;
    QListView* IndexList = nullptr;
    ViewerCanvas* VertGrabber = nullptr;
    QLabel* StatusLabel = nullptr;
    QWebEngineView* HelpView = nullptr;
    ViewerCanvas* BtnContents = nullptr;
    ViewerCanvas* BtnIndex = nullptr;
    ViewerCanvas* BtnSearch = nullptr;
    ViewerCanvas* BtnSmaller = nullptr;
    ViewerCanvas* BtnLarger = nullptr;
    ViewerCanvas* BtnUp = nullptr;
    ViewerCanvas* BtnDown = nullptr;
    ViewerCanvas* BtnCollapse = nullptr;
    ViewerCanvas* BtnExpand = nullptr;

Q_SIGNALS:
    // A navigation of the view was decided (loaded, handed on or refused).
    void navigationDecided(const QUrl& url, NavigationRule::Answer answer);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void storeGeometry();
    void showFirstPage(const QString& file, const QString& term);
    void placeControls();
    void place(QWidget* control, const QRect& windowRect);
    void makeNavButton(ViewerCanvas* button, std::function<bool()> available);
    void paintNavButton(QPainter& p, ViewerCanvas* button, const QString& picture, const QString& mask,
                        QPoint offset);
    void paintTab(QPainter& p, ViewerCanvas* button, bool chosen, const QString& icon, const QString& mask,
                  bool leftEdge);
    void paintTool(QPainter& p, ViewerCanvas* button, const QString& picture, bool second);
    void SelectListDig(const QString& name);
    // A contents row chosen (clicked or stepped to): its page opens when it
    // is the selected page row.
    void openContentsRow(const QModelIndex& row);
    // Opens a link of a list's row (list kind as GetSelectedTopic's).
    void openTopic(const QString& link, const QString& term, int listKind);
    void addStatusNote(const QString& note);
    // A clicked link that does not load in the view: an outside address
    // leaves when the user confirms it; anything else is refused with its
    // reason.
    void leave(const QUrl& url, bool outside);
    void showStatusNotes();
    // The notes of the page opened last (files left out, and the like).
    QStringList m_notes;
    // Replaces the table of contents; the rows made from the old one go first.
    void setToc(std::shared_ptr<pugi::xml_document> toc);
    // The row pictures, made once per picture (rows share them).
    const QIcon& rowIcon(const QString& name);
    void stepList(int step);
    void setAllChapters(bool expanded);
    void HelpTabs_Change();
    // The keys of the buttons and tabs, as help browsers have them.
    void makeShortcuts();
    // Shows tab `tab` and puts the focus on its first control.
    void showTab(int tab);

    std::shared_ptr<pugi::xml_document> m_toc;
    viewerdata::IndexList m_index;
    viewerdata::History m_history;
    std::vector<viewerdata::Hit> m_hits;
    QString m_shownFile;
    bool m_highlighted = false;
    bool m_filling = false;
    // The selection walk: the parent whose rows it searches (none: the top level).
    QModelIndex m_walkParent;
    int m_split = 230;
    bool m_splitDragged = false;
    bool m_dragging = false;
    QAction* m_printKey = nullptr;
    // The print under way on the view (it owns the printer).
    QPointer<QObject> m_printJob;
    // The view's page, made again after a renderer that stopped answering.
    // A page still printing keeps its view: both go once the print returns.
    void makeView();
    void makePage();
    // Lets the view's page go (with the view when it prints).
    void releasePage(bool hung);
    // Does what the page's watch asks, and sets its timer for the next step.
    void follow(const PageWatch::Action& action);
    void rearmWatch();
    void loadNotArrived();
    void rendererHung(bool arrived, int hungAfterMs);
    int loadLimitMs() const;
    // The shown page's watch, on the viewer's clock, woken by m_watchTimer.
    PageWatch m_watch{[this] { return m_clock.elapsed(); }};
    QTimer* m_watchTimer = nullptr;
    // The history records the page asked for once, as its document arrives
    // or as its load ends (`url` the address shown).
    void recordShown(const QUrl& url, bool shown);
    bool m_recorded = false;
    // The address of the load under way and of the document shown.
    QUrl m_loadingUrl;
    QUrl m_documentUrl;
    QString m_arrivalToken;
    // The file of the document shown (the highlighted page's own file).
    QString m_documentFile;
    // The page released next is one whose renderer stopped answering.
    bool m_releaseHung = false;
    // A page's name for messages.
    QString pageName(const QUrl& url) const;
    // The page LoadHelpFile was asked for last, until it shows: the history
    // records it then.
    struct Asked {
        QString file;
        bool addToHistory = false;
        bool fromSearch = false;
        QString term;
    } m_asked;
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
    PageServer* m_server = nullptr;
    // The token of the viewer's script's messages: page scripts cannot
    // read it, so cannot pass for it.
    QString m_clickToken;
    NavigationRule m_rule{viewerdata::scriptMarker()};
    // The clock of the rule's times.
    QElapsedTimer m_clock;
    // The main-frame address the view accepted last.
    QUrl m_acceptedUrl;
    // A main-frame load the view accepted has not completed yet: a refused
    // navigation's completion changes nothing.
    bool m_navigationAccepted = false;
    QHash<QString, QIcon> m_icons;
    ContentsModel* m_contents = nullptr;
    QAbstractListModel* m_indexModel = nullptr;
    size_t m_rowsTouched = 0;
};
