#include "viewer/TesseraViewer.h"

#include "app/MenuGlobals.h"
#include "app/Pictures.h"
#include "core/Prompts.h"
#include "core/CloseKey.h"
#include "core/ExternalUrl.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraGlobals.h"
#include "viewer/ViewerText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <exception>

using namespace viewerdata;

namespace {

const QString kMissing =
    QStringLiteral("The requested file is either invalid or could not be found or there is not enough memory to open it.");

QToolButton* navButton(QWidget* parent, const QString& name, const QString& picture, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(Pictures::icon(picture));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// --- The page ----------------------------------------------------------------------------

TesseraPage::TesseraPage(TesseraViewer* viewer, QObject* parent) : QWebEnginePage(parent), m_viewer(viewer) {}

bool TesseraPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    return m_viewer->HelpView_CancelLoad(url);
}

// --- Building ----------------------------------------------------------------------------

TesseraViewer::TesseraViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TesseraViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help"));
    resize(700, 400);
    setMinimumSize(400, 200);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 4, 0, 4);
    leftLayout->setSpacing(4);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    BtnContents = navButton(left, "BtnContents", "bookblue", "Contents");
    BtnIndex = navButton(left, "BtnIndex", "navindex", "Index");
    BtnSearch = navButton(left, "BtnSearch", "navsearch", "Search");
    for (QToolButton* b : {BtnContents, BtnIndex, BtnSearch}) {
        b->setCheckable(true);
        bar->addWidget(b);
    }
    bar->addSpacing(8);
    BtnBack = navButton(left, "BtnBack", "navback", "Go Back in the History");
    BtnNext = navButton(left, "BtnNext", "navnext", "Go Forward in the History");
    BtnHistory = navButton(left, "BtnHistory", "navhistory", "History List");
    BtnHome = navButton(left, "BtnHome", "navhome", "Go to the Home Page");
    BtnPrint = navButton(left, "BtnPrint", "navprint", "Print the Selected Page");
    BtnPrint->hide();
    BtnPrint->setEnabled(false);
    for (QToolButton* b : {BtnBack, BtnNext, BtnHistory, BtnHome, BtnPrint})
        bar->addWidget(b);
    bar->addStretch();
    leftLayout->addLayout(bar);

    HelpTabs = new QStackedWidget(left);
    HelpTabs->setObjectName(QStringLiteral("HelpTabs"));
    HelpList = new QTreeWidget;
    HelpList->setObjectName(QStringLiteral("HelpList"));
    HelpList->setHeaderHidden(true);
    HelpList->setColumnCount(1);
    HelpTabs->addWidget(HelpList);

    auto* indexPanel = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPanel);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    IndexField = new QLineEdit;
    IndexField->setObjectName(QStringLiteral("IndexField"));
    IndexList = new QListWidget;
    IndexList->setObjectName(QStringLiteral("IndexList"));
    indexLayout->addWidget(IndexField);
    indexLayout->addWidget(IndexList);
    HelpTabs->addWidget(indexPanel);

    auto* searchPanel = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPanel);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    auto* searchRow = new QHBoxLayout;
    SearchField = new QLineEdit;
    SearchField->setObjectName(QStringLiteral("SearchField"));
    SearchBtn = navButton(searchPanel, "SearchBtn", "navfind", "Find");
    searchRow->addWidget(SearchField);
    searchRow->addWidget(SearchBtn);
    SearchList = new QListWidget;
    SearchList->setObjectName(QStringLiteral("SearchList"));
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(SearchList);
    HelpTabs->addWidget(searchPanel);
    leftLayout->addWidget(HelpTabs, 1);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(0);
    BtnUp = navButton(left, "BtnUp", "navlstup", "Select the Previous Topic");
    BtnDown = navButton(left, "BtnDown", "navlstdown", "Select the Next Topic");
    BtnSmaller = navButton(left, "BtnSmaller", "navtssmall", "Make List Text Smaller");
    BtnLarger = navButton(left, "BtnLarger", "navtslarge", "Make List Text Bigger");
    BtnCollapse = navButton(left, "BtnCollapse", "navlstcoll", "Collapse Contents List");
    BtnExpand = navButton(left, "BtnExpand", "navlstexp", "Expand Contents List");
    for (QToolButton* b : {BtnUp, BtnDown, BtnSmaller, BtnLarger, BtnCollapse, BtnExpand})
        tools->addWidget(b);
    tools->addStretch();
    leftLayout->addLayout(tools);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    HelpView = new QWebEngineView(right);
    HelpView->setObjectName(QStringLiteral("HelpView"));
    HelpView->setPage(new TesseraPage(this, HelpView));
    StatusLabel = new QLabel(right);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setStyleSheet(QStringLiteral("color: #666666"));
    rightLayout->addWidget(HelpView, 1);
    rightLayout->addWidget(StatusLabel);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->addWidget(left);
    Splitter->addWidget(right);
    Splitter->setSizes({230, 470});
    Splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);

    connect(BtnContents, &QToolButton::clicked, this, [this] { TabSelected(0); });
    connect(BtnIndex, &QToolButton::clicked, this, [this] { TabSelected(1); });
    connect(BtnSearch, &QToolButton::clicked, this, [this] { TabSelected(2); });
    connect(BtnBack, &QToolButton::clicked, this, [this] { BtnBack_MouseDown(); });
    connect(BtnNext, &QToolButton::clicked, this, [this] { BtnNext_MouseDown(); });
    connect(BtnHome, &QToolButton::clicked, this, [this] { BtnHome_MouseDown(); });
    connect(BtnHistory, &QToolButton::clicked, this, [this] { ShowTSHistoryMenu(); });
    connect(BtnPrint, &QToolButton::clicked, this, [] { TesseraGlobals::TSPrint(); });
    connect(BtnUp, &QToolButton::clicked, this, [this] { BtnUp_MouseDown(); });
    connect(BtnDown, &QToolButton::clicked, this, [this] { BtnDown_MouseDown(); });
    connect(BtnSmaller, &QToolButton::clicked, this, [this] {
        const int size = StatusLabel->font().pixelSize();
        if (size > 9)
            SetFontSize(size - 1);
    });
    connect(BtnLarger, &QToolButton::clicked, this, [this] {
        const int size = StatusLabel->font().pixelSize();
        if (size < 16)
            SetFontSize(size + 1);
    });
    connect(BtnCollapse, &QToolButton::clicked, HelpList, &QTreeWidget::collapseAll);
    connect(BtnExpand, &QToolButton::clicked, HelpList, &QTreeWidget::expandAll);
    connect(HelpList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        GetSelectedTopic(item ? item->data(0, Qt::UserRole).toInt() : -1, 0);
    });
    // A chapter shows the open book while expanded.
    connect(HelpList, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { item->setIcon(0, Pictures::icon(IconCategoryOpen)); });
    connect(HelpList, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { item->setIcon(0, Pictures::icon(IconCategory)); });
    connect(IndexList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            GetSelectedTopic(row, 1);
    });
    connect(SearchList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            GetSelectedTopic(row, 2);
    });
    connect(IndexField, &QLineEdit::textChanged, this, [this] { IndexField_TextChange(); });
    connect(SearchField, &QLineEdit::returnPressed, this, [this] { StartSearch(); });
    connect(SearchBtn, &QToolButton::clicked, this, [this] { StartSearch(); });
    connect(HelpView, &QWebEngineView::loadFinished, this, [this](bool ok) { HelpView_DocumentComplete(ok); });
    connect(HelpView->page(), &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { HelpView_StatusChanged(url); });
    SetFontSize(11);
    TabSelected(0);
    paintHistoryButtons();
}

TesseraViewer::~TesseraViewer() = default;

// --- Set-up ------------------------------------------------------------------------------

bool TesseraViewer::CustomizeHelp(const XmlRef& toc) {
    StartError = false;
    if (!TesseraGlobals::TSViewerStatus(HelpView != nullptr)) {
        TesseraGlobals::TSError(QStringLiteral("The WebKit library required by the HTML Help Viewer is not installed."));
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
    SetFontName(FontName);
    SetFontSize(FontSize);
    BtnPrint->setVisible(ShowPrintButton);
    BtnPrint->setEnabled(ShowPrintButton);
    try {
        m_index = previewIndex(toc.node());
    } catch (const QPError& e) {
        QApplication::beep();
        TesseraGlobals::TSError(QString::fromUtf8(e.what()));
        StartError = true;
    } catch (const std::exception&) {
        QApplication::beep();
        TesseraGlobals::TSError(QStringLiteral("Tessera Preview encountered an error when generating the Index data. "
                                               "Please report this error to ") +
                                QPGlobals::supportcontact);
        StartError = true;
    }
    m_filling = true;
    IndexList->clear();
    for (const Row& r : m_index.rows)
        IndexList->addItem(r.text);
    IndexList->setCurrentRow(-1);
    m_filling = false;
    // The table of contents, copied: the viewer never changes the project.
    m_toc = std::make_shared<pugi::xml_document>();
    if (toc.node())
        m_toc->append_copy(toc.node());
    return !StartError;
}

void TesseraViewer::OpenPage(const QString& page) {
    TabSelected(0);
    const QString file = !page.isEmpty() ? page : HomePage;
    if (!file.isEmpty()) {
        AddToHistory(file);
        ListTOC(file);
        LoadHelpFile(file, false, false, QString());
    } else {
        ListTOC(HelpFolder);
    }
}

void TesseraViewer::OpenSearch(const QString& term) {
    TabSelected(2);
    SearchField->setText(term);
    StartSearch();
    const QString file = m_hits.empty() ? HomePage : resolvePage(HelpFolder, m_hits.front().source);
    if (file.isEmpty())
        return;
    AddToHistory(file);
    ListTOC(file);
    LoadHelpFile(file, false, true, term);
}

void TesseraViewer::LoadHistoryTopic(const QString&, const QString& file) {
    if (file.isEmpty())
        return;
    ListTOC(file);
    LoadHelpFile(file, true, false, QString());
}

// --- Page loading ------------------------------------------------------------------------

void TesseraViewer::LoadHelpFile(const QString& file, bool addToHistory, bool fromSearch, const QString& term) {
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const FileKind kind = fileKind(QFileInfo(file).fileName());
    if (kind == FileKind::Other)
        return;
    if ((kind == FileKind::Text || kind == FileKind::Page) && addToHistory) {
        AddToHistory(file);
        m_history.setCanGoBack(true);
        paintHistoryButtons();
    }
    IsTSLink = true;
    m_shownFile = file;
    m_highlighted = false;
    if (kind == FileKind::Page && fromSearch && UseFullTextSearch && ShowSearchHighlights) {
        QString text;
        try {
            text = viewertext::SearchHighlight(term, file);
        } catch (const std::exception& e) {
            TesseraGlobals::TSError(QString::fromUtf8(e.what()));
            return;
        }
        // A page too large for the view's text loading shows its file.
        if (!text.isEmpty() && text.toUtf8().size() <= kMaxHtml) {
            m_highlighted = true;
            HelpView->setHtml(text, QUrl::fromLocalFile(file));
            return;
        }
    }
    HelpView->load(QUrl::fromLocalFile(file));
}

bool TesseraViewer::HelpView_CancelLoad(const QUrl& url) {
    // The view's own loads: files, the text it was given, blank pages.
    const QString scheme = url.scheme().toLower();
    if (url.isLocalFile() || scheme == QLatin1String("data") || scheme == QLatin1String("about"))
        return true;
    const QString link = url.toString();
    switch (classifyLink(link)) {
    case LinkKind::External:
    case LinkKind::Refused:
        ExternalUrl::open(link);  // refuses, with its message, what it may not open
        return false;
    case LinkKind::Script:
        if (TesseraGlobals::Tessera)
            TesseraGlobals::Tessera->RunScript(scriptText(link));
        return false;
    case LinkKind::Anchor:
    case LinkKind::Page:
        return true;
    }
    return true;
}

void TesseraViewer::HelpView_DocumentComplete(bool) {
    if (!IsTSLink) {
        const QUrl url = HelpView->url();
        const QString file = url.isLocalFile() ? url.toLocalFile() : QString();
        const FileKind kind = fileKind(QFileInfo(file).fileName());
        if (!file.isEmpty() && QFileInfo(file).isFile() && (kind == FileKind::Text || kind == FileKind::Page)) {
            m_shownFile = file;
            AddToHistory(file);
            m_history.setCanGoBack(true);
            paintHistoryButtons();
            ListTOC(file);
        }
    }
    IsTSLink = false;
}

void TesseraViewer::HelpView_StatusChanged(const QString& link) {
    switch (classifyLink(link)) {
    case LinkKind::External:
        StatusLabel->setText(link);
        break;
    case LinkKind::Script:
        StatusLabel->setText(QStringLiteral("Click to Run Script"));
        break;
    default:
        StatusLabel->clear();
    }
}

// --- Lists -------------------------------------------------------------------------------

QTreeWidgetItem* TesseraViewer::itemFor(pugi::xml_node node) const {
    for (QTreeWidgetItemIterator it(HelpList); *it; ++it) {
        const int row = (*it)->data(0, Qt::UserRole).toInt();
        if (row >= 0 && row < int(m_contents.size()) && m_contents[size_t(row)].node == node)
            return *it;
    }
    return nullptr;
}

void TesseraViewer::fillContents(const QString& selectSource) {
    HelpList->clear();
    m_contents = contentsRows(toc());
    std::vector<QTreeWidgetItem*> parents;
    for (size_t i = 0; i < m_contents.size(); ++i) {
        const Row& r = m_contents[i];
        parents.resize(size_t(r.depth));
        auto* item = parents.empty() ? new QTreeWidgetItem(HelpList) : new QTreeWidgetItem(parents.back());
        item->setText(0, r.text);
        item->setData(0, Qt::UserRole, int(i));
        item->setIcon(0, Pictures::icon(r.kind == QLatin1String("chapter") ? IconCategory : IconPage));
        if (r.kind == QLatin1String("chapter"))
            parents.push_back(item);
    }
    const pugi::xml_node page = pageBySource(toc(), selectSource);
    if (QTreeWidgetItem* item = page ? itemFor(page) : nullptr) {
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        HelpList->setCurrentItem(item);
        HelpList->scrollToItem(item);
    }
}

void TesseraViewer::ListTOC(const QString& file) {
    fillContents(relativePath(HelpFolder, file));
}

void TesseraViewer::GetSelectedTopic(int row, int listKind) {
    QString link, term;
    if (listKind == 1) {
        if (row < 0 || row >= int(m_index.rows.size()) || m_index.rows[size_t(row)].text.isEmpty())
            return;
        link = m_index.rows[size_t(row)].source;
    } else if (listKind == 2) {
        if (row < 0 || row >= int(m_hits.size()) || m_hits[size_t(row)].name.isEmpty())
            return;
        link = m_hits[size_t(row)].source;
        term = m_hits[size_t(row)].term;
    } else {
        if (row < 0 || row >= int(m_contents.size()) || m_contents[size_t(row)].text.isEmpty() ||
            m_contents[size_t(row)].kind != QLatin1String("page"))
            return;
        link = m_contents[size_t(row)].source;
    }
    switch (classifyLink(link)) {
    case LinkKind::Anchor:
        return;
    case LinkKind::External:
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
    if (listKind == 1 || listKind == 2)
        ListTOC(file);
    LoadHelpFile(file, true, listKind == 2, term);
}

void TesseraViewer::StartSearch() {
    m_filling = true;
    SearchList->clear();
    m_hits.clear();
    m_filling = false;
    const QString term = SearchField->text();
    if (term.toLower() == QLatin1String("tessera credits")) {
        SearchList->setFocus();
        ShowCredits();
        return;
    }
    if (refusedTerm(term)) {
        TesseraGlobals::TSError(QStringLiteral("Please enter a keyword or phrase that you wish to search for."));
        return;
    }
    m_hits = searchContents(toc(), term, UseFullTextSearch, HelpFolder);
    m_filling = true;
    for (const Hit& h : m_hits)
        SearchList->addItem(new QListWidgetItem(Pictures::icon(IconPage), h.name));
    SearchList->setCurrentRow(-1);
    m_filling = false;
    if (m_hits.empty()) {
        QApplication::beep();
        StatusLabel->setText(QStringLiteral("Sorry, No Matches Were Found."));
    }
}

void TesseraViewer::ShowCredits() {
    Prompts::Alert a;
    a.message = QStringLiteral("Tessera 4");
    a.explanation = QStringLiteral("The Tessera help viewer, built into Quillpath.");
    a.action = QStringLiteral("Visit Tessera Web Site");
    a.cancel = QStringLiteral("Cancel");
    if (Prompts::current().alert(a) == 1)
        ExternalUrl::open(MenuGlobals::tesserasite);
}

void TesseraViewer::TabSelected(int tab) {
    HelpTabs->setCurrentIndex(tab);
    BtnContents->setChecked(tab == 0);
    BtnIndex->setChecked(tab == 1);
    BtnSearch->setChecked(tab == 2);
}

void TesseraViewer::IndexField_TextChange() {
    const int row = typeAhead(m_index.rows, IndexField->text());
    if (row >= 0)
        IndexList->scrollToItem(IndexList->item(row), QAbstractItemView::PositionAtTop);
}

bool TesseraViewer::FontCheck(const QString& name) {
    for (const QString& family : QFontDatabase::families())
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TesseraViewer::SetFontSize(int size) {
    const int s = size >= 9 && size <= 16 ? size : 11;
    for (QWidget* w : std::initializer_list<QWidget*>{HelpList, IndexList, SearchList, StatusLabel, IndexField,
                                                      SearchField}) {
        QFont f = w->font();
        f.setPixelSize(s);
        w->setFont(f);
    }
}

void TesseraViewer::SetFontName(const QString& name) {
    const QString family = FontCheck(name) ? name : FontCheck(AltFont) ? AltFont : QString();
    for (QWidget* w : std::initializer_list<QWidget*>{HelpList, SearchList, SearchField, IndexList, IndexField,
                                                      StatusLabel}) {
        QFont f = w->font();
        f.setFamily(family.isEmpty() ? QApplication::font().family() : family);
        w->setFont(f);
    }
}

// --- Navigation --------------------------------------------------------------------------

void TesseraViewer::paintHistoryButtons() {
    BtnBack->setIcon(Pictures::icon(m_history.canGoBack() ? QStringLiteral("navbackcr") : QStringLiteral("navback")));
    BtnNext->setIcon(Pictures::icon(m_history.canGoNext() ? QStringLiteral("navnextcr") : QStringLiteral("navnext")));
    BtnHistory->setIcon(
        Pictures::icon(m_history.menuActive() ? QStringLiteral("navhistorycr") : QStringLiteral("navhistory")));
}

void TesseraViewer::AddToHistory(const QString& file) {
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    m_history.add(file, historyTitle(toc(), HelpFolder, file));
}

void TesseraViewer::BtnBack_MouseDown() {
    const QString file = m_history.back();
    paintHistoryButtons();
    if (file.isEmpty())
        return;
    ListTOC(file);
    LoadHelpFile(file, false, false, QString());
}

void TesseraViewer::BtnNext_MouseDown() {
    const QString file = m_history.next();
    paintHistoryButtons();
    if (file.isEmpty())
        return;
    ListTOC(file);
    LoadHelpFile(file, false, false, QString());
}

void TesseraViewer::BtnHome_MouseDown() {
    if (HomePage.isEmpty())
        return;
    ListTOC(HomePage);
    LoadHelpFile(HomePage, true, false, QString());
}

void TesseraViewer::BtnUp_MouseDown() {
    switch (HelpTabs->currentIndex()) {
    case 1:
        IndexList->setCurrentRow(std::max(0, IndexList->currentRow() - 1));
        break;
    case 2:
        SearchList->setCurrentRow(std::max(0, SearchList->currentRow() - 1));
        break;
    default:
        if (QTreeWidgetItem* item = HelpList->itemAbove(HelpList->currentItem())) {
            HelpList->setCurrentItem(item);
            GetSelectedTopic(item->data(0, Qt::UserRole).toInt(), 0);
        }
    }
}

void TesseraViewer::BtnDown_MouseDown() {
    switch (HelpTabs->currentIndex()) {
    case 1:
        IndexList->setCurrentRow(std::min(IndexList->count() - 1, IndexList->currentRow() + 1));
        break;
    case 2:
        SearchList->setCurrentRow(std::min(SearchList->count() - 1, SearchList->currentRow() + 1));
        break;
    default: {
        QTreeWidgetItem* current = HelpList->currentItem();
        QTreeWidgetItem* item = current ? HelpList->itemBelow(current) : HelpList->topLevelItem(0);
        if (item) {
            HelpList->setCurrentItem(item);
            GetSelectedTopic(item->data(0, Qt::UserRole).toInt(), 0);
        }
    }
    }
}

QMenu* TesseraViewer::buildHistoryMenu() {
    const auto entries = m_history.menu();
    if (entries.empty())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("TSHistoryMenu"));
    for (const History::MenuEntry& e : entries) {
        QAction* a = menu->addAction(e.title);
        a->setCheckable(true);
        a->setChecked(e.checked);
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

void TesseraViewer::printPage() {
    if (m_printer)
        return;  // a print is under way
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) {
        m_printer.reset();
        return;
    }
    connect(HelpView, &QWebEngineView::printFinished, this, [this] { m_printer.reset(); },
            Qt::SingleShotConnection);
    HelpView->print(m_printer.get());
}

// --- Window events -----------------------------------------------------------------------

void TesseraViewer::storeGeometry() {
    const QRect g = geometry();
    TesseraGlobals::TSHelpLeft = g.left();
    TesseraGlobals::TSHelpTop = g.top();
    TesseraGlobals::TSHelpWidth = g.width();
    TesseraGlobals::TSHelpHeight = g.height();
}

void TesseraViewer::closeEvent(QCloseEvent* event) {
    storeGeometry();
    TesseraGlobals::TSClosed();
    QWidget::closeEvent(event);
}

void TesseraViewer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        storeGeometry();
    QWidget::changeEvent(event);
}

void TesseraViewer::keyPressEvent(QKeyEvent* event) {
    if (isCloseKey(event->key(), event->modifiers())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
