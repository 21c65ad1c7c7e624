#pragma once

#include "core/XmlRef.h"
#include "viewer/ViewerData.h"

#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWidget>
#include <memory>
#include <pugixml.hpp>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPrinter;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWebEngineView;
class TesseraViewer;

// The viewer's page: every navigation asks the viewer first.
class TesseraPage : public QWebEnginePage {
    Q_OBJECT
public:
    TesseraPage(TesseraViewer* viewer, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    TesseraViewer* m_viewer;
};

// The help viewer window: navigation bar (Back, Next, History, Home,
// Print), Contents, Index and Search tabs with their lists, list tools, the
// HTML view and a status line. TesseraEngine::Run makes it; what it shows
// comes from the headless pieces in ViewerData and ViewerText.
class TesseraViewer : public QWidget {
    Q_OBJECT
public:
    explicit TesseraViewer(QWidget* parent = nullptr);
    ~TesseraViewer() override;

    // --- Public operations ---------------------------------------------------
    // Prepares the window for one run; false (StartError) when it cannot start.
    bool CustomizeHelp(const XmlRef& toc);
    void OpenPage(const QString& page);
    void OpenSearch(const QString& term);
    void LoadHistoryTopic(const QString& title, const QString& file);

    // --- Page loading ----------------------------------------------------------
    void LoadHelpFile(const QString& file, bool addToHistory, bool fromSearch, const QString& term);
    // The navigation request of the view: true lets it load.
    bool HelpView_CancelLoad(const QUrl& url);
    void HelpView_DocumentComplete(bool ok);
    void HelpView_StatusChanged(const QString& link);

    // --- Lists -----------------------------------------------------------------
    void ListTOC(const QString& file);
    void GetSelectedTopic(int row, int listKind);
    void StartSearch();
    // The credits box of the term "tessera credits".
    void ShowCredits();
    void TabSelected(int tab);
    void IndexField_TextChange();
    void SetFontSize(int size);
    void SetFontName(const QString& name);
    static bool FontCheck(const QString& name);

    // --- Navigation --------------------------------------------------------------
    void BtnBack_MouseDown();
    void BtnNext_MouseDown();
    void BtnHome_MouseDown();
    void BtnUp_MouseDown();
    void BtnDown_MouseDown();
    // Builds the history menu (nullptr when it has no entries); the button
    // pops it up at the mouse.
    QMenu* buildHistoryMenu();
    void ShowTSHistoryMenu();
    void AddToHistory(const QString& file);
    void printPage();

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

    const viewerdata::History& history() const { return m_history; }
    pugi::xml_node toc() const { return m_toc ? m_toc->document_element() : pugi::xml_node(); }
    const viewerdata::IndexList& index() const { return m_index; }
    // The file the view shows last (the page loaded, not a highlighted copy).
    const QString& shownFile() const { return m_shownFile; }
    // Whether the last load used the highlighted text.
    bool shownHighlighted() const { return m_highlighted; }
    // The largest highlighted page the view takes as text.
    static constexpr qsizetype kMaxHtml = 2 * 1024 * 1024;

    // --- Controls --------------------------------------------------------------
    QToolButton* BtnBack = nullptr;
    QToolButton* BtnNext = nullptr;
    QToolButton* BtnHistory = nullptr;
    QToolButton* BtnHome = nullptr;
    QToolButton* BtnPrint = nullptr;
    QToolButton* BtnContents = nullptr;
    QToolButton* BtnIndex = nullptr;
    QToolButton* BtnSearch = nullptr;
    QStackedWidget* HelpTabs = nullptr;
    QTreeWidget* HelpList = nullptr;
    QLineEdit* IndexField = nullptr;
    QListWidget* IndexList = nullptr;
    QLineEdit* SearchField = nullptr;
    QToolButton* SearchBtn = nullptr;
    QListWidget* SearchList = nullptr;
    QToolButton* BtnUp = nullptr;
    QToolButton* BtnDown = nullptr;
    QToolButton* BtnSmaller = nullptr;
    QToolButton* BtnLarger = nullptr;
    QToolButton* BtnCollapse = nullptr;
    QToolButton* BtnExpand = nullptr;
    QLabel* StatusLabel = nullptr;
    QWebEngineView* HelpView = nullptr;
    QSplitter* Splitter = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void storeGeometry();
    void paintHistoryButtons();
    void fillContents(const QString& selectSource);
    QTreeWidgetItem* itemFor(pugi::xml_node node) const;

    std::shared_ptr<pugi::xml_document> m_toc;
    viewerdata::IndexList m_index;
    viewerdata::History m_history;
    std::vector<viewerdata::Row> m_contents;
    std::vector<viewerdata::Hit> m_hits;
    QString m_shownFile;
    bool m_highlighted = false;
    bool m_filling = false;
    std::unique_ptr<QPrinter> m_printer;
};
