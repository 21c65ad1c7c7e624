/*
 * Edits one of two shared maps in XMLGlobals, from display name to application path, with dictkind
 * choosing the map. Add and Delete change that map directly and then call Populate, which rebuilds
 * the rows from it. The constructor neither fills the list nor sets the label's text, so whoever
 * opens the window sets dictkind first and then calls Populate. Done writes the chosen list out
 * and accepts the dialog.
 */
#include "dialogs/ArrayWin.h"
#include "app/WindowFrame.h"

#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"
#include "core/XMLGlobals.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

ArrayWin::ArrayWin(QWidget* parent) : CloseKeyDialog(parent) {
    setObjectName(QStringLiteral("ArrayWin"));
    setWindowModality(Qt::WindowModal);
    WindowFrame::titleOnly(this);
    setFixedSize(360, 192);
    setSizeGripEnabled(false);

    QFont font;
    font.setPixelSize(12);
    ArrayLabel = new QLabel(this);
    ArrayLabel->setObjectName(QStringLiteral("ArrayLabel"));
    ArrayLabel->setGeometry(12, 8, 336, 18);
    ArrayLabel->setFont(font);
    // Plain text keeps Qt from reading markup characters in the label as rich text.
    ArrayLabel->setTextFormat(Qt::PlainText);

    ArrayLister = new QListWidget(this);
    ArrayLister->setObjectName(QStringLiteral("ArrayLister"));
    ArrayLister->setGeometry(12, 32, 240, 148);
    ArrayLister->setFont(font);
    ArrayLister->setSelectionMode(QAbstractItemView::SingleSelection);
    ArrayLister->setDragEnabled(false);
    ArrayLister->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ArrayLister->setIconSize(QSize(16, 16));

    auto button = [&](const QString& name, const QString& text, int top) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(264, top, 84, 22);
        b->setFont(font);
        return b;
    };
    AddBtn = button(QStringLiteral("AddBtn"), QStringLiteral("Add"), 32);
    DeleteBtn = button(QStringLiteral("DeleteBtn"), QStringLiteral("Delete"), 60);
    SaveBtn = button(QStringLiteral("SaveBtn"), QStringLiteral("Done"), 158);
    SaveBtn->setDefault(true);
    connect(AddBtn, &QPushButton::clicked, this, &ArrayWin::AddBtn_Action);
    connect(DeleteBtn, &QPushButton::clicked, this, &ArrayWin::DeleteBtn_Action);
    connect(SaveBtn, &QPushButton::clicked, this, &ArrayWin::SaveBtn_Action);
}

// Returns a reference to the shared map itself, so an insert or remove through it takes effect
// without a copy back.
QMap<QString, QString>& ArrayWin::list() const {
    return dictkind == 0 ? XMLGlobals::editordict : XMLGlobals::previewdict;
}

// Folders are turned away first, because they commonly carry the execute permission too. The
// suffix is the part after the last dot, compared with case, so "org.tool.desktop" passes even
// when it is not executable.
bool ArrayWin::isApplication(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return info.suffix() == QLatin1String("desktop") || info.isExecutable();
}

void ArrayWin::Populate() {
    ArrayLister->clear();
    const QMap<QString, QString>& entries = list();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        auto* row = new QListWidgetItem(it.key(), ArrayLister);
        row->setSizeHint(QSize(0, 18));
        // An application that is no longer on disk still gets its row, only without an icon, so it
        // can be selected and deleted.
        if (QFileInfo::exists(it.value()))
            row->setIcon(QPGlobals::GetListIconPicture(it.value()));
    }
    // Every rebuild leaves nothing selected, so Delete does nothing until the user picks a row.
    ArrayLister->setCurrentItem(nullptr);
    ArrayLister->clearSelection();
}

void ArrayWin::AddBtn_Action() {
    Prompts::FileDialog dialog;
    dialog.parent = this;
    dialog.title = dictkind == 0 ? QStringLiteral("Modify Editor List")
                                 : QStringLiteral("Modify Viewer List");
    dialog.filter = QStringLiteral("Applications (*.desktop);;Programs (*)");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = applicationsFolder;
    const QString chosen = Prompts::current().openFile(dialog);
    if (chosen.isEmpty() || !isApplication(chosen))
        return;
    // The display name is the key: adding a second application with the same name replaces the
    // path of the first.
    list().insert(XMLGlobals::ApplicationDisplayName(chosen), chosen);
    Populate();
}

void ArrayWin::DeleteBtn_Action() {
    const QList<QListWidgetItem*> selected = ArrayLister->selectedItems();
    if (selected.size() != 1)
        return;
    // The row's text is the map key, as Populate set it; changing how rows are captioned would
    // break this lookup.
    const QString key = selected.first()->text();
    if (list().remove(key) > 0) {
        Populate();
        return;
    }
    // Reached when the key has left the map since the rows were drawn.
    Prompts::Alert alert;
    alert.message = QStringLiteral("ArrayLister Item (Key: ") + key +
                    (dictkind == 0 ? QStringLiteral(") not in editor dictionary.")
                                   : QStringLiteral(") not in preview dictionary."));
    Prompts::current().alert(alert);
}

void ArrayWin::SaveBtn_Action() {
    // The writer reports a failed write itself.
    try {
        if (dictkind == 0)
            XMLGlobals::UpdateEditorList();
        else
            XMLGlobals::UpdateViewerList();
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(QStringLiteral("Error in SaveBtn_Action method. Error: ") +
                                    QString::fromUtf8(e.what()),
                                QStringLiteral("Please report this error to ") +
                                    QPGlobals::supportcontact + ".");
    }
    // Also runs after a caught exception, so the window closes once the warning has been given.
    accept();
}

void ArrayWin::keyPressEvent(QKeyEvent* event) {
    // Done is both the default and the cancel button.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Escape therefore saves like Done instead of discarding. The keypad flag is tolerated,
        // but Escape with Shift or Ctrl goes to the base class.
        SaveBtn->click();
        return;
    }
    CloseKeyDialog::keyPressEvent(event);
}
