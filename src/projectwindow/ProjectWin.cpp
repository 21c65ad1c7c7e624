/*
 * Drives the main project window, which keeps a project document and three lists over it in step:
 * source files, table of contents and workshop. Menu items, toolbar buttons, keys and drags end in
 * command methods that change the document or the disk first or ask a helper to, then adjust the
 * rows to match. Changes made in other windows arrive as numbered broadcasts in LKDataReceive,
 * which updates rows in the same way. Rows hold references to document elements, so a row must be
 * dropped or rebuilt whenever its element goes. Closing runs once, guarded by m_closed, and the
 * destructor repeats just the cleanup that closing may not have done.
 */
#include "projectwindow/ProjectWin.h"

#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/Pictures.h"
#include "app/WindowList.h"
#include "app/AppHooks.h"
#include "core/CoreHooks.h"
#include "core/FileHelpers.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "core/SystemHelpers.h"
#include "core/TextEncoding.h"
#include "core/XMLGlobals.h"
#include "core/ExternalUrl.h"
#include "items/FarsightWin.h"
#include "items/ItemOpeners.h"
#include "items/TocEntryOps.h"
#include "project/XmlChecked.h"
#include "publish/common/FinishedWin.h"
#include "projectwindow/ListTitleBar.h"
#include "app/PillArrow.h"
#include "app/WindowToolbar.h"
#include "projectwindow/ProjectWinHooks.h"
#include "projectwindow/SourceBrowser.h"
#include "projectwindow/SourceFileOps.h"
#include "projectwindow/TocBackup.h"
#include "projectwindow/TocList.h"
#include "projectwindow/TocMove.h"
#include "projectwindow/WorkList.h"
#include "projectwindow/WorkshopListOps.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>
#include <optional>

namespace {

// These two texts are shown when a command needs a selected row and finds none. The command then
// ends with nothing changed.
const QString kSelectHeadline = QStringLiteral("Please select an item.");
const QString kSelectDetail = QStringLiteral(
    "Select an item from the list before choosing to view, edit, move, delete, etc.");
// The general answer to a file that cannot be used. It also serves as the catch-all message in
// several handlers below, so it can appear for failures other than a missing file.
const QString kCannotOpen = QStringLiteral("The selected file cannot be opened.");
const QString kCannotOpenDetail = QStringLiteral(
    "The file is either missing, invalid or corrupt. Check to make sure the file is a valid file "
    "type and has not been moved or deleted.");

// A file, folder or row that a source-file command needs is not there.
struct MissingItem : QPError {
    using QPError::QPError;
};

// Put together on each call, so the contact is read from the globals when an error is shown and
// not while static objects are still being set up.
QString supportLine() {
    return QStringLiteral("Please report this error to ") + QPGlobals::supportcontact + ".";
}

void warn(const QString& headline, const QString& detail) {
    QPGlobals::AlertWarning(headline, detail);
}

// The null test comes first because the reference is dereferenced for the name. A null reference
// therefore matches no name, and callers can test an element's kind without a check of their own.
bool named(const XmlRef& ref, const char* name) {
    return !ref.isNull() && std::strcmp(ref->name(), name) == 0;
}

// The exception text is read as UTF-8, so file names and titles with letters outside ASCII come
// through intact in the message.
QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The value at `index`, of the kind the code needs; throws when missing.
QVariant valueAt(const QVariantList& values, int index) {
    // Only the upper bound is tested, since the callers pass the literal positions 0 to 2. With
    // two values, index 1 passes and index 2 throws.
    if (index >= values.size())
        throw QPError("A value of the message is missing.");
    return values.at(index);
}

// Takes an element out of a broadcast in three checks: the position exists, the value has the
// element type, and the element is not null. The result can therefore be dereferenced without
// another test, and LKDataReceive turns a failure into one warning.
XmlRef elementAt(const QVariantList& values, int index) {
    const QVariant v = valueAt(values, index);
    // Asked before the conversion because value() on another type quietly gives a
    // default-constructed reference, which would hide a message sent with its values in the wrong
    // order.
    if (!v.canConvert<XmlRef>())
        throw QPError("A value of the message is not an element.");
    const XmlRef ref = v.value<XmlRef>();
    if (ref.isNull())
        throw QPError("An element of the message is missing.");
    return ref;
}

// Tries the hook, then the primary screen, then a fixed 1024 by 768 area, so showProject has a
// rectangle to place the window in even when no screen is reported.
QRect screenArea() {
    if (CoreHooks::MainScreenArea)
        return CoreHooks::MainScreenArea();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

// The list is created on first use and holds plain pointers without owning them. The constructor
// adds a window and the destructor takes it out, so owning() does not meet a destroyed window.
QList<ProjectWin*>& openWindows() {
    static QList<ProjectWin*> windows;
    return windows;
}

}  // namespace

// --- Creation and layout ----------------------------------------------------

ProjectWin::ProjectWin(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ProjectWin"));
    // Closing the window also deletes it, later, from the event loop. Code that runs after the
    // close but before the deletion has to test m_closed.
    setAttribute(Qt::WA_DeleteOnClose);
    openWindows() << this;
    MenuProj().installOn(this);
    // Qt replaces the [*] mark with its sign for a modified window when setWindowModified(true) is
    // in force, and hides it otherwise. A title without the mark could not show unsaved changes.
    setWindowTitle(QStringLiteral("Untitled[*]"));
    setMinimumSize(620, 400);
    setMaximumSize(32000, 32000);
    resize(620, 450);
    // The lists must exist before the document's hooks are set and before Event_Open runs, because
    // the hooks and the menu state read them through plain pointers.
    buildLayout();
    buildToolbar();

    // The document fills the lists through these hooks, so it needs no knowledge of the window.
    // The source list gets the folder path first because its Populate reads its own pjdir, which
    // may be out of date after the source folder has changed.
    doc.hooks.Populate = [this] { ListFiles->pjdir = doc.pjdir; ListFiles->Populate(); };
    doc.hooks.PopulateTOCList = [this] { PopulateTOCList(); };
    doc.hooks.PopulateWorkList = [this] { PopulateWorkList(); };
    // The title mark and the menus change together here: the Save item is enabled from the same
    // modified state.
    doc.hooks.SetWindowModified = [this](bool modified) {
        setWindowModified(modified);
        MenuGlobals::RefreshMenus();
    };

    AddMenuHandlers();
    Event_Open();
}

// Runs for a window that was closed and for one destroyed without a close. Removing the listener a
// second time covers the latter case, while the window menu entry is removed just when Event_Close
// has not already done it.
ProjectWin::~ProjectWin() {
    // The lists outlive this part of the window: closing an open rename
    // editor or dropping rows while they go must not reach its handlers.
    for (QObject* sender : {static_cast<QObject*>(ListFiles->itemDelegate()),
                            static_cast<QObject*>(ListFiles), static_cast<QObject*>(ListTOC),
                            static_cast<QObject*>(ListTasks)})
        sender->disconnect(this);
    // Taken out before the members are destroyed, so a search through owning() cannot return a
    // window that is half gone.
    openWindows().removeAll(this);
    LKDataCaster::RemoveListener(this);
    if (!m_closed)
        MenuGlobals::RemoveWindowMenu(this);
}

// Finds the window by the address of its document member. The document is part of the window
// itself, so an equal address means the same window; a document that belongs to no open window
// gives nullptr.
ProjectWin* ProjectWin::owning(const ProjectDocument* project) {
    for (ProjectWin* w : openWindows())
        if (&w->doc == project)
            return w;
    return nullptr;
}

// Creates the panes and lists, then connects them to the handlers below. The workshop sits under
// the source files in one splitter, and that splitter stands beside the table of contents in
// another. Sizes set here are limits and stretch shares; the real positions wait for showEvent,
// when the window has its size.
void ProjectWin::buildLayout() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Stacks a title bar above a list without gaps. The panel has no parent yet and receives one
    // when it is added to a splitter, which then owns it.
    auto panel = [](ListTitleBar* title, QWidget* list) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(title);
        l->addWidget(list, 1);
        return w;
    };

    TitleFiles = new ListTitleBar(QStringLiteral("Source Files"));
    TitleFiles->setObjectName(QStringLiteral("TitleFiles"));
    TitleTOC = new ListTitleBar(QStringLiteral("Table of Contents"));
    TitleTOC->setObjectName(QStringLiteral("TitleTOC"));
    TitleTasks = new ListTitleBar(QStringLiteral("Workshop"));
    TitleTasks->setObjectName(QStringLiteral("TitleTasks"));
    TitleTasks->HasTopLine = true;
    TitleTasks->HasRightLine = true;

    ListFiles = new SourceBrowser;
    ListTOC = new TocList;
    ListTasks = new WorkList;
    for (QWidget* list : {static_cast<QWidget*>(ListFiles), static_cast<QWidget*>(ListTOC),
                          static_cast<QWidget*>(ListTasks)}) {
        QFont f = list->font();
        f.setPixelSize(11);
        list->setFont(f);
        list->setAttribute(Qt::WA_MacShowFocusRect, false);
    }

    QWidget* filesPanel = panel(TitleFiles, ListFiles);
    QWidget* tasksPanel = panel(TitleTasks, ListTasks);
    QWidget* tocPanel = panel(TitleTOC, ListTOC);
    // The toolbar and menubar share the window's height here (the title
    // area held them on the original platform), so the workshop keeps a
    // smaller least height.
    filesPanel->setMinimumHeight(150);
    tasksPanel->setMinimumHeight(100);

    HorzSplitter1 = new QSplitter(Qt::Vertical);
    HorzSplitter1->setObjectName(QStringLiteral("HorzSplitter1"));
    HorzSplitter1->setHandleWidth(4);
    HorzSplitter1->setChildrenCollapsible(false);
    HorzSplitter1->addWidget(filesPanel);
    HorzSplitter1->addWidget(tasksPanel);
    // Extra height goes to the source files, as the workshop's stretch share is 0. A taller window
    // leaves the workshop at the height it had.
    HorzSplitter1->setStretchFactor(0, 1);
    HorzSplitter1->setStretchFactor(1, 0);
    HorzSplitter1->setMinimumWidth(100);

    tocPanel->setMinimumWidth(250);
    // The names follow the direction of the dividing bar and not Qt's orientation: VertSplitter1
    // is Qt::Horizontal and sets its panes side by side, while HorzSplitter1 is Qt::Vertical and
    // stacks them.
    VertSplitter1 = new QSplitter(Qt::Horizontal);
    VertSplitter1->setObjectName(QStringLiteral("VertSplitter1"));
    VertSplitter1->setHandleWidth(4);
    VertSplitter1->setChildrenCollapsible(false);
    VertSplitter1->addWidget(HorzSplitter1);
    VertSplitter1->addWidget(tocPanel);
    // The left pane keeps its width when the window is resized and the table of contents takes the
    // difference, so the position stored in wsplitleft stays meaningful across window sizes.
    VertSplitter1->setStretchFactor(0, 0);
    VertSplitter1->setStretchFactor(1, 1);
    layout->addWidget(VertSplitter1, 1);

    StatusBar = new QLabel(QStringLiteral(" "));
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // File names and topic titles are shown here. Plain text keeps a title such as "<b>Start</b>"
    // from being drawn as formatted text.
    StatusBar->setTextFormat(Qt::PlainText);
    StatusBar->setFixedHeight(18);
    StatusBar->setContentsMargins(9, 0, 9, 0);
    StatusBar->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont sf = StatusBar->font();
    sf.setPixelSize(11);
    StatusBar->setFont(sf);
    layout->addWidget(StatusBar);
    setCentralWidget(central);

    setTabOrder(ListFiles, ListTOC);
    setTabOrder(ListTOC, ListTasks);

    // Source-file list.
    connect(ListFiles, &QTreeWidget::itemDoubleClicked, this, [this] { ListFiles_DoubleClick(); });
    // Fires for selections made by code as well as by the user, so the status line and menus also
    // follow a refilled list.
    connect(ListFiles, &QTreeWidget::itemSelectionChanged, this, [this] { ListFiles_Change(); });
    // The row being renamed is held by a persistent index, which a row
    // removed meanwhile (a refilled list) leaves invalid.
    connect(ListFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        if (column == 0 && m_renamingSource.isValid() &&
            m_renamingSource == ListFiles->indexFromItem(row))
            ListFiles_CellAction(row);
    });
    // Runs when the rename editor closes, whether the name was accepted or not. The index is
    // cleared before the flags change, because changing flags also raises itemChanged, which must
    // not be taken for a rename. Without removing the editable flag the row could be edited again
    // outside the rename command, with no old name recorded.
    connect(ListFiles->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        QTreeWidgetItem* row = ListFiles->itemFromIndex(m_renamingSource);
        m_renamingSource = QPersistentModelIndex();
        if (row)
            row->setFlags(row->flags() & ~Qt::ItemIsEditable);
    });
    ListFiles->reorderRows = [this](QTreeWidgetItem* dragged, int newPosition) {
        ListFiles_DragReorderRows(dragged, newPosition);
    };
    ListFiles->dropOnFolder = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* folderRow) {
        ListFiles_DropOnFolder(dragged, folderRow);
    };
    // The keys go through SourceActions and not straight to the command method, so they get the
    // same error messages and the same selection afterwards as the menu item.
    ListFiles->deleteKey = [this] { SourceActions(QStringLiteral("Delete Item")); };
    ListFiles->renameKey = [this] { SourceActions(QStringLiteral("Rename Item")); };
    ListFiles->contextClick = [this](QPoint at) { popup(ConMenuSource, at); };

    // Table of contents.
    ListTOC->cellClick = [this](QTreeWidgetItem* row, int column, bool contextual, QPoint at) {
        ListTOC_CellClick(row, column, contextual, at);
    };
    ListTOC->reorderRows = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* parentRow, int index) {
        ListTOC_DragReorderRows(dragged, parentRow, index);
    };
    ListTOC->dropObject = [this](const QString& ref) { ListTOC_DropObject(ref); };
    // The focus is remembered in tocfocus and not asked for later, since opening a menu can move
    // the focus. SelectedEditPreview and findTarget use it to choose between the two lists.
    ListTOC->focusChanged = [this](bool focus) {
        tocfocus = focus;
        MenuGlobals::RefreshMenus();
    };
    ListTOC->deleteKey = [this] { TOCActions(QStringLiteral("Delete Item")); };
    ListTOC->renameKey = [this] { TOCActions(QStringLiteral("Rename Item")); };
    // The error text is dropped and a general message is shown. The chapter's element is
    // untouched, because expanding builds rows and changes no document data.
    ListTOC->expandFailed = [](const QString&) {
        warn(QStringLiteral("Error expanding TOC chapter"), supportLine());
    };
    connect(ListTOC, &QTreeWidget::itemDoubleClicked, this, [this] { ListTOC_DoubleClick(); });
    connect(ListTOC, &QTreeWidget::itemSelectionChanged, this, [this] { ListTOC_Change(); });
    connect(ListTOC, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        if (column == 0 && m_renaming.isValid() && m_renaming == ListTOC->indexFromItem(row))
            ListTOC_CellAction(row);
    });
    // Works as the handler for the source list does: the index is cleared first, then the row
    // loses its editable flag. A row removed during the edit leaves the index invalid, and
    // itemFromIndex then gives nullptr.
    connect(ListTOC->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        QTreeWidgetItem* row = ListTOC->itemFromIndex(m_renaming);
        m_renaming = QPersistentModelIndex();
        if (row)
            row->setFlags(row->flags() & ~Qt::ItemIsEditable);
    });

    // Workshop.
    ListTasks->deleteKey = [this] { WorkshopActions(QStringLiteral("Delete Item")); };
    ListTasks->expandFailed = [](const QString&) {
        warn(QStringLiteral("Error expanding Workshop Category"), supportLine());
    };
    // A right click on the row that is already selected raises no selection change, so the status
    // line and menus are brought up to date by hand before the menu opens.
    ListTasks->contextClick = [this](QPoint at) {
        ListTasks_Change();
        popup(ConMenuWork, at);
    };
    connect(ListTasks, &QTreeWidget::itemSelectionChanged, this, [this] { ListTasks_Change(); });
    connect(ListTasks, &QTreeWidget::itemDoubleClicked, this, [this] { ListTasks_DoubleClick(); });
    ListTasks->reorderRows = [this](int newPosition, int parentRow) {
        ListTasks_DragReorderRows(newPosition, parentRow);
    };

    TitleFiles->arrowPressed = [this] {
        // The point is 14 pixels below the arrow's upper left corner, in screen coordinates, which
        // is what popup() expects.
        popup(ConMenuSource, TitleFiles->arrow()->mapToGlobal(QPoint(0, 14)));
    };
    TitleTOC->arrowPressed = [this] {
        popup(ConMenuTOC, TitleTOC->arrow()->mapToGlobal(QPoint(0, 14)));
    };
    TitleTasks->arrowPressed = [this] {
        popup(ConMenuWork, TitleTasks->arrow()->mapToGlobal(QPoint(0, 14)));
    };
}

void ProjectWin::buildToolbar() {
    // Builds the toolbar from rows of name, label, tip and picture. The name in the first column
    // becomes the argument of ProjToolbar1_Action and is compared there as text, so a renamed
    // entry needs the same change in that method.
    ProjToolbar1 = buildWindowToolbar(
        this, QStringLiteral("ProjToolbar1"), 28,
        {
            {"TBAddFile", "Add Files", "Import or Add New File or Folder", "tbaddpg"},
            {"TBEditPage", "Edit Page", "Edit Page in Your Favorite HTML Editor", "tbeditpg"},
            {"TBSepLine1", "", "", ""},
            {"TBAddTopic", "Add Topic", "Add New Help Topic or Category", "tbaddht"},
            {"TBEditTopic", "Edit Topic", "Edit Selected Help Topic or Category", "tbeditht"},
            {"TBSepLine2", "", "", ""},
            {"TBToolbox", "Tools", "Find and Replace, Utilities...", "tbtools"},
            {"TBPreview", "Preview", "Preview Help Book", "tbprevhb"},
            {"TBSpacer", "", "", ""},
            {"TBExport", "Publish", "Publish Help Book for Software, Web and Print", "tbexphb"},
        },
        [this](const QString& name) { ProjToolbar1_Action(name); });
}

// Prepares the window before it is shown: it joins the broadcasts, clears the modified state and
// builds the menus. The context menus take their items from the project menu bar, so they are made
// after the constructor has installed that bar.
void ProjectWin::Event_Open() {
    MenuGlobals::closeWindows(QStringLiteral("IntroWin"));
    LKDataCaster::AddListener(this);
    // The modified flag is global and not kept per window, so one left over from earlier work
    // would make this window ask about saving.
    QPGlobals::needtosave = false;
    BuildEditorMenu();
    BuildViewerMenu();
    BuildCMenuSource();
    BuildCMenuTOC();
    BuildCMenuWork();
}

// Gives the window its title and stored frame, then brings it to the front. The frame is fitted
// into the present screen area, so values saved on a larger or since removed screen still give a
// window that can be reached.
void ProjectWin::showProject(const QString& title) {
    setWindowTitle(title + QStringLiteral("[*]"));
    setWindowModified(QPGlobals::needtosave);
    const QRect area = screenArea();
    // The upper limit is raised to the least width if the screen is narrower, because qBound needs
    // its limits in order. With a least width of 620 and an area 1440 wide, a stored 2000 becomes
    // 1440 and a stored 300 becomes 620.
    const int width = qBound(minimumWidth(), QPGlobals::winwidth, qMax(minimumWidth(), area.width()));
    const int height =
        qBound(minimumHeight(), QPGlobals::winheight, qMax(minimumHeight(), area.height()));
    // The +1 is needed because QRect::right() is the last column inside the rectangle. For an area
    // from 0 to 1439 and a width of 620, the largest left edge is 1439 + 1 - 620 = 820, so a
    // stored 1500 becomes 820 and the whole window stays visible.
    const int left = qBound(area.left(), QPGlobals::winleft, qMax(area.left(), area.right() + 1 - width));
    const int top = qBound(area.top(), QPGlobals::wintop, qMax(area.top(), area.bottom() + 1 - height));
    setGeometry(left, top, width, height);
    MenuGlobals::AddWindowMenu(this, title);
    show();
    raise();
    activateWindow();
}

// Places the splitters on the first show. Later shows, for example after the window was hidden,
// return early and keep the positions the user has set.
void ProjectWin::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The focused list shows its focus from the start, as after a Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (m_splittersPlaced)
        return;
    m_splittersPlaced = true;
    // The layout is run now because the splitter sizes are computed from the panes' real width and
    // height, which may still be the initial ones at this point.
    if (QLayout* l = centralWidget()->layout())
        l->activate();
    // A stored position of zero or less counts as none and gives 200 pixels.
    setVertSplitterPosition(QPGlobals::wsplitleft > 0 ? QPGlobals::wsplitleft : 200);
    const int total = HorzSplitter1->height();
    // The source files ask for 240 pixels and the workshop gets what is left after the handle. At
    // a height of 400 that is 400 - 240 - 4 = 156; at 200 the remainder would be negative and is
    // held at 0, after which the splitter applies the least heights.
    HorzSplitter1->setSizes({240, qMax(0, total - 240 - HorzSplitter1->handleWidth())});
}

int ProjectWin::vertSplitterPosition() const {
    return VertSplitter1->sizes().value(0);
}

int ProjectWin::horzSplitterPosition() const {
    return HorzSplitter1->sizes().value(0);
}

// Asks for the given width on the left and gives the rest, less the handle, to the table of
// contents. For a width of 620 and a position of 200 the right pane gets 416. QSplitter still
// respects the panes' least widths, so the result can differ from the request.
void ProjectWin::setVertSplitterPosition(int position) {
    const int total = VertSplitter1->width();
    VertSplitter1->setSizes({position, qMax(0, total - position - VertSplitter1->handleWidth())});
}

// Copies the frame into the global settings that showProject and showEvent read. It runs when the
// window loses its active state and again when it closes.
void ProjectWin::storeFrame() {
    // A minimized, maximized or full screen window stores the geometry it will return to, so the
    // next start does not take a screen-filling size for the normal one.
    const QRect frame = (isMinimized() || isMaximized() || isFullScreen()) ? normalGeometry()
                                                                          : geometry();
    QPGlobals::winleft = frame.left();
    QPGlobals::wintop = frame.top();
    QPGlobals::winwidth = frame.width();
    QPGlobals::winheight = frame.height();
    // Before the first show the splitter has not been placed, and its sizes would overwrite a good
    // stored position.
    if (m_splittersPlaced)
        QPGlobals::wsplitleft = vertSplitterPosition();
}

// Writes the line and forgets where it came from. A caller whose line can be built again must set
// m_statusFrom after this call, as ListFiles_Change and ListTOC_CellClick do; set before, the mark
// would be lost.
void ProjectWin::setStatus(const QString& text) {
    StatusBar->setText(text);
    m_statusFrom = StatusFrom::Other;
}

// Builds the status line again after data it may show has changed, using the list it came from.
// Lines from other sources are left alone, so a passing message is not replaced by a list's text.
void ProjectWin::refreshStatus() {
    if (m_statusFrom == StatusFrom::Files) {
        ListFiles_Change();
    } else if (m_statusFrom == StatusFrom::Toc) {
        // The remembered column makes the same kind of line come back, for example the keyword
        // line after a click in column 2. The click is passed as not contextual, so no menu opens
        // at the empty point.
        if (QTreeWidgetItem* row = ListTOC->selectedRow())
            ListTOC_CellClick(row, seltoccolumn, false, QPoint());
    }
}

QString ProjectWin::status() const {
    return StatusBar->text();
}

// Follows activation: the title bars change their look, and a visible window that loses activation
// stores its frame. After the close this is skipped, since the window no longer takes part in the
// program's state.
void ProjectWin::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || m_closed)
        return;
    if (isActiveWindow()) {
        for (ListTitleBar* bar : {TitleFiles, TitleTOC, TitleTasks})
            bar->Active();
    } else {
        for (ListTitleBar* bar : {TitleFiles, TitleTOC, TitleTasks})
            bar->Disabled();
        if (isVisible())
            storeFrame();
    }
}

// Asks about unsaved changes and then shuts the window down once. Ignoring the event keeps the
// window and the document as they are, so the refused path must come before Event_Close, which
// closes other windows and leaves the broadcasts.
void ProjectWin::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    // A modified project asks first; a failed save keeps the window open.
    // The question is about a window on screen, and a close from the frame
    // meanwhile is this same close.
    if (QPGlobals::needtosave && !isVisible())
        WindowList::showAndRaise(this);
    {
        // The marker lasts for this inner block, that is, for as long as the question is open. It
        // is gone again before Event_Close starts.
        const WindowList::ClosingQuestion asking(this);
        if (!doc.ConfirmClose()) {
            event->ignore();
            return;
        }
    }
    Event_Close();
    event->accept();
}

// Stores the frame while the window still has it, closes the windows that work on the project, and
// takes this window out of the menu and the broadcasts. Setting m_closed tells the destructor,
// changeEvent and enableMenuItems that this has been done.
void ProjectWin::Event_Close() {
    storeFrame();
    // Windows are matched by class name through inherits(), which also accepts subclasses and
    // needs no header for each class. It depends on Q_OBJECT in those classes, and a renamed class
    // has to be renamed in this list.
    static const char* kinds[] = {"MediaWin", "TPageWin", "TChapWin", "CodeWin", "PubAppleWin",
                                  "PubWebWin", "PubTesWin", "PubPDFWin", "PubMSHHWin"};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible())
            continue;
        for (const char* kind : kinds)
            if (w->inherits(kind)) {
                w->close();
                // One match is enough; the remaining names are not tried on a window that has just
                // been closed.
                break;
            }
    }
    MenuGlobals::RemoveWindowMenu(this);
    LKDataCaster::RemoveListener(this);
    m_closed = true;
    WindowList::markClosed(this);
}

void ProjectWin::notAvailable() {
    QPGlobals::AlertNotice(QStringLiteral("This command is not available yet."),
                           QStringLiteral("This part of Quillpath comes with a later version."));
}

// Opens a menu after bringing its items up to date. The context menus hold the same actions as the
// menu bar, so enabling the bar's items also sets those shown here. A missing menu is passed over,
// which lets callers hand in the result of a lookup directly.
void ProjectWin::popup(QMenu* menu, const QPoint& at) {
    if (!menu)
        return;
    Event_EnableMenuItems();
    // Stays alive until the menu has closed, because exec() runs an event loop of its own inside
    // this call.
    const Prompts::InnerLoop open;
    if (AppHooks::PopupMenu)
        AppHooks::PopupMenu(menu, at);
    else
        menu->exec(at);
}

// --- Menus ------------------------------------------------------------------

void ProjectWin::AddMenuHandlers() {
    auto bind = [this](const char* name, std::function<void()> handler) {
        registerMenuHandler(QString::fromLatin1(name), std::move(handler));
    };
    bind("FileNewProjP", [] { MenuGlobals::MShowNewProj(); });
    bind("FileOpenProjP", [] { MenuGlobals::MShowOpenProj(); });
    bind("FileImportP", [] { MenuGlobals::MShowImportSet(); });
    bind("FileSaveP", [this] { SaveCommand(); });
    bind("FilePubWeb", [this] { PublishActions(QStringLiteral("Web-based Help")); });
    bind("FilePubApple", [this] { PublishActions(QStringLiteral("Apple Help")); });
    bind("FilePubMSHH", [this] { PublishActions(QStringLiteral("Microsoft HTML Help")); });
    bind("FilePubTes", [this] { PublishActions(QStringLiteral("Tessera 4")); });
    bind("FilePubPDF", [this] { PublishActions(QStringLiteral("PDF")); });
    bind("FilePSetupP", [] { MenuGlobals::MShowPSetup(); });
    bind("EditFind", [this] { ToolsActions(QStringLiteral("Find and Replace")); });
    bind("EditPrefsP", [] { MenuGlobals::MShowPrefs(); });
    // Creating and importing: a failure is reported, never passed on.
    auto guarded = [this](void (ProjectWin::*operation)()) {
        return [this, operation] {
            try {
                (this->*operation)();
            } catch (const std::exception&) {
                warn(kCannotOpen, kCannotOpenDetail);
            }
        };
    };
    bind("SourceAddHTML", guarded(&ProjectWin::CreateHTMLPage));
    bind("SourceAddCSS", guarded(&ProjectWin::CreateCSSFile));
    bind("SourceAddDir", guarded(&ProjectWin::CreateSubFolder));
    bind("SourceImport", guarded(&ProjectWin::ImportFileItem));
    bind("SourceImpDir", guarded(&ProjectWin::ImportSubFolder));
    bind("SourceRename", [this] { SourceActions(QStringLiteral("Rename Item")); });
    bind("SourceMove", [this] { SourceActions(QStringLiteral("Move Item")); });
    bind("SourceDelete", [this] { SourceActions(QStringLiteral("Delete Item")); });
    bind("SourceChange", [this] { SourceActions(QStringLiteral("Change Source Folder")); });
    bind("SourceRefresh", [this] { SourceActions(QStringLiteral("Refresh List")); });
    bind("SourceTemplates", [this] { ToolsActions(QStringLiteral("Page Templates")); });
    bind("TopicsPage", [this] { TOCActions(QStringLiteral("New Page")); });
    bind("TopicsChapter", [this] { TOCActions(QStringLiteral("New Chapter")); });
    bind("TopicsEdit", [this] { TOCActions(QStringLiteral("Edit Topic")); });
    bind("TopicsRename", [this] { TOCActions(QStringLiteral("Rename Item")); });
    bind("TopicsDelete", [this] { TOCActions(QStringLiteral("Delete Item")); });
    bind("TopicsExport", [this] { TOCActions(QStringLiteral("Export TOC")); });
    bind("TopicsReplace", [this] { TOCActions(QStringLiteral("Replace TOC")); });
    bind("TopicsRefresh", [this] { TOCActions(QStringLiteral("Refresh List")); });
    bind("WorkNewCat", [this] { WorkshopActions(QStringLiteral("New Category")); });
    bind("WorkNewDoc", [this] { WorkshopActions(QStringLiteral("New Document")); });
    bind("WorkNewURL", [this] { WorkshopActions(QStringLiteral("New URL")); });
    bind("WorkEdit", [this] { WorkshopActions(QStringLiteral("Edit Item")); });
    bind("WorkDelete", [this] { WorkshopActions(QStringLiteral("Delete Item")); });
    bind("WorkRefresh", [this] { WorkshopActions(QStringLiteral("Refresh List")); });
    bind("WorkInternet", [this] { ToolsActions(QStringLiteral("Internet Search")); });
    bind("AboutItemP", [] { MenuGlobals::MShowAbout(); });
    bind("UpdatesItemP", [] { MenuGlobals::MShowUpdates(); });
    bind("PlugsItemP", [] { MenuGlobals::MShowPlugins(); });
    bind("BugItemP", [] { MenuGlobals::MShowRepBug(); });
    bind("TechItemP", [] { MenuGlobals::MShowSupport(); });
}

// Does nothing for an unmodified project, so the file is not rewritten without need. The exception
// text is added to the message because the cause, such as missing rights, lies outside the
// program.
void ProjectWin::SaveCommand() {
    if (!QPGlobals::needtosave)
        return;
    try {
        doc.SaveProject();
    } catch (const std::exception& e) {
        warn(QStringLiteral("The project could not be saved."),
             QStringLiteral("Please check your user permissions and try again. ERROR: ") +
                 errorText(e));
    }
}

bool ProjectWin::SelectedListSource() const {
    return ListFiles->selectedItems().size() == 1;
}

bool ProjectWin::SelectedListTOC() const {
    return ListTOC->selectedItems().size() == 1;
}

bool ProjectWin::SelectedListWork() const {
    return ListTasks->selectedItems().size() == 1;
}

// Tells whether Edit Page and Preview have something to act on. The order matches findTarget: the
// table of contents counts when it has the focus and one row selected, otherwise the source list
// decides. If the two differed, a menu item could be enabled for one row and act on another.
bool ProjectWin::SelectedEditPreview() const {
    if (tocfocus && SelectedListTOC())
        return true;
    return SelectedListSource();
}

void ProjectWin::Event_EnableMenuItems() {
    enableMenuItems(MenuProj());
}

// Sets the enabled state of the project menu bar from the modified flag and the three selections.
// Other bars are ignored, and so is a closed window, whose lists should no longer steer a shared
// bar.
void ProjectWin::enableMenuItems(MenuItemSet& bar) {
    if (&bar != &MenuProj() || m_closed)
        return;
    // A name the bar does not have is skipped, so the lists below may contain items that a
    // particular menu lacks.
    auto set = [&bar](const char* name, bool enabled) {
        if (QAction* a = bar.item(QString::fromLatin1(name)))
            a->setEnabled(enabled);
    };
    // These commands need no selection. Save stands apart because it follows the modified flag.
    for (const char* name : {"FileNewProjP", "FileOpenProjP", "FileRecentP", "FileImportP",
                             "FilePublish", "FilePubWeb", "FilePubApple", "FilePubMSHH",
                             "FilePubTes", "FilePubPDF", "FilePSetupP", "FileQuit"})
        set(name, true);
    set("FileSaveP", QPGlobals::needtosave);
    set("EditFind", true);
    set("EditPrefsP", true);
    for (const char* name : {"SourceAdd", "SourceAddHTML", "SourceAddCSS", "SourceAddDir",
                             "SourceImport", "SourceImpDir", "SourceEdit", "FilePreview",
                             "SourceRefresh", "SourceTemplates", "SourceChange"})
        set(name, true);
    const bool editPreview = SelectedEditPreview();
    for (const char* submenu : {"SourceEdit", "FilePreview"}) {
        if (QMenu* m = bar.menu(QString::fromLatin1(submenu))) {
            const QList<QAction*> entries = MenuGlobals::entries(m);
            // The last two entries keep their state, since BuildEditorMenu ends its menu with a
            // separator and the command to change the list, which needs no selection. With five
            // entries the loop runs over 2, 1 and 0; with two or fewer it does not run at all.
            for (qsizetype i = entries.size() - 3; i >= 0; --i)
                entries.at(i)->setEnabled(editPreview);
        }
    }
    const bool source = SelectedListSource();
    set("SourceRename", source);
    set("SourceMove", source);
    set("SourceDelete", source);
    for (const char* name : {"TopicsAdd", "TopicsPage", "TopicsChapter", "TopicsRefresh",
                             "TopicsExport", "TopicsReplace"})
        set(name, true);
    const bool toc = SelectedListTOC();
    set("TopicsEdit", toc);
    set("TopicsRename", toc);
    set("TopicsDelete", toc);
    const bool work = SelectedListWork();
    set("WorkEdit", work);
    set("WorkDelete", work);
    for (const char* name : {"WorkNewCat", "WorkNewDoc", "WorkNewURL", "WorkRefresh",
                             "WorkInternet"})
        set(name, true);
    for (const char* name : {"UpdatesItemP", "PlugsItemP", "TechItemP", "BugItemP", "AboutItemP"})
        set(name, true);
}

// Turns a command text into a call and catches what escapes from it. An unknown text does nothing.
// After a delete, selectCurrentIfNone runs even when the user cancelled, which is harmless because
// it changes the selection just when no row is selected.
void ProjectWin::TOCActions(const QString& command) {
    try {
        if (command == QLatin1String("New Chapter")) TOCTopicChapNew();
        else if (command == QLatin1String("New Page")) TOCTopicPageNew();
        else if (command == QLatin1String("Edit Topic")) TOCTopicEdit();
        else if (command == QLatin1String("Rename Item")) TOCTopicRename();
        else if (command == QLatin1String("Delete Item")) { TOCTopicDelete(); ListTOC->selectCurrentIfNone(); }
        else if (command == QLatin1String("Export TOC")) TOCExport();
        else if (command == QLatin1String("Replace TOC")) TOCReplace();
        else if (command == QLatin1String("Refresh List")) PopulateTOCList();
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in TOCActions method. Error: ") + errorText(e), supportLine());
    }
}

// The same pattern for the source list. Unlike most of the contents commands, the source commands
// let their exceptions come up to here, so the order of the two handlers decides which message is
// shown.
void ProjectWin::SourceActions(const QString& command) {
    try {
        if (command == QLatin1String("Edit Item")) SourceFileEdit();
        else if (command == QLatin1String("Rename Item")) SourceFileRename();
        else if (command == QLatin1String("Move Item")) SourceFileMove();
        else if (command == QLatin1String("Delete Item")) { SourceFileDelete(); ListFiles->selectCurrentIfNone(); }
        else if (command == QLatin1String("Change Source Folder")) SourceLocChange();
        else if (command == QLatin1String("Refresh List")) ListFiles->Populate();
    } catch (const MissingItem&) {
        warn(kCannotOpen, kCannotOpenDetail);
    } catch (const std::exception&) {
        warn(QStringLiteral("The Quillpath project file could not be opened."),
             QStringLiteral("Make sure the file you are trying to open is a valid Quillpath "
                            "project and has not been corrupted."));
    }
}

// Runs the workshop commands. The selected row's element, if there is one, is passed on for a new
// document or bookmark so the editor can start from it; a new category takes no such hint. The
// edit command chooses the editor by the element's name, and an element of another name opens
// nothing.
void ProjectWin::WorkshopActions(const QString& command) {
    try {
        const QList<XmlRef> selected =
            ListTasks->selectedRow() ? QList<XmlRef>{WorkList::element(ListTasks->selectedRow())}
                                     : QList<XmlRef>{};
        if (command == QLatin1String("New Document")) {
            ItemOpeners::WorkshopDocNew(doc, this,
                                        ItemOpeners::workshopPreset(doc.qpjxmlworkshop, selected));
        } else if (command == QLatin1String("New URL")) {
            ItemOpeners::WorkshopURLNew(doc, this,
                                        ItemOpeners::workshopPreset(doc.qpjxmlworkshop, selected));
        } else if (command == QLatin1String("New Category")) {
            ItemOpeners::WorkshopCatNew(doc, this);
        } else if (command == QLatin1String("Edit Item")) {
            QTreeWidgetItem* row = ListTasks->selectedRow();
            // The message is given here and not by the editors, which take an element and assume
            // that one was chosen.
            if (!row) {
                warn(kSelectHeadline, kSelectDetail);
                return;
            }
            const XmlRef element = WorkList::element(row);
            if (element.isNull())
                throw QPError("The row has no element.");
            if (named(element, "Category")) WorkshopCatEdit(element);
            else if (named(element, "DocItem")) WorkshopDocEdit(element);
            else if (named(element, "URLItem")) WorkshopURLEdit(element);
        } else if (command == QLatin1String("Delete Item")) {
            WorkshopItemDel();
            // Runs after the row is gone. WorkshopItemDel leaves nothing selected, and this gives
            // the next command the row that now has the focus frame.
            ListTasks->selectCurrentIfNone();
        } else if (command == QLatin1String("Refresh List")) {
            PopulateWorkList();
        }
    } catch (const XmlError&) {
        warn(QStringLiteral("The project file's XML data could not be read."),
             QStringLiteral("Make sure the QPJ file you are trying to open is a valid Quillpath "
                            "project (XML-based format)."));
    } catch (const std::exception&) {
        warn(kCannotOpen, kCannotOpenDetail);
    }
}

// Opens the tools. An earlier window of the same kind is closed first, so two of them do not work
// side by side. A tool whose hook is not set is reported as unavailable.
void ProjectWin::ToolsActions(const QString& command) {
    if (command == QLatin1String("Internet Search")) {
        FarsightWin::showSearch();
    } else if (command == QLatin1String("Find and Replace")) {
        MenuGlobals::closeWindows(QStringLiteral("FRSearchWin"));
        if (ProjectWinHooks::FindAndReplace)
            ProjectWinHooks::FindAndReplace(this, doc);
        else
            notAvailable();
    } else if (command == QLatin1String("Page Templates")) {
        MenuGlobals::closeWindows(QStringLiteral("TemplateWin"));
        if (ProjectWinHooks::PageTemplates)
            ProjectWinHooks::PageTemplates(this);
        else
            notAvailable();
    }
}

// Fills the editor menu: the built-in editor, the configured ones in key order, a separator and
// the command that changes the list. EditPageActions gets the shown text back as its argument, so
// the fixed texts here must equal the ones it compares. The two closing entries are also what
// enableMenuItems counts on.
void ProjectWin::BuildEditorMenu() {
    MenuGlobals::ClearEditorMenu();
    MenuGlobals::AddEditorMenu(QStringLiteral("Quillpath Code Editor"));
    for (const QString& name : XMLGlobals::editordict.keys())
        MenuGlobals::AddEditorMenu(name);
    MenuGlobals::AddEditorMenu(QStringLiteral("-"));
    MenuGlobals::AddEditorMenu(QStringLiteral("Modify Editor List"));
}

void ProjectWin::BuildViewerMenu() {
    MenuGlobals::BuildViewerMenu();
}

namespace {
// Builds a context menu from the menu bar's own actions, so text, state and handler are shared and
// not copied. The old menu is deleted first, and the caller must store the result over the old
// pointer. A name without an item is left out, and "-" gives a separator.
QMenu* contextMenu(QWidget* owner, QMenu* old, std::initializer_list<const char*> names) {
    delete old;
    auto* menu = new QMenu(owner);
    for (const char* name : names) {
        if (std::strcmp(name, "-") == 0)
            menu->addSeparator();
        else if (QAction* item = MenuProj().item(QString::fromLatin1(name)))
            menu->addAction(item);
    }
    return menu;
}
}  // namespace

void ProjectWin::BuildCMenuSource() {
    ConMenuSource = contextMenu(this, ConMenuSource,
                                {"SourceEdit", "SourceRename", "SourceMove", "SourceDelete", "-",
                                 "FilePreview", "-", "SourceChange", "SourceRefresh"});
}

void ProjectWin::BuildCMenuTOC() {
    ConMenuTOC = contextMenu(this, ConMenuTOC,
                             {"TopicsEdit", "TopicsRename", "TopicsDelete", "-", "TopicsExport",
                              "TopicsReplace", "TopicsRefresh"});
}

void ProjectWin::BuildCMenuWork() {
    ConMenuWork = contextMenu(this, ConMenuWork,
                              {"WorkEdit", "WorkDelete", "-", "WorkNewCat", "WorkNewDoc",
                               "WorkNewURL", "-", "WorkRefresh"});
}

// Finds where to open the menu, then acts by the button's name. The cursor position is the
// fallback for an action that has no button on the bar, for example when the name is not found.
void ProjectWin::ProjToolbar1_Action(const QString& itemName) {
    QPoint at = QCursor::pos();
    for (QAction* a : ProjToolbar1->actions())
        if (a->objectName() == itemName)
            if (QWidget* button = ProjToolbar1->widgetForAction(a))
                at = button->mapToGlobal(QPoint(0, button->height()));
    MenuBar& bar = MenuProj();
    if (itemName == QLatin1String("TBAddFile")) {
        popup(bar.menu(QStringLiteral("SourceAdd")), at);
    } else if (itemName == QLatin1String("TBEditPage")) {
        popup(bar.menu(QStringLiteral("SourceEdit")), at);
    } else if (itemName == QLatin1String("TBAddTopic")) {
        popup(bar.menu(QStringLiteral("TopicsAdd")), at);
    } else if (itemName == QLatin1String("TBEditTopic")) {
        try {
            TOCTopicEdit();
        } catch (const std::exception& e) {
            warn(QStringLiteral("Error opening a TOC Topic. Error: ") + errorText(e), supportLine());
        }
    } else if (itemName == QLatin1String("TBToolbox")) {
        // A local menu is enough because popup() returns after it has closed. Its destruction
        // leaves the three actions in place, since adding an existing action to a menu does not
        // pass ownership.
        QMenu tools;
        tools.setObjectName(QStringLiteral("TBToolboxMenu"));
        for (const char* name : {"EditFind", "SourceTemplates", "WorkInternet"})
            tools.addAction(bar.item(QString::fromLatin1(name)));
        popup(&tools, at);
    } else if (itemName == QLatin1String("TBPreview")) {
        popup(bar.menu(QStringLiteral("FilePreview")), at);
    } else if (itemName == QLatin1String("TBExport")) {
        popup(bar.menu(QStringLiteral("FilePublish")), at);
    }
}

// --- Broadcast --------------------------------------------------------------

void ProjectWin::pageSelectedLine(const XmlRef& page) {
    setStatus(QStringLiteral("Selected Topic \"") + page.attr("name") +
              QStringLiteral("\" = Source Path: ") + page.attr("source"));
}

// Receives changes made elsewhere, identified by a code with values in fixed positions, and
// applies them to rows and status line. The project is marked modified before the values are read,
// so a message with a missing value still leaves it marked. An exception ends the whole reception,
// including the status update, and is reported with the code.
void ProjectWin::LKDataReceive(int code, const QVariantList& values) {
    try {
        switch (code) {
        // The values are the file path, a flag and an optional title. The row is added when the
        // file exists, and a flag of 1 also makes a topic for the file.
        case LKDataCaster::MsgSourceFileAdded: {
            const QString file = valueAt(values, 0).toString();
            const int flag = valueAt(values, 1).toInt();
            if (!file.isEmpty() && QFileInfo::exists(file))
                AddToSourceList(file);
            if (flag == 1)
                AddTopicPage(file, values.value(2).toString());  // the title is optional
            break;
        }
        case LKDataCaster::MsgLinksUpdated:
            doc.NeedSaving(true);
            // Called for its check alone: a message with fewer than two values throws here, before
            // a row is touched. The values themselves are not needed because the rows are filled
            // from their elements.
            valueAt(values, 1);
            // Each page row shows its element's current source, so a row is
            // never rewritten twice or by a part of another path.
            for (QTreeWidgetItem* row : ListTOC->allRows())
                if (!TocList::isChapterRow(row)) {
                    const XmlRef page = TocList::element(row);
                    if (!page.isNull())
                        TocList::setHiddenText(row, page.attr("source"));
                }
            break;
        case LKDataCaster::MsgTocEntryAdded: {
            doc.NeedSaving(true);
            // Value 0 is the new element and value 1 the parent it was put under. The document
            // already holds the entry; what follows concerns the rows.
            const XmlRef element = elementAt(values, 0);
            AddToTOCList(element, elementAt(values, 1));
            break;
        }
        case LKDataCaster::MsgTocEntryUpdated: {
            doc.NeedSaving(true);
            const XmlRef element = elementAt(values, 0);
            // The row of the edited element, wherever the selection is.
            QTreeWidgetItem* row = ListTOC->rowOf(element);
            // No row is found when the entry lies in a collapsed chapter. Its row will be built
            // from the updated element when the chapter is expanded.
            if (!row)
                break;
            if (named(element, "chapter")) {
                row->setText(0, element.attr("name"));
            } else if (named(element, "page")) {
                row->setText(0, element.attr("name"));
                TocList::setHiddenText(row, element.attr("source"));
                // This line is marked as coming from no list, so the refreshStatus call at the end
                // leaves it in place. For a chapter no line is written here, and the call can
                // rebuild the one shown before.
                pageSelectedLine(element);
            }
            break;
        }
        case LKDataCaster::MsgTocEntryMoved: {
            doc.NeedSaving(true);
            const XmlRef element = elementAt(values, 0);
            const XmlRef parent = elementAt(values, 1);
            // The old row is removed before the new one is made, otherwise the entry would appear
            // twice in the list. If it had no row, its old chapter was collapsed and there is
            // nothing to remove.
            if (QTreeWidgetItem* row = ListTOC->rowOf(element))
                ListTOC->removeRow(row);
            AddToTOCList(element, parent);
            break;
        }
        case LKDataCaster::MsgTocEntryDeleted:
            doc.NeedSaving(true);
            // Acts on the selected row, since the message carries no element. TOCTopicDelete has
            // already removed its row when it sends this, and removing it left nothing selected,
            // so no second row goes.
            if (QTreeWidgetItem* row = ListTOC->selectedRow())
                ListTOC->removeRow(row);
            break;
        case LKDataCaster::MsgProjectReplaced:
            doc.NeedSaving(true);
            PopulateTOCList();
            break;
        case LKDataCaster::MsgWorkItemSaved: {
            doc.NeedSaving(true);
            const XmlRef category = elementAt(values, 0);
            // The second value tells whether the item changed its category, in which case its old
            // row must go as well.
            AddToWorkList(category, valueAt(values, 1).toBool());
            break;
        }
        case LKDataCaster::MsgWorkCategoryUpdated: {
            doc.NeedSaving(true);
            const QString name = valueAt(values, 0).toString();
            const int icon = valueAt(values, 1).toInt();
            // The category is taken to be the selected row. The test of its element keeps the name
            // and picture from being written onto an item row if the selection has moved in the
            // meantime.
            QTreeWidgetItem* row = ListTasks->selectedRow();
            if (row && named(WorkList::element(row), "Category")) {
                row->setText(0, name);
                row->setIcon(0, Pictures::icon(QPGlobals::GetIconName(icon)));
            }
            break;
        }
        case LKDataCaster::MsgWorkCategoryAdded: {
            doc.NeedSaving(true);
            const QString name = valueAt(values, 0).toString();
            const int icon = valueAt(values, 1).toInt();
            const XmlRef category = elementAt(values, 2);
            QTreeWidgetItem* row = WorkList::makeCategoryRow(category);
            // Name and picture come from the message and replace what makeCategoryRow may have
            // set, so the row shows what the sender has just reported.
            row->setText(0, name);
            row->setIcon(0, Pictures::icon(QPGlobals::GetIconName(icon)));
            ListTasks->addTopLevelItem(row);
            break;
        }
        case LKDataCaster::MsgOpenInCodeEditor: {
            const QString file = valueAt(values, 0).toString();
            if (!file.isEmpty() && QFileInfo::exists(file))
                ViewProjectFile(file, QStringLiteral("none"));
            break;
        }
        case LKDataCaster::MsgPublisherSettingsSaved:
            doc.NeedSaving(true);
            break;
        default:
            break;
        }
        // A second pass for messages that can change what the status line shows. It is reached
        // when the first switch ended normally, and it includes saved source files, which change
        // no row but may change the file's details in the line.
        switch (code) {
        case LKDataCaster::MsgSourceFileAdded:
        case LKDataCaster::MsgSourceFileSaved:
        case LKDataCaster::MsgLinksUpdated:
        case LKDataCaster::MsgTocEntryUpdated:
            refreshStatus();
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        warn(QStringLiteral("Error in LKDataReceive"),
             QStringLiteral("Data ID: ") + QString::number(code) +
                 QStringLiteral(", Please report this error to ") + QPGlobals::supportcontact);
    }
}

// --- List operations --------------------------------------------------------

void ProjectWin::PopulateTOCList() {
    try {
        ListTOC->populate(doc.qpjxmltoc);
    } catch (const std::exception&) {
        warn(QStringLiteral("Error populating the TOC"), supportLine());
    }
    MenuGlobals::RefreshMenus();
}

void ProjectWin::PopulateWorkList() {
    try {
        ListTasks->populate(doc.qpjxmlworkshop);
    } catch (const std::exception&) {
        warn(QStringLiteral("Error populating the Project Workshop"), supportLine());
    }
}

// Shows a new file or folder in the source list. In the top folder it gets a row at the end; in a
// subfolder that folder's row is listed again from disk, which brings in the new item. Nothing is
// added for a path that does not exist or whose folder has no row at present.
void ProjectWin::AddToSourceList(const QString& item) {
    const QFileInfo info(item);
    if (item.isEmpty() || !info.exists())
        return;
    const QFileInfo holder(info.absolutePath());
    if (!holder.isDir())
        return;
    try {
        const QString holderPath = holder.canonicalFilePath();
        // Canonical paths resolve links and dots, so two spellings of one folder compare equal.
        // With a project folder /help, the item /help/a.html has the holder /help and becomes a
        // top row, while /help/img/a.png has the holder /help/img and goes on to the search below.
        if (holderPath == QFileInfo(doc.pjdir).canonicalFilePath()) {
            ListFiles->addTopLevelItem(SourceBrowser::makeRow(info.absoluteFilePath()));
            return;
        }
        for (QTreeWidgetItem* row : ListFiles->allRows()) {
            // The name is compared first because it needs no disk access. It does not settle the
            // matter, as two folders named img may lie in different places, so the full path is
            // compared next.
            if (row->text(0) != QPGlobals::QPFilenameEncoding(holder.fileName()))
                continue;
            const QFileInfo ref(SourceBrowser::itemRef(row));
            if (!ref.isDir() || ref.canonicalFilePath() != holderPath)
                continue;
            ListFiles->refreshRow(row);
            // The search must end here: refreshRow has dropped and rebuilt rows, and the list
            // returned by allRows may still hold pointers to the old ones.
            return;
        }
    } catch (const std::exception&) {
        warn(QStringLiteral("Error in AddToSourceList"), supportLine());
    }
}

// Shows an entry that the document already holds. Under the root it gets a row at the end. Under a
// chapter the chapter is rebuilt, which puts the entry at its true place; a collapsed chapter
// needs nothing, as its rows are made on expansion.
void ProjectWin::AddToTOCList(const XmlRef& element, const XmlRef& parent) {
    try {
        if (element.isNull() || parent.isNull())
            throw QPError("An element is missing.");
        if (named(parent, "helpbook")) {
            if (QTreeWidgetItem* row = TocList::makeRow(element))
                ListTOC->addTopLevelItem(row);
        } else if (named(parent, "chapter")) {
            for (QTreeWidgetItem* row : ListTOC->allRows())
                if (TocList::element(row) == parent && row->isExpanded()) {
                    ListTOC->refreshRow(row);
                    // Leaves the loop because the rebuilt chapter's old rows, which the copied
                    // list still points to, no longer exist.
                    break;
                }
        }
    } catch (const std::exception&) {
        warn(QStringLiteral("Nil Error in AddToTOCList"), supportLine());
    }
}

// Updates the workshop after an item was saved. If it changed category, the selected row, which is
// the item's old one, is removed first. The category it belongs to now is then rebuilt if it is
// expanded; a collapsed one will read the new item when it opens.
void ProjectWin::AddToWorkList(const XmlRef& category, bool moved) {
    try {
        if (category.isNull())
            throw QPError("The category is missing.");
        if (moved)
            ListTasks->removeRow(ListTasks->selectedRow());
        // This loop can go on after a refresh because it asks the list for its top rows each time,
        // and a refresh replaces just the rows below them.
        for (int i = 0; i < ListTasks->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = ListTasks->topLevelItem(i);
            if (WorkList::element(row) == category && row->isExpanded())
                ListTasks->refreshRow(row);
        }
    } catch (const std::exception&) {
        warn(QStringLiteral("Nil Error in AddToWorkList"), supportLine());
    }
}

// Gives the file for a topic's stored source path, or an empty string when it cannot be found.
// Callers test for the empty string and do not get an error.
QString ProjectWin::ConvertSourcePath(const QString& source) const {
    const ResolvedSource resolved = resolveSourcePath(doc.pjdir, source);
    return resolved.found() ? resolved.path : QString();
}

// Opens a file according to its kind: media in the media window or another application, and "none"
// in the code window. A further kind, such as "folder", passes both tests and opens nothing. The
// file is checked on disk at this moment because a row may be older than its file.
void ProjectWin::ViewProjectFile(const QString& file, const QString& kind) {
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        warn(kCannotOpen, kCannotOpenDetail);
        return;
    }
    const QString k = kind.toLower();
    if (k == QLatin1String("image") || k == QLatin1String("audio") || k == QLatin1String("video")) {
        // The media window, else the system's default application.
        SourceFileOps::openMediaFile(file, kind);
    } else if (k == QLatin1String("none")) {
        if (ProjectWinHooks::OpenCodeWindow)
            ProjectWinHooks::OpenCodeWindow(file, doc.qpjxmltoc, doc.pjdir);
        else
            notAvailable();
    }
}

// --- Table-of-contents commands ---------------------------------------------

namespace {
// Returns a list of one element or none, the form in which tocPreset takes the selection when it
// works out where a new topic goes.
QList<XmlRef> selectedElements(const TocList* list) {
    if (QTreeWidgetItem* row = list->selectedRow())
        return {TocList::element(row)};
    return {};
}
}  // namespace

void ProjectWin::TOCTopicChapNew() {
    try {
        ItemOpeners::TOCTopicChapNew(doc, this,
                                     ItemOpeners::tocPreset(doc.qpjxmltoc, selectedElements(ListTOC)));
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in TOCTopicChapNew method. Error: ") + errorText(e), supportLine());
    }
}

void ProjectWin::TOCTopicPageNew() {
    try {
        ItemOpeners::TOCTopicPageNew(doc, this,
                                     ItemOpeners::tocPreset(doc.qpjxmltoc, selectedElements(ListTOC)));
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in TOCTopicPageNew method. Error: ") + errorText(e), supportLine());
    }
}

// Creates a topic for an existing file, placed relative to the selected row. It serves both the
// broadcast for a new page and a file dropped on the list, and reports its own errors so that a
// failure does not break off the handling of the broadcast.
void ProjectWin::AddTopicPage(const QString& file, const QString& title) {
    try {
        ItemOpeners::AddTopicPage(doc, this,
                                  ItemOpeners::tocPreset(doc.qpjxmltoc, selectedElements(ListTOC)),
                                  file, title);
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in AddTopicPage method. Error: ") + errorText(e), supportLine());
    }
}

// Opens the editor for the selected entry. The element's name is tested first, so a row without an
// element, or with an unexpected one, gives a message and does not reach the editor. It handles
// its own errors because the double click and the toolbar also call it.
void ProjectWin::TOCTopicEdit() {
    QTreeWidgetItem* row = ListTOC->selectedRow();
    if (!row) {
        warn(kSelectHeadline, kSelectDetail);
        return;
    }
    try {
        const XmlRef element = TocList::element(row);
        if (named(element, "chapter") || named(element, "page"))
            ItemOpeners::TOCTopicEdit(doc, this, element);
        else
            warn(QStringLiteral("Error identifying XML of selected Topic: ") + row->text(0),
                 supportLine());
    } catch (const XmlError& e) {
        warn(QStringLiteral("XML Exception Error in TOCTopicEdit method. Error: ") + errorText(e),
             supportLine());
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error opening a TOC Topic. Error: ") + errorText(e), supportLine());
    }
}

// Works on the element it is given and not on the selection, so a search result can be opened
// whichever row is selected.
void ProjectWin::OpenResTOC(const XmlRef& element) {
    try {
        if (named(element, "chapter") || named(element, "page"))
            ItemOpeners::OpenResTOC(doc, this, element);
        else
            warn(QStringLiteral("Error identifying XML of selected Topic from Find & Replace"),
                 supportLine());
    } catch (const std::exception&) {
        warn(QStringLiteral("Error opening a TOC topic from Find & Replace"), supportLine());
    }
}

// Starts editing the title in the row. The method returns while the editor is still open; the
// result arrives later through itemChanged in ListTOC_CellAction, and closeEditor ends the edit.
void ProjectWin::TOCTopicRename() {
    QTreeWidgetItem* row = ListTOC->selectedRow();
    if (!row) {
        warn(kSelectHeadline, kSelectDetail);
        return;
    }
    try {
        // Kept for ListTOC_CellAction, which compares the new text with it and puts it back when
        // the title is refused.
        QPGlobals::origtoctext = row->text(0);
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        // Set after the flag change, because that change raises itemChanged too and would look
        // like a finished rename if the index were already valid.
        m_renaming = ListTOC->indexFromItem(row);
        ListTOC->editItem(row, 0);
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in TOCTopicRename method. Error: ") + errorText(e), supportLine());
    }
}

// Finishes a rename. An unchanged text ends at once, so opening and leaving the editor does not
// mark the project modified. Changing "Intro" to "Start" passes the title check, writes "Start"
// into the element's name attribute and then marks the project.
void ProjectWin::ListTOC_CellAction(QTreeWidgetItem* row) {
    if (!row)
        return;
    const QString text = row->text(0);
    if (text == QPGlobals::origtoctext)
        return;
    const XmlRef element = TocList::element(row);
    if (element.isNull())
        return;
    // The item editors' title check, so no title is written here that they
    // would refuse.
    if (const auto refusal = TocEntryOps::checkTitle(text, !named(element, "page"))) {
        warn(refusal->headline, refusal->detail);
        // Putting the old title back is a change of the row as well. With the signals blocked, it
        // does not come back to this method as another rename.
        const QSignalBlocker block(ListTOC);
        row->setText(0, QPGlobals::origtoctext);
        // The box took the focus from the row's editor, which has closed
        // meanwhile: the focus comes back to the row.
        ListTOC->setCurrentItem(row);
        ListTOC->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The checked setter is used so that a failed write raises an error and is not passed over
    // before the project is marked modified.
    xmlchecked::setAttribute(*element, "name", text);
    doc.NeedSaving(true);
}

// Deletes the selected entry from the list and the document after a question. An answer other than
// 1 changes nothing. For a chapter, removing its element takes the topics inside with it, which is
// what the question warns about.
void ProjectWin::TOCTopicDelete() {
    QTreeWidgetItem* row = ListTOC->selectedRow();
    if (!row) {
        warn(kSelectHeadline, kSelectDetail);
        return;
    }
    try {
        const int answer = QPGlobals::AlertChoice(
            QStringLiteral("Are you sure you want to delete this item?"),
            QStringLiteral("If deleted, this item will be permanently erased from the TOC. Deleting "
                           "a Chapter also deletes the Topics inside that Chapter."),
            QPGlobals::StyleDelete);
        if (answer != 1)
            return;
        // Copied out of the row while the row still exists. The parent is needed for the removal
        // further down, so an entry without one is refused before anything has changed.
        const XmlRef element = TocList::element(row);
        if (element.isNull() || !element->parent())
            throw QPError("The selected entry has no element.");
        // The row (with the rows under it) goes before its element, so no
        // row is left holding a removed node.
        ListTOC->removeRow(row);
        if (!element->parent().remove_child(*element))
            throw XmlError("The entry could not be removed.");
        // Calls the window's own receiver to mark the project modified. The handler removes a
        // selected row, and here there is none, so the call must come before TOCActions selects
        // the neighbouring row.
        LKDataReceive(LKDataCaster::MsgTocEntryDeleted, {QString()});
    } catch (const XmlError& e) {
        warn(QStringLiteral("XML Exception Error in TOCTopicDelete method. Error: ") + errorText(e),
             supportLine());
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in TOCTopicDelete method. Error: ") + errorText(e), supportLine());
    }
}

// Writes the table of contents to a file of the user's choice. The text is made before the dialog
// opens, so a failure there is reported without asking for a name first. Cancelling gives an empty
// path and ends the export.
void ProjectWin::TOCExport() {
    try {
        const QByteArray text = TocBackup::exportText(doc.qpjxmltoc ? *doc.qpjxmltoc : pugi::xml_node());
        Prompts::FileDialog dialog;
        dialog.parent = this;
        dialog.title = QStringLiteral("Export TOC");
        dialog.prompt = QStringLiteral("Save TOC as a Quillpath XML backup file.");
        dialog.acceptLabel = QStringLiteral("Save");
        dialog.directory = QPGlobals::mostrecentdir;
        dialog.suggestedName = TocBackup::defaultExportName(QDate::currentDate());
        dialog.filter = QStringLiteral("XML (*.xml)");
        const QString path = Prompts::current().saveFile(dialog);
        if (path.isEmpty())
            return;
        const QString folder = QFileInfo(path).absolutePath();
        // Remembered before the write, so another attempt after a failed one starts in the same
        // folder. A folder that does not exist is replaced by the home folder.
        QPGlobals::mostrecentdir = QFileInfo(folder).isDir() ? folder : QDir::homePath();
        // An atomic write replaces the target in one step, so a failure halfway does not leave a
        // cut-off backup in place of an earlier one.
        if (const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(path, text); !written)
            throw QPError(written.error);
    } catch (const XmlError& e) {
        warn(QStringLiteral("XML Exception Error in TOCExport method. Error: ") + errorText(e),
             supportLine());
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in TOCExport method. Error: ") + errorText(e), supportLine());
    }
}

// Replaces the table of contents with one from a file, in this order: confirm, choose, read, bring
// old text into the present format, replace. The document is untouched until the last step, so
// leaving earlier keeps the current contents.
void ProjectWin::TOCReplace() {
    const QString compatible = QStringLiteral(
        "Make sure your TOC XML file is compatible with this version of Quillpath before "
        "importing it.");
    try {
        const int answer = QPGlobals::AlertChoice(
            QStringLiteral("WARNING! Switching to a different TOC may invalidate the TOC topic "
                           "links (if they are not assigned to files within the current Source "
                           "Files folder)."),
            QStringLiteral("This action is only recommended for users who need to import an old "
                           "TOC into the new project format or to restore the TOC from a previous "
                           "XML backup file."),
            QPGlobals::StyleChange);
        if (answer != 1)
            return;
        Prompts::FileDialog dialog;
        dialog.parent = this;
        dialog.title = QStringLiteral("Select XML Quillpath TOC File");
        dialog.acceptLabel = QStringLiteral("Select");
        dialog.directory = QPGlobals::mostrecentdir;
        dialog.filter = QStringLiteral("XML (*.xml)");
        const QString path = Prompts::current().openFile(dialog);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return;
        QPGlobals::mostrecentdir = QFileInfo(path).absolutePath();
        QByteArray read;
        QString error;
        if (!QPGlobals::readRegularFile(path, &read, &error))
            throw QPError(error);
        // The conversion works on the text before it is parsed, so replaceToc receives the present
        // format whatever the age of the backup.
        const QByteArray text = TocBackup::upgradeText(read);
        const TocBackup::ReplaceResult result = TocBackup::replaceToc(doc, text);
        // The replacement reports expected failures as a status and not as an exception, which
        // allows a message of its own for each. The project is marked modified just for the one
        // status that changed it.
        switch (result.status) {
        case TocBackup::ReplaceResult::Status::Replaced:
            doc.NeedSaving(true);
            break;
        case TocBackup::ReplaceResult::Status::NotXml:
            warn(QStringLiteral("XML Exception Error in TOCReplace method. Error: ") + result.error,
                 supportLine());
            break;
        case TocBackup::ReplaceResult::Status::NoHelpbook:
            warn(QStringLiteral("The main TOC Node from the imported XML file could not be found."),
                 compatible);
            break;
        case TocBackup::ReplaceResult::Status::NoCurrentToc:
            warn(QStringLiteral("The current TOC could not be replaced by the imported TOC."),
                 compatible);
            break;
        }
    } catch (const XmlError& e) {
        warn(QStringLiteral("XML Exception Error in TOCReplace method. Error: ") + errorText(e),
             supportLine());
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in TOCReplace method. Error: ") + errorText(e), supportLine());
    }
}

// --- Workshop commands ------------------------------------------------------

namespace {
// Shared by the three workshop editors: it tests the element's name, then calls the opener passed
// as a function pointer. The refusal text names the method that was called with the wrong element.
// The opener's return value is not used.
void editWorkshop(ProjectWin* window, const XmlRef& element, const char* kind,
                  const QString& refusal,
                  int (*opener)(ProjectDocument&, QWidget*, const XmlRef&)) {
    try {
        if (!named(element, kind)) {
            warn(refusal, supportLine());
            return;
        }
        opener(window->doc, window, element);
    } catch (const std::exception&) {
        warn(QStringLiteral("The selected item could not be opened."),
             QStringLiteral("The item could not be found in the project data. Please reselect "
                            "the item and try again."));
    }
}
}  // namespace

void ProjectWin::WorkshopCatEdit(const XmlRef& element) {
    editWorkshop(this, element, "Category",
                 QStringLiteral("Item passed to WorkshopCatEdit is not a Category"),
                 &ItemOpeners::WorkshopCatEdit);
}

void ProjectWin::WorkshopDocEdit(const XmlRef& element) {
    editWorkshop(this, element, "DocItem",
                 QStringLiteral("Item passed to WorkshopDocEdit is not a Document"),
                 &ItemOpeners::WorkshopDocEdit);
}

void ProjectWin::WorkshopURLEdit(const XmlRef& element) {
    editWorkshop(this, element, "URLItem",
                 QStringLiteral("Item passed to WorkshopURLEdit is not a URL Bookmark"),
                 &ItemOpeners::WorkshopURLEdit);
}

// Deletes the selected workshop item after a question. Unlike TOCTopicDelete it lets errors out to
// WorkshopActions, which reports them, so another caller would have to catch them itself.
void ProjectWin::WorkshopItemDel() {
    QTreeWidgetItem* row = ListTasks->selectedRow();
    if (!row) {
        warn(kSelectHeadline, kSelectDetail);
        return;
    }
    const int answer = QPGlobals::AlertChoice(
        QStringLiteral("Are you sure you want to delete this item?"),
        QStringLiteral("If deleted, this item will be permanently erased from the Workshop. "
                       "Deleting a category also deletes the items inside that category."),
        QPGlobals::StyleDelete);
    if (answer != 1)
        return;
    // The reference is copied before the row goes, because the removal from the document still
    // needs it after the row has been deleted.
    const XmlRef element = WorkList::element(row);
    if (element.isNull() || !element->parent())
        throw QPError("The selected item has no element.");
    // The row (with its item rows) goes before its element.
    ListTasks->collapseRow(row);
    delete row;
    // Deleting the current row lets Qt move on to a neighbour. Clearing the selection keeps the
    // neighbour from staying selected if the next step throws.
    ListTasks->clearSelection();
    if (!element->parent().remove_child(*element))
        throw XmlError("The item could not be removed.");
    doc.NeedSaving(true);
}

// --- List handlers ----------------------------------------------------------

void ProjectWin::ListTOC_CellClick(QTreeWidgetItem* row, int column, bool contextual,
                                   const QPoint& at) {
    try {
        if (!row || row->text(0).isEmpty()) {
            setStatus(QStringLiteral(" "));
            if (contextual && !row)
                popup(ConMenuTOC, at);
            return;
        }
        // Kept for the double click, which carries no column to its handler, and for
        // refreshStatus.
        seltoccolumn = column;
        if (TocList::isChapterRow(row)) {
            setStatus(QStringLiteral(" "));
            if (contextual)
                popup(ConMenuTOC, at);
            return;
        }
        // Makes the clicked row current and selected before a menu opens, because popup() sets the
        // menu items from the selection.
        ListTOC->setCurrentItem(row);
        row->setSelected(true);
        const XmlRef page = TocList::element(row);
        switch (column) {
        case 1:
            setStatus(QStringLiteral("Selected Topic Source File = ") + TocList::hiddenText(row));
            if (contextual) {
                // The source column offers just the commands for the page file. The menu is local,
                // and the two actions in it belong to the menu bar.
                QMenu menu;
                menu.setObjectName(QStringLiteral("SourceColumnMenu"));
                menu.addAction(MenuProj().item(QStringLiteral("SourceEdit")));
                menu.addAction(MenuProj().item(QStringLiteral("FilePreview")));
                popup(&menu, at);
            }
            break;
        case 2:
            setStatus(QStringLiteral("Selected Topic Keyword Tags = ") + page.attr("key"));
            break;
        case 3:
            setStatus(QStringLiteral("Selected Topic Description Tag = ") + page.attr("desc"));
            break;
        default:
            setStatus(QStringLiteral("Selected Topic \"") + row->text(0) +
                      QStringLiteral("\" = Source Path: ") + TocList::hiddenText(row));
            if (contextual)
                popup(ConMenuTOC, at);
            break;
        }
        // Set last, since setStatus has just reset the origin. The early returns above do not
        // reach it, so a blank line is not rebuilt later.
        m_statusFrom = StatusFrom::Toc;
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error selecting a TOC topic. Error: ") + errorText(e), supportLine());
    }
}

// A double click in the source column of a page opens the file in the default editor; elsewhere,
// and on a chapter, it opens the topic editor. The column comes from the click that preceded it.
void ProjectWin::ListTOC_DoubleClick() {
    QTreeWidgetItem* row = ListTOC->selectedRow();
    if (seltoccolumn == 1 && row && !TocList::isChapterRow(row))
        EditPageActions(QPGlobals::defcedit);
    else
        TOCTopicEdit();
}

// Clears the line when no single row is selected. The text for a selected row is written by
// ListTOC_CellClick, which knows the column.
void ProjectWin::ListTOC_Change() {
    if (ListTOC->selectedCount() != 1)
        setStatus(QStringLiteral(" "));
    MenuGlobals::RefreshMenus();
}

// Moves an entry to position `index` under a new parent, or under the root when parentRow is null.
// It works out the neighbour that the entry will precede, moves the element in the document, and
// then rebuilds the affected rows. An index below zero gives the bounds message.
void ProjectWin::ListTOC_DragReorderRows(QTreeWidgetItem* dragged, QTreeWidgetItem* parentRow,
                                         int index) {
    const QString detail = supportLine();
    try {
        if (!dragged)
            throw QPError("nil");
        const XmlRef entry = TocList::element(dragged);
        // A drop among the top rows has no parent row, so the root element of the contents takes
        // its place.
        const XmlRef parent = parentRow ? TocList::element(parentRow) : doc.qpjxmltoc;
        if (entry.isNull() || parent.isNull()) {
            warn(QStringLiteral("Nil Error with TOC Drag Reorder"), detail);
            return;
        }
        // The rows of the new parent as they stand, without the dragged one;
        // the entry goes before the row now at `index`, or last.
        QList<QTreeWidgetItem*> siblings;
        const int count = parentRow ? parentRow->childCount() : ListTOC->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* r = parentRow ? parentRow->child(i) : ListTOC->topLevelItem(i);
            // The index was counted with the dragged row present, so it drops by one when that row
            // stood before it. Dragging A in A B C D to index 2 leaves B C D and index 1, which is
            // C, giving B A C D. Dragging D to index 1 needs no change and lands before B.
            if (r == dragged)
                index -= (i < index) ? 1 : 0;
            else
                siblings << r;
        }
        if (index < 0)
            throw std::out_of_range("The drop position lies outside the list.");
        // No neighbour means last place. This is also the outcome for a collapsed chapter, which
        // has no rows to count: its size is 0, so index 0 already lies past the end.
        QTreeWidgetItem* beforeRow = index < siblings.size() ? siblings.at(index) : nullptr;
        const XmlRef before = beforeRow ? TocList::element(beforeRow) : XmlRef();
        // Checked before any row changes: a refused move changes nothing.
        TocMove::moveEntry(entry, parent, before);
        ListTOC->removeRow(dragged);
        if (!parentRow) {
            // A new row is made from the element, because removeRow has deleted the dragged one.
            QTreeWidgetItem* row = TocList::makeRow(entry);
            // Looked up after the removal, as the positions have shifted by then. In the example
            // above C was at 2 and is now at 1, which is where A has to go in.
            const int at = beforeRow ? ListTOC->indexOfTopLevelItem(beforeRow) : -1;
            if (at >= 0)
                ListTOC->insertTopLevelItem(at, row);
            else
                ListTOC->addTopLevelItem(row);
        } else {
            ListTOC->refreshRow(parentRow);
        }
        // No row is selected afterwards, also after the rows were rebuilt.
        ListTOC->clearSelection();
        doc.NeedSaving(true);
    } catch (const std::out_of_range&) {
        warn(QStringLiteral("Bounds Error with TOC Drag Reorder"), detail);
    } catch (const std::exception& e) {
        warn(QStringLiteral("Please report this ListTOC.DragReorderRows error to ") +
                 QPGlobals::supportcontact,
             QStringLiteral("ERROR: ") + errorText(e));
    }
}

// Accepts a dropped file as a new topic. The path must be absolute, since a relative one would
// depend on the current directory, and must name a file, so a folder is refused.
void ProjectWin::ListTOC_DropObject(const QString& ref) {
    const QFileInfo info(ref);
    if (ref.isEmpty() || !info.isAbsolute() || !info.isFile()) {
        warn(QStringLiteral("The dragged file could not be accessed."), kCannotOpenDetail);
        return;
    }
    AddTopicPage(info.absoluteFilePath());
}

// Follows the workshop's selection. The menus are refreshed first, so they match the selection
// even when the status line fails.
void ProjectWin::ListTasks_Change() {
    MenuGlobals::RefreshMenus();
    try {
        QTreeWidgetItem* row = ListTasks->selectedRow();
        if (!row) {
            setStatus(QStringLiteral(" "));
            return;
        }
        const XmlRef element = WorkList::element(row);
        if (element.isNull())
            throw QPError("The row has no element.");
        // An empty result leaves the line as it was, which differs from a blank text that would
        // clear it.
        if (const std::optional<QString> line =
                WorkshopListOps::statusLine(*element, row->text(0), WorkList::priorityText(row)))
            setStatus(*line);
    } catch (const XmlError& e) {
        warn(QStringLiteral("XML Exception Error in ListTasks.Change event. Error: ") + errorText(e),
             supportLine());
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in ListTasks.Change event. Error: ") + errorText(e),
             supportLine());
    }
}

// Opens what the item stands for: the editor for a category or document, the link itself for a
// bookmark. To edit a bookmark the user takes the Edit command, which goes through
// WorkshopURLEdit.
void ProjectWin::ListTasks_DoubleClick() {
    QTreeWidgetItem* row = ListTasks->selectedRow();
    if (!row)
        return;
    try {
        const XmlRef element = WorkList::element(row);
        if (element.isNull())
            throw QPError("The row has no element.");
        switch (WorkshopListOps::doubleClickAction(*element)) {
        case WorkshopListOps::Open::CategoryEditor:
            WorkshopCatEdit(element);
            break;
        case WorkshopListOps::Open::DocumentEditor:
            WorkshopDocEdit(element);
            break;
        case WorkshopListOps::Open::Link:
            // Only an allowed scheme opens; any other is refused with a message.
            WorkshopListOps::openLink(*element);
            break;
        case WorkshopListOps::Open::Nothing:
            break;
        }
    } catch (const XmlError& e) {
        warn(QStringLiteral("XML Exception Error in ListTasks.DoubleClick event. Error: ") +
                 errorText(e),
             supportLine());
    } catch (const std::exception& e) {
        warn(QStringLiteral("Error in ListTasks.DoubleClick event. Error: ") + errorText(e),
             supportLine());
    }
}

// Moves a category or an item. The rows are passed as elements in display order, without the
// dragged one, and the helper decides from position and parent row what the drop means. Its result
// says which rows have to be rebuilt.
void ProjectWin::ListTasks_DragReorderRows(int newPosition, int parentRow) {
    QTreeWidgetItem* dragged = ListTasks->selectedRow();
    QList<XmlRef> rows;
    for (QTreeWidgetItem* row : ListTasks->rowsWithout(dragged))
        rows << WorkList::element(row);
    // Read before the dragged row is removed; the category's new row is built from this reference.
    const XmlRef element = WorkList::element(dragged);
    // The document changes first; the rows follow what it did.
    const WorkshopListOps::ReorderResult result = WorkshopListOps::DragReorderRows(
        doc, doc.qpjxmlworkshop, rows, element, newPosition, parentRow);
    switch (result.kind) {
    case WorkshopListOps::ReorderResult::CategoryMoved: {
        // The row goes first so that the anchor's position is counted without it. With categories
        // A B C and A moved before C, the list is then B C, the anchor is at 1, and inserting
        // there gives B A C.
        ListTasks->removeRow(dragged);
        QTreeWidgetItem* row = WorkList::makeCategoryRow(element);
        int at = -1;
        // A null anchor skips the loop and leaves `at` at -1, which puts the category last.
        for (int i = 0; !result.anchor.isNull() && i < ListTasks->topLevelItemCount(); ++i)
            if (WorkList::element(ListTasks->topLevelItem(i)) == result.anchor) {
                at = i;
                break;
            }
        if (at >= 0)
            ListTasks->insertTopLevelItem(at, row);
        else
            ListTasks->addTopLevelItem(row);
        break;
    }
    // The item's old row is removed and its new category is rebuilt, which shows it at the place
    // it has in the document. If the category is collapsed, the item appears when it is opened.
    case WorkshopListOps::ReorderResult::ItemMoved:
        ListTasks->removeRow(dragged);
        for (int i = 0; i < ListTasks->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = ListTasks->topLevelItem(i);
            if (WorkList::element(row) == result.category)
                ListTasks->refreshRow(row);
        }
        break;
    case WorkshopListOps::ReorderResult::Nothing:
    case WorkshopListOps::ReorderResult::Failed:
        break;
    }
}

// A file of kind "none" opens in the user's default editor, while other kinds go to
// ViewProjectFile. A folder therefore opens nothing here, and its row is left to the list's own
// expanding.
void ProjectWin::ListFiles_DoubleClick() {
    QTreeWidgetItem* row = ListFiles->selectedRow();
    if (!row) {
        warn(kSelectHeadline, kSelectDetail);
        return;
    }
    const QString kind = SourceBrowser::itemKind(row);
    if (kind == QLatin1String("none"))
        EditPageActions(QPGlobals::defcedit);
    else
        ViewProjectFile(SourceBrowser::itemRef(row), kind);
}

// Shows the selected file's details and marks the line as coming from this list, so refreshStatus
// can call this method again after the file has been saved. The mark follows setStatus, which
// would otherwise reset it.
void ProjectWin::ListFiles_Change() {
    MenuGlobals::RefreshMenus();
    QTreeWidgetItem* row = ListFiles->selectedRow();
    if (!row) {
        setStatus(QStringLiteral(" "));
        return;
    }
    try {
        setStatus(SourceFileOps::statusLine(row->text(0), SourceBrowser::itemRef(row)));
        m_statusFrom = StatusFrom::Files;
    } catch (const std::exception&) {
        warn(QStringLiteral("The selected file could not be found."), kCannotOpenDetail);
    }
}

// Finishes a rename: the helper changes the file on disk, and the row then follows the result. It
// gets the old path, the old name and the typed name. A refused name is put back in the row; an
// accepted one also changes the path stored there.
void ProjectWin::ListFiles_CellAction(QTreeWidgetItem* row) {
    // Data written below raises the change event again: the edit ends here.
    m_renamingSource = QPersistentModelIndex();
    if (!row)
        return;
    // The closeEditor handler finds the index already cleared and so leaves the row alone, which
    // means the editable flag has to be taken away here.
    row->setFlags(row->flags() & ~Qt::ItemIsEditable);
    SourceFileOps::RenameResult result;
    try {
        result = sourceOps().finishRename(SourceBrowser::itemRef(row), QPGlobals::origsrctext,
                                          row->text(0));
    } catch (const std::exception&) {
        warn(QStringLiteral("The selected file could not be modified."), kCannotOpenDetail);
        return;
    }
    if (result.restoreOldName()) {
        row->setText(0, QPGlobals::origsrctext);
    } else if (result.outcome == SourceFileOps::RenameResult::Renamed) {
        // The stored path is what later commands use, so it must change before the rows under a
        // folder are listed from it.
        SourceBrowser::setItemRef(row, result.newPath);
        // The rows under a renamed folder hold the old paths: list them anew.
        ListFiles->refreshRow(row);
    }
    // A rename does not change the selection, so the status line would keep the old name without
    // this call.
    ListFiles_Change();
}

// Moves a file according to the row it was dropped at. With three rows, positions 0 to 2 are
// accepted and 3 gives the bounds message, because the position must name an existing row whose
// path can be passed on. The list changes when the helper reports a move.
void ProjectWin::ListFiles_DragReorderRows(QTreeWidgetItem* dragged, int newPosition) {
    const QString detail = supportLine();
    try {
        if (!dragged)
            throw MissingItem("No dragged row.");
        // The target is counted with the dragged row still in the list.
        const QList<QTreeWidgetItem*> rows = ListFiles->allRows();
        if (newPosition < 0 || newPosition >= rows.size()) {
            warn(QStringLiteral("Bounds Error with Source Files Drag Reorder"), detail);
            return;
        }
        const SourceFileOps::MoveResult result = sourceOps().DragReorder(
            SourceBrowser::itemRef(dragged), SourceBrowser::itemRef(rows.at(newPosition)));
        if (result.moved)
            sourceRowMoved(dragged, result.newPath);
    } catch (const MissingItem&) {
        warn(QStringLiteral("Nil Error with Source Files Drag Reorder"), detail);
    } catch (const std::exception& e) {
        warn(QStringLiteral("Please report this ListFiles.DragReorderRows error to ") +
                 QPGlobals::supportcontact,
             QStringLiteral("ERROR: ") + errorText(e));
    }
}

// Moves a file into a folder. A drop below the rows has no folder row and means the project's top
// folder.
void ProjectWin::ListFiles_DropOnFolder(QTreeWidgetItem* dragged, QTreeWidgetItem* folderRow) {
    try {
        if (!dragged)
            throw MissingItem("No dragged row.");
        const QString destination = folderRow ? SourceBrowser::itemRef(folderRow) : doc.pjdir;
        const SourceFileOps::MoveResult result =
            sourceOps().DragToFolder(SourceBrowser::itemRef(dragged), destination);
        if (result.moved)
            sourceRowMoved(dragged, result.newPath);
    } catch (const MissingItem&) {
        warn(QStringLiteral("Nil Error with Source Files Drag Reorder"), supportLine());
    } catch (const std::exception& e) {
        warn(QStringLiteral("Please report this ListFiles.DragReorderRows error to ") +
                 QPGlobals::supportcontact,
             QStringLiteral("ERROR: ") + errorText(e));
    }
}

// --- Source-file commands -----------------------------------------------------

SourceFileOps ProjectWin::sourceOps() {
    // Made anew for each command and returned by value. The link callback is set when a link
    // manager is present, and it captures this window, so the object must not outlive it.
    SourceFileOps ops(doc);
    if (ProjectWinHooks::LinkManager)
        ops.LinkManager = [this](const LinkChange& change) { LinkManager(change); };
    return ops;
}

void ProjectWin::LinkManager(const LinkChange& change) {
    if (ProjectWinHooks::LinkManager)
        ProjectWinHooks::LinkManager(this, change, doc.qpjxmltoc);
}

// Gives the single selected row for the source commands. When the count is not one it returns
// nullptr and the command ends; a count of one without a row is treated as an error and goes to
// SourceActions as a MissingItem.
QTreeWidgetItem* ProjectWin::selectedSourceRow() {
    if (!SourceFileOps::requireOne(static_cast<int>(ListFiles->selectedItems().size())))
        return nullptr;
    QTreeWidgetItem* row = ListFiles->selectedRow();
    if (!row)
        throw MissingItem("No selected row.");
    return row;
}

// Shows a moved file at its new place. The old row goes first, because AddToSourceList may rebuild
// an expanded folder that contains it, and the pointer would then no longer be valid.
void ProjectWin::sourceRowMoved(QTreeWidgetItem* row, const QString& newPath) {
    ListFiles->removeRow(row);
    AddToSourceList(newPath);
}

void ProjectWin::SourceFileEdit() {
    if (QTreeWidgetItem* row = selectedSourceRow())
        ViewProjectFile(SourceBrowser::itemRef(row), SourceBrowser::itemKind(row));
}

// Starts a rename in the row, once the helper agrees that this file may be renamed. Old name,
// editable flag and index are set before the editor opens; ListFiles_CellAction picks up the typed
// name after this method has returned.
void ProjectWin::SourceFileRename() {
    QTreeWidgetItem* row = selectedSourceRow();
    if (!row || !sourceOps().canStartRename(SourceBrowser::itemRef(row)))
        return;
    QPGlobals::origsrctext = row->text(0);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    m_renamingSource = ListFiles->indexFromItem(row);
    ListFiles->editItem(row, 0);
    // A file's name is selected without its extension, so typing keeps it.
    const bool folder = SourceBrowser::itemKind(row) == QLatin1String("folder");
    // editItem gives back no editor, so the line edit is looked up among the viewport's children
    // by the text it holds, which at this moment is still the row's name.
    for (QLineEdit* edit : ListFiles->viewport()->findChildren<QLineEdit*>())
        if (edit->text() == row->text(0)) {
            // The last dot counts: "page.one.html" has it at 8, so "page.one" is selected. A name
            // such as ".profile" has its dot at 0 and keeps the selection the editor opened with,
            // as does a name without a dot, where the result is -1.
            const int dot = int(edit->text().lastIndexOf(QLatin1Char('.')));
            if (!folder && dot > 0)
                edit->setSelection(0, dot);
        }
}

// Lets the helper carry out the move and changes the list when it reports success. The row is
// still valid after the call because the list is touched just afterwards.
void ProjectWin::SourceFileMove() {
    QTreeWidgetItem* row = selectedSourceRow();
    if (!row)
        return;
    const SourceFileOps::MoveResult result = sourceOps().SourceFileMove(SourceBrowser::itemRef(row));
    if (result.moved)
        sourceRowMoved(row, result.newPath);
}

// The row is removed after the helper has reported the deletion, so a cancelled or failed delete
// leaves it in the list. SourceActions then selects the row that took its place.
void ProjectWin::SourceFileDelete() {
    QTreeWidgetItem* row = selectedSourceRow();
    if (!row || !sourceOps().SourceFileDelete(SourceBrowser::itemRef(row)))
        return;
    ListFiles->removeRow(row);
}

void ProjectWin::SourceLocChange() {
    // Stores the folder, lists it (through the document's hook) and marks
    // the project modified.
    sourceOps().SourceLocChange();
}

void ProjectWin::CreateHTMLPage() {
    // The dialog writes the page and reports it by broadcast.
    const QString file = sourceOps().askNewPageLocation();
    if (file.isEmpty())
        return;
    if (ProjectWinHooks::NewHTMLPage)
        ProjectWinHooks::NewHTMLPage(this, file);
    else
        notAvailable();
}

// As in the three methods that follow, an empty path means nothing was created and the list stays
// as it is. Otherwise the new path goes to AddToSourceList, which decides between a new row and a
// rebuilt folder.
void ProjectWin::CreateCSSFile() {
    const QString file = sourceOps().CreateCSSFile();
    if (!file.isEmpty())
        AddToSourceList(file);
}

void ProjectWin::CreateSubFolder() {
    const QString folder = sourceOps().CreateSubFolder();
    if (!folder.isEmpty())
        AddToSourceList(folder);
}

void ProjectWin::ImportFileItem() {
    const QString file = sourceOps().ImportFileItem();
    if (!file.isEmpty())
        AddToSourceList(file);
}

void ProjectWin::ImportSubFolder() {
    const QString folder = sourceOps().ImportSubFolder();
    if (!folder.isEmpty())
        AddToSourceList(folder);
}

// --- Publishing ---------------------------------------------------------------

void ProjectWin::PublishActions(const QString& kind) {
    // Cleared at the start, so a success left from an earlier run cannot make PubFinished announce
    // this one.
    QPGlobals::pubfinsuccess = false;
    // The lists are built anew from the same text: they come back as they were.
    const ProjectList::RowState files = ListFiles->rowState();
    const ProjectList::RowState toc = ListTOC->rowState();
    const ProjectList::RowState tasks = ListTasks->rowState();
    doc.ResetXMLProjectAll(doc.serialized());
    ListFiles->restoreRowState(files);
    ListTOC->restoreRowState(toc);
    ListTasks->restoreRowState(tasks);
    struct Kind {
        const char* text;
        int namesCheck;  // 0 none, 1 Web warning, 2 HTML Help warning
        XmlRef ProjectDocument::*settings;
    };
    // The settings are given as pointers to members and not as elements. They are looked up in the
    // document after it has been rebuilt, which an element stored in this static table could not
    // follow.
    static const Kind kinds[] = {
        {"Web-based Help", 1, &ProjectDocument::qpjxmlpubweb},
        {"Apple Help", 1, &ProjectDocument::qpjxmlpubapple},
        {"Tessera 4", 0, &ProjectDocument::qpjxmlpubtes},
        {"Microsoft HTML Help", 2, &ProjectDocument::qpjxmlpubmshh},
        {"PDF", 0, &ProjectDocument::qpjxmlpubpdf},
    };
    const Kind* chosen = nullptr;
    for (const Kind& k : kinds)
        if (kind == QLatin1String(k.text)) {
            chosen = &k;
            break;
        }
    if (!chosen)
        return;
    // Formats with 0 in the table skip the check altogether. For the others, the number chooses
    // which list of reserved names the warning shows.
    if (chosen->namesCheck != 0 && !doc.CheckPubNames()) {
        // A missing source folder has been reported by the check itself.
        if (doc.pjdir.isEmpty() || !QFileInfo(doc.pjdir).isDir())
            return;
        warn(QStringLiteral("One or more source filenames conflict with reserved filenames of "
                            "Quillpath components."),
             chosen->namesCheck == 1
                 ? QStringLiteral("Your source files (in the root directory) cannot be named "
                                  "\"index\", \"toc\", \"qptoolbar\", \"qpsearch, \"qpsearchform\", "
                                  "\"qpblank\", \"qpwebdex\" or \"qpimages\"")
                 : QStringLiteral("Your source files (in the root directory) cannot be named "
                                  "\"qpproject\", \"qptoc\", \"qpindex\", \"index\", \"toc\", "
                                  "\"qptabs\", \"qpsearch, \"qpsearchform\", \"qpblank\", "
                                  "\"qpwebdex\" or \"qpimages\""));
        return;
    }
    PublishInputs inputs;
    inputs.parent = this;
    inputs.project = &doc;
    inputs.settings = doc.*(chosen->settings);
    inputs.sourceFolder = doc.pjdir;
    inputs.toc = doc.qpjxmltoc;
    inputs.projectName = doc.projectname;
    if (kind == QLatin1String("PDF")) {
        if (!ProjectWinHooks::PdfPublisher) {
            notAvailable();
            return;
        }
        // Shown without waiting, so the method returns at once and PubFinished is not called from
        // here for this format.
        if (QWidget* window = ProjectWinHooks::PdfPublisher(inputs))
            window->show();
        return;
    }
    // value() gives an empty function for a format without a publisher, and this is reported in
    // the same way as a missing PDF hook.
    const auto factory = ProjectWinHooks::ModalPublishers.value(kind);
    if (!factory) {
        notAvailable();
        return;
    }
    QDialog* window = factory(inputs);
    if (!window)
        return;
    // Returns when the dialog has closed. PubFinished must come after it, because the publisher
    // sets the success flag while the dialog runs.
    Prompts::current().runModal(window);
    window->deleteLater();
    PubFinished();
}

// Tells the user about a finished run, using the texts and folder left in the globals. Without the
// success flag it does nothing, which covers a cancelled or failed run.
void ProjectWin::PubFinished() {
    if (!QPGlobals::pubfinsuccess)
        return;
    auto* dialog = new FinishedWin(this);
    dialog->FinTitle->setText(QPGlobals::pubfintext1);
    dialog->FinText->setText(QPGlobals::pubfintext2);
    dialog->finfolder = QPGlobals::pubfinfolder;
    QApplication::beep();
    Prompts::current().runModal(dialog);
    dialog->deleteLater();
}

// --- Edit Page and Preview ----------------------------------------------------

bool ProjectWin::findTarget(Target& target, bool resolve) {
    if (tocfocus && ListTOC->selectedCount() == 1) {
        target.fromToc = true;
        target.kind = QStringLiteral("none");
        // Without `resolve` the topic is accepted as it is and the file path stays empty; a caller
        // that needs the file has to ask for it to be resolved.
        if (!resolve)
            return true;
        target.file = ConvertSourcePath(TocList::hiddenText(ListTOC->selectedRow()));
        if (target.file.isEmpty() || !QFileInfo::exists(target.file)) {
            warn(kCannotOpen, kCannotOpenDetail);
            return false;
        }
        return true;
    }
    if (QTreeWidgetItem* row = ListFiles->selectedRow()) {
        target.file = SourceBrowser::itemRef(row);
        target.kind = SourceBrowser::itemKind(row);
        // A folder would otherwise be handed to an editor or viewer as if it were a page.
        if (resolve && QFileInfo(target.file).isDir()) {
            warn(QStringLiteral("\"%1\" is a folder.").arg(QFileInfo(target.file).fileName()),
                 QStringLiteral("Only a file can be previewed or edited. Open the folder in the list and "
                                "select a page in it."));
            return false;
        }
        return true;
    }
    warn(kSelectHeadline, kSelectDetail);
    return false;
}

// Opens the target with an application from the editor or viewer list. The name must be in the
// list and its program must exist on disk. A source file of another kind than "none" goes to
// ViewProjectFile instead, so a picture does not open in an HTML editor.
void ProjectWin::openWithListedApp(const QString& name, bool editor, const Target& target) {
    const QMap<QString, QString>& dict = editor ? XMLGlobals::editordict : XMLGlobals::previewdict;
    if (!dict.contains(name)) {
        if (editor)
            warn(QStringLiteral("Edit Page Menu Item (Key: ") + name +
                     QStringLiteral(") not in editor dictionary."),
                 QStringLiteral("Please report this EditPageActions error to ") +
                     QPGlobals::supportcontact);
        else
            warn(QStringLiteral("Preview Menu Item (Key: ") + name +
                     QStringLiteral(") not in preview dictionary."),
                 QStringLiteral("Please report this PreviewActions error to ") +
                     QPGlobals::supportcontact);
        return;
    }
    if (!target.fromToc && target.kind != QLatin1String("none")) {
        ViewProjectFile(target.file, target.kind);
        return;
    }
    const QString app = dict.value(name);
    // Tested at each use, because the program may have been moved or removed since it was put in
    // the list.
    if (app.isEmpty() || !QFileInfo::exists(app)) {
        warn(editor ? QStringLiteral("The selected HTML editor could not be found.")
                    : QStringLiteral("The selected help viewer could not be found."),
             name);
        return;
    }
    QPGlobals::OpenFileWithApp(app, target.file, this);
}

// Receives the text of the chosen editor menu entry. The entry that changes the list is handled
// first, as it needs no selection. After that the target is found, and the name decides between
// the built-in editor and a listed one.
void ProjectWin::EditPageActions(const QString& name) {
    try {
        if (name == QLatin1String("Modify Editor List")) {
            MenuGlobals::closeWindows(QStringLiteral("ArrayWin"));
            if (AppHooks::EditAppList)
                AppHooks::EditAppList(this, 0);
            else
                notAvailable();
            // Done after the list window returns, so the menu shows the names as they now stand.
            BuildEditorMenu();
            return;
        }
        Target target;
        if (!findTarget(target, true))
            return;
        if (name == QLatin1String("Quillpath Code Editor"))
            ViewProjectFile(target.file, target.kind);
        else
            openWithListedApp(name, true, target);
    } catch (const std::exception&) {
        warn(kCannotOpen, kCannotOpenDetail);
    }
}

// The counterpart of EditPageActions for viewers. The viewers named here have handling of their
// own; another name is looked up in the viewer list by openWithListedApp.
void ProjectWin::PreviewActions(const QString& name) {
    try {
        if (name == QLatin1String("Modify Viewer List")) {
            MenuGlobals::closeWindows(QStringLiteral("ArrayWin"));
            if (AppHooks::EditAppList)
                AppHooks::EditAppList(this, 1);
            else
                notAvailable();
            BuildViewerMenu();
            return;
        }
        Target target;
        if (name == QLatin1String("MS HTML Help Viewer")) {
            findTarget(target, false);
            return;
        }
        if (!findTarget(target, true))
            return;
        if (name == QLatin1String("Apple Help Viewer")) {
            // For a topic findTarget has already made sure of the file, but for a source row it
            // tests just that the path is no folder, so a file deleted since the list was built is
            // caught here.
            if (target.file.isEmpty() || !QFileInfo::exists(target.file)) {
                warn(kCannotOpen, kCannotOpenDetail);
                return;
            }
            if (AppHooks::OpenWithSystem)
                AppHooks::OpenWithSystem(target.file);
            else
                QPGlobals::OpenUrlExternally(QUrl::fromLocalFile(target.file));
        } else if (name == QLatin1String("Tessera 4 Viewer")) {
            if (AppHooks::RunTessera)
                AppHooks::RunTessera(QStringLiteral("Preview"), doc.pjdir, target.file,
                                            doc.qpjxmltoc);
            else
                notAvailable();
        } else {
            openWithListedApp(name, false, target);
        }
    } catch (const std::exception&) {
        warn(kCannotOpen, kCannotOpenDetail);
    }
}
