#pragma once

#include "app/MenuBar.h"
#include "core/LKDataCaster.h"
#include "core/XmlRef.h"
#include "project/ProjectDocument.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>

class ListTitleBar;
class SourceFileOps;
struct LinkChange;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QTreeWidgetItem;
class SourceBrowser;
class TocList;
class WorkList;

// The main window of an open project: the source files, the table of
// contents and the workshop, the toolbar, the project menubar's commands and
// the receiver of the changes other windows make. It owns the project
// document while the project is open.
class ProjectWin : public QMainWindow, public MenuTarget, public LKDataReceiver {
    Q_OBJECT
public:
    explicit ProjectWin(QWidget* parent = nullptr);
    ~ProjectWin() override;

    // The open project: document, section references, source folder.
    ProjectDocument doc;
    const XmlRef& qpjxmltoc() const { return doc.qpjxmltoc; }
    const XmlRef& qpjxmlworkshop() const { return doc.qpjxmlworkshop; }
    QString pjdir() const { return doc.pjdir; }

    // The window of a project document, or nullptr.
    static ProjectWin* owning(const ProjectDocument* project);

    // Controls.
    SourceBrowser* ListFiles = nullptr;
    TocList* ListTOC = nullptr;
    WorkList* ListTasks = nullptr;
    QLabel* StatusBar = nullptr;
    ListTitleBar* TitleFiles = nullptr;
    ListTitleBar* TitleTOC = nullptr;
    ListTitleBar* TitleTasks = nullptr;
    QSplitter* VertSplitter1 = nullptr;
    QSplitter* HorzSplitter1 = nullptr;
    QToolBar* ProjToolbar1 = nullptr;
    QMenu* ConMenuSource = nullptr;
    QMenu* ConMenuTOC = nullptr;
    QMenu* ConMenuWork = nullptr;

    bool tocfocus = false;
    int seltoccolumn = 0;

    // --- Lifecycle -------------------------------------------------------
    // Title, frame from the preferences (kept on the screen), Window-menu
    // entry, then shown.
    void showProject(const QString& title);
    // The vertical splitter's place (the left column's width).
    int vertSplitterPosition() const;
    int horzSplitterPosition() const;
    void setVertSplitterPosition(int position);
    // Stores the frame and the splitter's place in the preference values.
    void storeFrame();
    // The status line (plain text; " " is blank).
    void setStatus(const QString& text);
    QString status() const;

    // --- Menus -------------------------------------------------------------
    void AddMenuHandlers();
    void enableMenuItems(MenuItemSet& bar) override;
    // The enabling pass on the project menubar.
    void Event_EnableMenuItems();
    bool SelectedListSource() const;
    bool SelectedListTOC() const;
    bool SelectedListWork() const;
    bool SelectedEditPreview() const;
    void TOCActions(const QString& command);
    void SourceActions(const QString& command);
    void WorkshopActions(const QString& command);
    void ToolsActions(const QString& command);
    // Refill the Edit Page and Preview submenus from the application lists.
    static void BuildEditorMenu();
    static void BuildViewerMenu();
    void BuildCMenuSource();
    void BuildCMenuTOC();
    void BuildCMenuWork();
    void ProjToolbar1_Action(const QString& itemName);
    void SaveCommand();

    // --- Broadcast ---------------------------------------------------------
    void LKDataReceive(int code, const QVariantList& values) override;

    // --- Publishing, editing, previewing ---------------------------------
    void PublishActions(const QString& kind);
    void PubFinished();
    Q_INVOKABLE void EditPageActions(const QString& name);
    Q_INVOKABLE void PreviewActions(const QString& name);

    // --- List operations ---------------------------------------------------
    void PopulateTOCList();
    void PopulateWorkList();
    void AddToSourceList(const QString& item);
    void AddToTOCList(const XmlRef& element, const XmlRef& parent);
    void AddToWorkList(const XmlRef& category, bool moved);
    QString ConvertSourcePath(const QString& source) const;
    void ViewProjectFile(const QString& file, const QString& kind);

    void TOCTopicChapNew();
    void TOCTopicPageNew();
    void TOCTopicEdit();
    void TOCTopicRename();
    void TOCTopicDelete();
    // The title, when given, fills the new entry's title field.
    void AddTopicPage(const QString& file, const QString& title = QString());
    void OpenResTOC(const XmlRef& element);
    void TOCExport();
    void TOCReplace();

    // Source-file commands on the selected row of ListFiles.
    void SourceFileEdit();
    void SourceFileRename();
    void SourceFileMove();
    void SourceFileDelete();
    void SourceLocChange();
    // Creating and importing; the new item gets its row.
    void CreateHTMLPage();
    void CreateCSSFile();
    void CreateSubFolder();
    void ImportFileItem();
    void ImportSubFolder();
    // The link updater after a rename, move or deletion (returns when it
    // has closed).
    void LinkManager(const LinkChange& change);

    void WorkshopCatEdit(const XmlRef& element);
    void WorkshopDocEdit(const XmlRef& element);
    void WorkshopURLEdit(const XmlRef& element);
    void WorkshopItemDel();

    // --- List handlers -----------------------------------------------------
    void ListTOC_CellClick(QTreeWidgetItem* row, int column, bool contextual, const QPoint& at);
    void ListTOC_DoubleClick();
    void ListTOC_CellAction(QTreeWidgetItem* row);
    void ListTOC_Change();
    // Moves the dragged row's entry into the chapter of parentRow (nullptr:
    // the top level) at `index` among that parent's rows, as the list showed
    // them before the drag.
    void ListTOC_DragReorderRows(QTreeWidgetItem* dragged, QTreeWidgetItem* parentRow, int index);
    void ListTOC_DropObject(const QString& ref);
    void ListTasks_Change();
    // newPosition and parentRow count in the workshop's shown rows without
    // the selected (dragged) row and the rows under it.
    void ListTasks_DragReorderRows(int newPosition, int parentRow);
    void ListTasks_DoubleClick();
    void ListFiles_DoubleClick();
    void ListFiles_Change();
    void ListFiles_CellAction(QTreeWidgetItem* row);
    // The dragged row goes into the folder of the row now numbered
    // newPosition (counted with the dragged row still in the list).
    void ListFiles_DragReorderRows(QTreeWidgetItem* dragged, int newPosition);
    // The dragged row dropped onto a row: into folderRow's folder, or the
    // source folder for nullptr.
    void ListFiles_DropOnFolder(QTreeWidgetItem* dragged, QTreeWidgetItem* folderRow);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Target {
        QString file;
        QString kind;
        bool fromToc = false;
    };
    bool findTarget(Target& target, bool resolve);
    void Event_Open();
    void Event_Close();
    void buildLayout();
    void buildToolbar();
    void popup(QMenu* menu, const QPoint& at);
    void pageSelectedLine(const XmlRef& page);
    void notAvailable();
    void openWithListedApp(const QString& name, bool editor, const Target& target);
    // The source-file operations on this project, their link check going
    // to LinkManager.
    SourceFileOps sourceOps();
    QTreeWidgetItem* selectedSourceRow();
    void sourceRowMoved(QTreeWidgetItem* row, const QString& newPath);
    // The status line again from the row it describes, after a broadcast
    // reported a change to a file or a page (a save, a rename).
    void refreshStatus();

    // Which list's selected row the status line describes.
    enum class StatusFrom { Other, Toc, Files };
    StatusFrom m_statusFrom = StatusFrom::Other;
    bool m_closed = false;
    bool m_splittersPlaced = false;
    // The rows being renamed in place.
    QPersistentModelIndex m_renaming;
    QPersistentModelIndex m_renamingSource;
};
