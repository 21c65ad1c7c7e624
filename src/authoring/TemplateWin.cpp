/*
 * Runs the page templates manager, a window-modal dialog that adds, edits and deletes items of the
 * templates folder. showManager creates it, fills the list through Populate and runs it; adding or
 * deleting ends in another Populate, so the list follows the folder on disk. Edit offers a menu of
 * editors and passes the chosen name to EditWith, which opens the template and closes the manager.
 * The actions test the folder and the item again before they touch them, since either can change
 * while the dialog is open.
 */
#include "authoring/TemplateWin.h"
#include "app/WindowFrame.h"

#include "app/ButtonRow.h"
#include "authoring/PageTemplates.h"
#include "core/FileHelpers.h"
#include "core/LKDataCaster.h"
#include "core/Mnemonics.h"
#include "core/Prompts.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"
#include "core/TextEncoding.h"
#include "core/XMLGlobals.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

// Serves both as the first menu entry's text and as the key EditWith compares with, so the two
// cannot drift apart.
const QString kBuiltInEditor = QStringLiteral("Quillpath Code Editor");

}  // namespace

TemplateWin::TemplateWin(QWidget* parent) : CloseKeyDialog(parent) {
    setObjectName(QStringLiteral("TemplateWin"));
    setWindowTitle(QStringLiteral("Page Templates"));
    setWindowModality(Qt::WindowModal);
    WindowFrame::titleOnly(this);
    setFixedSize(360, 192);
    setSizeGripEnabled(false);

    QFont font;
    font.setPixelSize(12);
    TmpLabel = new QLabel(QStringLiteral("Add a new page template or select one to edit."), this);
    TmpLabel->setObjectName(QStringLiteral("TmpLabel"));
    TmpLabel->setGeometry(12, 8, 336, 18);
    TmpLabel->setFont(font);

    PTList = new QListWidget(this);
    PTList->setObjectName(QStringLiteral("PTList"));
    PTList->setGeometry(12, 32, 240, 148);
    PTList->setFont(font);
    PTList->setSelectionMode(QAbstractItemView::SingleSelection);
    PTList->setDragEnabled(false);
    PTList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PTList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PTList->setIconSize(QSize(16, 16));
    // Connected to the selection and not to clicks, so keyboard changes update the buttons as
    // well.
    connect(PTList, &QListWidget::itemSelectionChanged, this, &TemplateWin::PTList_Change);

    auto button = [&](const char* name, const QString& text, int top) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(264, top, 84, 22);
        b->setFont(font);
        // No default here: Return in the list does nothing.
        b->setAutoDefault(false);
        return b;
    };
    AddBtn = button("AddBtn", QStringLiteral("Add"), 32);
    EditBtn = button("EditBtn", QStringLiteral("Edit"), 60);
    DeleteBtn = button("DeleteBtn", QStringLiteral("Delete"), 88);
    SaveBtn = button("SaveBtn", QStringLiteral("Done"), 158);
    // Nothing is selected yet; PTList_Change turns these two on once a single row is selected.
    EditBtn->setEnabled(false);
    DeleteBtn->setEnabled(false);
    markMnemonics({AddBtn, EditBtn, DeleteBtn, SaveBtn});
    // The list opens with the focus, drawn as after a Tab.
    PTList->setFocus(Qt::OtherFocusReason);
    ButtonRow::drawFocusFromStart(this);
    connect(AddBtn, &QPushButton::clicked, this, &TemplateWin::AddBtn_Action);
    connect(EditBtn, &QPushButton::clicked, this, &TemplateWin::EditBtn_Action);
    connect(DeleteBtn, &QPushButton::clicked, this, &TemplateWin::DeleteBtn_Action);
    connect(SaveBtn, &QPushButton::clicked, this, &TemplateWin::SaveBtn_Action);

    Event_Open();
}

// The menu is built once for each manager, so editors added to the dictionary later appear only
// when the manager is opened anew.
void TemplateWin::Event_Open() {
    pteditmenu = new QMenu(this);
    pteditmenu->setObjectName(QStringLiteral("pteditmenu"));
    pteditmenu->addAction(kBuiltInEditor);
    for (const QString& name : XMLGlobals::editordict.keys())
        pteditmenu->addAction(name);
}

// Fills the list before the modal loop starts, so a missing folder is reported before the manager
// appears. The guarded pointer covers the case that the manager is destroyed during the loop, for
// instance with its parent window.
void TemplateWin::showManager(QWidget* window) {
    QPointer<TemplateWin> manager = new TemplateWin(window);
    manager->Populate();
    Prompts::current().runModal(manager);
    if (manager)
        manager->deleteLater();
}

void TemplateWin::Populate() {
    PTList->clear();
    // Switches Edit and Delete off at once, so they are also off when the missing folder makes
    // this method return early.
    PTList_Change();
    const QString folder = QPGlobals::templatesdir;
    if (!PageTemplates::folderExists(folder)) {
        PageTemplates::folderAlert();
        return;
    }
    // NamedPicture is a replaceable function that may be unset; the rows then simply have no
    // picture.
    const QIcon icon = QPGlobals::NamedPicture ? QPGlobals::NamedPicture(QStringLiteral("iconhtml"))
                                               : QIcon();
    for (const QString& name : PageTemplates::names(folder)) {
        // selectedName hands this text back, and EditWith and DeleteBtn_Action join it to the
        // folder path, so it has to stay usable as a file name.
        auto* row = new QListWidgetItem(icon, QPGlobals::QPFilenameEncoding(name), PTList);
        row->setSizeHint(QSize(0, 18));
    }
    PTList_Change();
}

void TemplateWin::PTList_Change() {
    const bool one = PTList->selectedItems().size() == 1;
    EditBtn->setEnabled(one);
    DeleteBtn->setEnabled(one);
}

// An empty result means that there is no single selected row; callers must test for it before
// building a path.
QString TemplateWin::selectedName() const {
    const QList<QListWidgetItem*> selected = PTList->selectedItems();
    return selected.size() == 1 ? selected.first()->text() : QString();
}

void TemplateWin::AddBtn_Action() {
    const QString folder = QPGlobals::templatesdir;
    if (!PageTemplates::folderExists(folder)) {
        PageTemplates::folderAlert();
        return;
    }
    Prompts::FileDialog dialog;
    dialog.parent = this;
    dialog.title = QStringLiteral("New Text File");
    dialog.prompt = QStringLiteral("Enter a filename with file extension (.htm or .html)");
    dialog.suggestedName = QStringLiteral("untitled") + QPGlobals::defhfext;
    dialog.acceptLabel = QStringLiteral("Save");
    dialog.directory = folder;
    const QString file = Prompts::current().saveFile(dialog);
    // An empty path means that no file was chosen, so nothing is created.
    if (file.isEmpty())
        return;
    try {
        // Gives the new template a single space as content. An existing file of that name is
        // replaced.
        PageTemplates::writeBlank(file);
    } catch (const QPError&) {
        PageTemplates::templateAlert();
        return;
    }
    // Reads the folder again instead of adding a row, because the file may have been saved
    // somewhere else; it then does not show up in the list.
    Populate();
}

void TemplateWin::EditBtn_Action() {
    QAction* chosen = nullptr;
    {
        // Lives just as long as the menu is open. The braces end it before EditWith runs, which
        // may show an alert or close the manager.
        const Prompts::InnerLoop open;
        // RunMenu, when set, stands in for the real popup and returns the chosen action in its
        // place.
        chosen = RunMenu ? RunMenu(*pteditmenu, QCursor::pos()) : pteditmenu->exec(QCursor::pos());
    }
    // Null means that the menu was dismissed without a choice.
    if (!chosen)
        return;
    EditWith(chosen->text());
}

// Opens the selected template in the named editor. The built-in editor is reached by a broadcast,
// the others by starting the application stored in the dictionary. The manager closes once the
// template has been handed over; each failure shows an alert and leaves it open.
void TemplateWin::EditWith(const QString& editor) {
    const QString name = selectedName();
    if (name.isEmpty()) {
        QPGlobals::AlertWarning(QStringLiteral("Please select an item."),
                                QStringLiteral("Select an item from the list before choosing to view, "
                                               "edit, move, delete, etc."));
        return;
    }
    const QString folder = QPGlobals::templatesdir;
    if (!PageTemplates::folderExists(folder)) {
        PageTemplates::folderAlert();
        return;
    }
    const QString templateFile = QDir(folder).filePath(name);
    // Tested before the dictionary, so an external editor listed under this same name, in whatever
    // letter case, would give way to the built-in one.
    if (editor.compare(kBuiltInEditor, Qt::CaseInsensitive) == 0) {
        if (!QFileInfo::exists(templateFile)) {
            PageTemplates::templateAlert();
            return;
        }
        LKDataCaster::Send(LKDataCaster::MsgOpenInCodeEditor, {templateFile});
        accept();
        return;
    }
    // The menu text is the dictionary key. It is looked up again because the menu was filled at
    // construction and the dictionary may have changed since.
    if (!XMLGlobals::editordict.contains(editor)) {
        Prompts::Alert alert;
        alert.message = QStringLiteral("Edit Menu Item (Key: ") + editor +
                        QStringLiteral(") not in editor dictionary.");
        Prompts::current().alert(alert);
        return;
    }
    const QString application = XMLGlobals::editordict.value(editor);
    if (!QFileInfo::exists(templateFile)) {
        PageTemplates::templateAlert();
        return;
    }
    try {
        // Throws QPError when the opening fails; the manager then stays open so that another
        // editor can be tried.
        QPGlobals::OpenFileWithApp(application, templateFile, this);
    } catch (const QPError&) {
        PageTemplates::templateAlert();
        return;
    }
    accept();
}

void TemplateWin::DeleteBtn_Action() {
    const QString folder = QPGlobals::templatesdir;
    if (!PageTemplates::folderExists(folder)) {
        PageTemplates::folderAlert();
        return;
    }
    const QString name = selectedName();
    const QString item = QDir(folder).filePath(name);
    const QFileInfo info(item);
    // The empty name must stop here: joined to the folder it yields the templates folder itself,
    // which would then be what goes to the Trash. The link test lets a broken link through, which
    // exists reports as missing, so it can still be deleted.
    if (name.isEmpty() || !(info.exists() || info.isSymLink())) {
        PageTemplates::templateAlert();
        return;
    }
    // Only the answer 1 goes on to the deletion; any other leaves the item where it is.
    if (QPGlobals::AlertChoice(QStringLiteral("Are you sure you want to delete this item?"),
                               QStringLiteral("If deleted, this item will be permanently erased from "
                                              "the project."),
                               QPGlobals::StyleDelete) != 1)
        return;
    // Checked, unlike a plain rename and move: a failure leaves the item
    // under its own name.
    if (!PageTemplates::moveToTrashStamped(item))
        QPGlobals::AlertWarning(QStringLiteral("The template could not be moved to the Trash."),
                                QStringLiteral("It has been left in the Page Templates folder."));
    // Runs after success and failure alike, so the list shows what the folder really holds.
    // Rebuilding drops the selection, which turns Edit and Delete off again.
    Populate();
}

void TemplateWin::SaveBtn_Action() {
    accept();
}



void TemplateWin::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped so that Escape or a period typed with it set still matches the
    // exact modifier tests below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Done is the cancel button: Escape and Ctrl+. press it.
    if ((event->key() == Qt::Key_Escape && mods == Qt::NoModifier) ||
        (event->key() == Qt::Key_Period && mods == Qt::ControlModifier)) {
        // Goes through the button, so these keys end in SaveBtn_Action and the dialog closes as
        // accepted, not rejected.
        SaveBtn->click();
        return;
    }
    // Other keys keep the base dialog's handling.
    CloseKeyDialog::keyPressEvent(event);
}
