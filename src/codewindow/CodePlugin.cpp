/*
 * Builds the form a plugin script asks for and turns what the user typed into text for the editor.
 * The script's calls place rows from top to bottom, with nextstart as the running vertical
 * position they share; PlugResize then sizes the dialog from that position and focusFirstRow links
 * the tab order, so both belong after the rows. winkind decides which calls take effect and what
 * comes out: 1 a tag with attributes, 2 a style rule, 3 plain text blocks. Fields are found by
 * index, and the control beside a field keeps that index instead of a pointer. Insert hands the
 * result of insertionText to PlugParent and closes.
 */
#include "codewindow/CodePlugin.h"
#include "app/WindowFrame.h"

#include "app/MenuGlobals.h"
#include "app/PlugFileBtn.h"
#include "app/PlugInsertBtn.h"
#include "app/PlugListBtn.h"
#include "app/SmartColorWell.h"
#include "codewindow/PluginFiles.h"
#include "core/CloseKey.h"
#include "core/ExternalUrl.h"
#include "core/Mnemonics.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QJSEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace {

// Sizes in pixels, so the fixed rows fit their captions.
QFont systemFont(int size) {
    QFont font;
    font.setPixelSize(size);
    return font;
}

QLabel* label(QWidget* parent, const QString& text, const QRect& rect, int size) {
    auto* l = new QLabel(text, parent);
    l->setFont(systemFont(size));
    l->setGeometry(rect);
    return l;
}

// The two columns start at 12 and 258. The left one ends at 242, which leaves a gap of 16, and the
// right one at 488, 12 short of the 500 that PlugResize gives the dialog.
constexpr int kColumnWidth = 230;
// Far taller than any screen (such a dialog is refused) and far from int's
// limits, so row and block heights never overflow.
constexpr qint64 kPlaceLimit = 1'000'000;
// More rows than any screen holds (a dialog taller than the screen is
// refused): a script that adds rows in a loop makes no more controls, so
// none are laid out or destroyed after it is stopped.
constexpr int kControlLimit = 1000;
// Items per list, for the same reason: a list of millions would hold the
// program and its memory after the script's time ran out.
constexpr int kListLimit = 1000;

// The items of a "|"-separated list, at most kListLimit of them; false when
// the list holds more.
bool listItems(const QString& list, QStringList& items) {
    qsizetype from = 0;
    while (true) {
        const qsizetype bar = list.indexOf(QLatin1Char('|'), from);
        // Tested before an item is added: a list of exactly 1000 items passes, and a 1001st makes
        // the result false with the first 1000 kept.
        if (items.size() == kListLimit)
            return false;
        // A length of -1 takes the rest of the string. "a||b" gives "a", an empty item and "b"; an
        // empty list gives one empty item, as a piece is added before the end is tested.
        items.push_back(list.mid(from, bar < 0 ? -1 : bar - from));
        if (bar < 0)
            return true;
        from = bar + 1;
    }
}

}  // namespace

// Makes the parts that don't depend on the script. The places of the author lines and buttons are
// provisional until PlugResize moves them, and the CSS pair stays hidden until CheckForCSS places
// it.
CodePlugin::CodePlugin(QWidget* parent) : QDialog(parent) {
    WindowFrame::titleOnly(this, Qt::Sheet);
    resize(750, 400);
    setMinimumSize(64, 64);
    PlugInfo = label(this, {}, {12, 12, 476, 16}, 11);
    CSSLabel = label(this, QStringLiteral("Text"), {529, 290, 200, 17}, 12);
    CSSLabel->hide();
    CSSField = new QLineEdit(this);
    CSSField->setGeometry(529, 310, 200, 20);
    CSSField->hide();
    AuthorLabel = label(this, QStringLiteral("Plugin Author"), {12, 359, 274, 15}, 10);
    AuthorLabel->setStyleSheet(QStringLiteral("color: #333333"));
    AuthorName = label(this, {}, {12, 374, 274, 15}, 10);
    QFont underlined = systemFont(10);
    underlined.setUnderline(true);
    AuthorName->setFont(underlined);
    AuthorName->setStyleSheet(QStringLiteral("color: #000099"));
    AuthorName->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter turns the label's mouse events into a link's
    // behaviour.
    AuthorName->installEventFilter(this);
    ButtonBox = new QDialogButtonBox(this);
    ApplyBtn = ButtonBox->addButton(QStringLiteral("Insert"), QDialogButtonBox::AcceptRole);
    CancelBtn = ButtonBox->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    for (QPushButton* button : {ApplyBtn, CancelBtn}) {
        button->setFont(systemFont(12));
        button->setFixedSize(90, 20);
    }
    ButtonBox->layout()->setContentsMargins(0, 0, 0, 0);
    ButtonBox->layout()->setSpacing(12);
    ButtonBox->setGeometry(296, 362, 192, 20);
    ApplyBtn->setDefault(true);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApplyBtn, &QPushButton::clicked, this, &CodePlugin::ApplyBtn_Action);
}

void CodePlugin::AddPlugInfo(const QString& title, const QString& description,
                             const QString& author, const QString& link) {
    setWindowTitle(title);
    PlugInfo->setText(QString(description).replace(QLatin1Char('^'), QLatin1Char('"')));
    AuthorName->setText(author);
    authorlink = link;
}

// Odd indexes stand in the left column, even ones in the right. The bit test also holds for
// negative numbers, where a remainder would be -1.
int CodePlugin::LeftMarker(int index) const { return (index & 1) ? 12 : 258; }

// An odd index opens a new line and an even one steps back up beside the row before it, so scripts
// have to add rows in the order 1, 2, 3. From nextstart 12, row 1 has its label at 42 and its
// field at 62; row 2 goes back to 42 and ends at 62 again; row 3 has its label at 92.
QLineEdit* CodePlugin::addRow(int index, const QString& text, const QString& attribute,
                              int fieldWidth) {
    if (winkind == 3)
        return nullptr;
    const int left = LeftMarker(index);
    if (controlsMade >= kControlLimit) {
        // Moves just as far as a real row would: 30 + 20 on the left, -20 + 20 on the right. The
        // height so still counts the rows that were not made, and fitsScreen can judge it.
        advance(left == 12 ? 50 : 0);
        return nullptr;
    }
    ++controlsMade;
    advance(left == 12 ? 30 : -20);
    auto* rowLabel = label(this, text, {left, nextstart, kColumnWidth, 17}, 12);
    // A child added to a parent already on screen stays hidden until it is shown.
    rowLabel->show();
    advance(20);
    auto* field = new QLineEdit(this);
    field->setFont(systemFont(12));
    field->setGeometry(left, nextstart, fieldWidth, 20);
    field->show();
    TextField[index] = field;
    AttNameDict[index] = attribute;
    return field;
}

// The sum is made in 64 bits and clamped before it is narrowed, which leaves PlugResize room to
// add its margin in int.
void CodePlugin::advance(qint64 delta) {
    nextstart = int(std::clamp(nextstart + delta, -kPlaceLimit, kPlaceLimit));
}

// Gives nullptr both for an index without a row and for a field that has been destroyed, as its
// QPointer clears itself, so callers need one test.
QLineEdit* CodePlugin::fieldFor(int index) const {
    const auto it = TextField.find(index);
    return it == TextField.end() ? nullptr : it->second.data();
}

void CodePlugin::AddTextField(int index, const QString& text, const QString& attribute) {
    addRow(index, text, attribute, kColumnWidth);
}

void CodePlugin::AddTextFieldValue(int index, const QString& text, const QString& attribute,
                                   const QString& value) {
    if (QLineEdit* field = addRow(index, text, attribute, kColumnWidth))
        field->setText(value);
}

void CodePlugin::AddColorPicker(int index, const QString& text, const QString& attribute) {
    // The narrower field leaves room for the well: 145 + a gap of 5 + 80 = 230, the column width.
    QLineEdit* field = addRow(index, text, attribute, 145);
    if (!field)
        return;
    auto* well = new SmartColorWell(this);
    well->setGeometry(field->x() + 150, nextstart, 80, 20);
    well->dspindex = index;
    well->show();
    ColorWell.push_back(well);
    // The field is looked up when the colour changes, so with a repeated index the well writes to
    // the later row.
    connect(well, &SmartColorWell::ColorChange, this, [this, well] {
        if (QLineEdit* target = fieldFor(well->dspindex))
            target->setText(well->getColorAsHTMLString());
    });
}

void CodePlugin::AddFileFinder(int index, const QString& text, const QString& attribute) {
    QLineEdit* field = addRow(index, text, attribute, 145);
    if (!field)
        return;
    auto* button = new PlugFileBtn(this);
    button->setText(QStringLiteral("Select"));
    button->setFont(systemFont(12));
    button->setGeometry(field->x() + 150, nextstart, 80, 20);
    button->dspindex = index;
    button->show();
    FileBtn.push_back(button);
    connect(button, &QPushButton::clicked, this, [this, button] { FileBtn_Action(button); });
}

// throwError only marks the exception, which the script meets when this call returns to it. The
// row is therefore completed first, with the items the message says are shown.
void CodePlugin::addListItems(QComboBox* popup, const QString& text, const QString& list) {
    QStringList items;
    const bool whole = listItems(list, items);
    popup->addItems(items);
    if (whole)
        return;
    // The script stops with a plugin error that says why.
    if (QJSEngine* engine = qjsEngine(this))
        engine->throwError(QStringLiteral("The list \"%1\" has more than %2 items; only the first %2 are shown.")
                               .arg(text)
                               .arg(kListLimit));
}

void CodePlugin::AddListSelector(int index, const QString& text, const QString& attribute,
                                 const QString& list) {
    // 203 + a gap of 5 + 22 for the arrow again makes 230.
    QLineEdit* field = addRow(index, text, attribute, 203);
    if (!field)
        return;
    auto* popup = new PlugListBtn(this);
    popup->setGeometry(field->x() + 208, nextstart, 22, 20);
    popup->dspindex = index;
    addListItems(popup, text, list);
    popup->show();
    ListBtn.push_back(popup);
    // activated comes from the user's choice, even of the same item twice, and not from filling
    // the list, so the field stays empty until something is picked.
    connect(popup, &QComboBox::activated, this, [this, popup](int row) {
        if (QLineEdit* target = fieldFor(popup->dspindex))
            target->setText(popup->itemText(row));
    });
}

void CodePlugin::AddListInsert(int index, const QString& text, const QString& attribute,
                               const QString& list) {
    QLineEdit* field = addRow(index, text, attribute, 203);
    if (!field)
        return;
    auto* popup = new PlugInsertBtn(this);
    popup->setGeometry(field->x() + 208, nextstart, 22, 20);
    popup->dspindex = index;
    addListItems(popup, text, list);
    popup->show();
    InsertBtn.push_back(popup);
    // Unlike AddListSelector, this puts the item in at the cursor and keeps the rest, so one field
    // can gather several items.
    connect(popup, &QComboBox::activated, this, [this, popup](int row) {
        if (QLineEdit* target = fieldFor(popup->dspindex))
            target->insert(popup->itemText(row));
    });
}

// The counterpart of addRow for winkind 3. From nextstart 12, block 1 with height 100 stands at 42
// and ends at 142; block 2 with height 50 stands at 152 and ends at 202.
void CodePlugin::AddTextBlock(int index, int height, const QString& text) {
    if (winkind != 3)
        return;
    advance(index == 1 ? 30 : 10);
    // A negative height counts as 0; otherwise a block could pull the next ones up over it.
    const int blockHeight = int(std::clamp<qint64>(height, 0, kPlaceLimit));
    if (controlsMade >= kControlLimit) {
        advance(blockHeight);
        return;
    }
    ++controlsMade;
    auto* block = new QPlainTextEdit(this);
    block->setFont(QFont(QStringLiteral("Verdana"), 11));
    block->setTabChangesFocus(false);
    block->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    block->setPlainText(QString(text)
                            .replace(QLatin1Char('^'), QLatin1Char('"'))
                            .replace(QLatin1String("||"), QLatin1String("\n")));
    block->setGeometry(12, nextstart, 476, blockHeight);
    // Tab and Return belong to the text; Ctrl moves on or inserts.
    block->setToolTip(QStringLiteral("Tab and Return type into the text. Ctrl+Tab moves on, Ctrl+Return inserts."));
    block->installEventFilter(this);
    block->show();
    BlockField[index] = block;
    // insertionText asks for an entry here before it takes a block; the name itself is not written
    // out.
    AttNameDict[index] = QStringLiteral("tblock");
    advance(blockHeight);
}

// Places the selector's field where the script calls it, in the same run of positions as the rows.
// htmltag serves as its caption, and ApplyBtn_Action names the same text when the field is empty.
void CodePlugin::CheckForCSS() {
    if (winkind != 2)
        return;
    advance(30);
    CSSLabel->setText(htmltag);
    CSSLabel->setGeometry(12, nextstart, 476, 17);
    CSSLabel->show();
    advance(20);
    CSSField->setGeometry(12, nextstart, 476, 20);
    CSSField->clear();
    CSSField->show();
}

void CodePlugin::PlugResize() {
    // After a row nextstart is the top of its field, which is 20 high; after a block it is already
    // below it, hence 20 less. A last field at 112 gives a height of 187, with the buttons at 150.
    const int height = nextstart + (winkind == 3 ? 55 : 75);
    setFixedSize(500, height);
    AuthorLabel->move(12, height - 41);
    AuthorName->move(12, height - 26);
    ButtonBox->move(296, height - 37);
    ButtonBox->layout()->activate();
}

void CodePlugin::focusFirstRow() {
    QList<QWidget*> chain;
    if (winkind == 2 && !CSSField->isHidden())
        chain << CSSField;
    // Generic because the four lists hold different types that share dspindex.
    const auto companions = [&chain](const auto& family, int index) {
        for (auto* control : family)
            if (control->dspindex == index)
                chain << control;
    };
    for (const auto& [index, field] : TextField) {
        if (!field)
            continue;
        chain << field;
        companions(ColorWell, index);
        companions(FileBtn, index);
        companions(ListBtn, index);
        companions(InsertBtn, index);
    }
    for (const auto& [index, block] : BlockField)
        if (block)
            chain << block;
    // The buttons as they stand on screen (the desktop orders them).
    ButtonBox->layout()->activate();
    QList<QPushButton*> buttons = {ApplyBtn, CancelBtn};
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton* a, QPushButton* b) { return a->geometry().x() < b->geometry().x(); });
    for (QPushButton* b : buttons)
        chain << b;
    QList<QAbstractButton*> marked = {ApplyBtn, CancelBtn};
    for (auto* b : FileBtn)
        marked << b;
    markMnemonics(marked);
    // The box makes its first button its focus proxy, which would make the
    // box a tab stop of its own on the way round.
    ButtonBox->setFocusProxy(nullptr);
    // Each call puts the second widget right after the first, so going from front to back makes
    // one unbroken chain. The chain holds at least the two buttons, so first() below is valid
    // without rows.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
    chain.first()->setFocus(Qt::OtherFocusReason);
}

// Compares the height alone, as PlugResize fixes the width, and means something only after it.
// Without a screen the dialog counts as fitting.
bool CodePlugin::fitsScreen() const {
    const QScreen* shownOn = screen();
    return !shownOn || height() <= shownOn->availableGeometry().height();
}

std::optional<QString> CodePlugin::insertionText() const {
    // Rows in ascending index order; an index without a field adds nothing.
    const auto filled = [this](auto emit) {
        // An empty field drops its attribute altogether instead of writing an empty value.
        for (const auto& [index, name] : AttNameDict)
            if (QLineEdit* field = fieldFor(index); field && !field->text().isEmpty())
                emit(name, field->text());
    };
    switch (winkind) {
    // A row "width" with 50 adds width="50" after a blank. markedtext stands behind the opening
    // tag, and the closing tag follows only for isclosetag.
    case 1: {
        QString text = QLatin1Char('<') + htmltag;
        filled([&](const QString& name, const QString& value) {
            text += QLatin1Char(' ') + name + QStringLiteral("=\"") + value + QLatin1Char('"');
        });
        text += QLatin1Char('>') + markedtext;
        if (isclosetag)
            text += QStringLiteral("</") + htmltag + QLatin1Char('>');
        return text;
    }
    case 2: {
        if (CSSField->text().isEmpty())
            return std::nullopt;
        // With no markedtext, the selector p and a row "color" with red give: p { color: red; }
        QString text = markedtext + CSSField->text() + QStringLiteral(" {");
        filled([&](const QString& name, const QString& value) {
            text += QLatin1Char(' ') + name + QStringLiteral(": ") + value + QLatin1Char(';');
        });
        return text + QStringLiteral(" }");
    }
    case 3: {
        // Blocks follow markedtext in index order with nothing between them, so a line break there
        // has to be in the text itself.
        QString text = markedtext;
        for (const auto& [index, block] : BlockField)
            if (block && AttNameDict.count(index))
                text += block->toPlainText();
        return text;
    }
    default:
        // Empty rather than nullopt, so Insert closes the dialog without a warning.
        return QString();
    }
}

void CodePlugin::ApplyBtn_Action() {
    const std::optional<QString> text = insertionText();
    if (!text) {
        QPGlobals::AlertWarning(QStringLiteral("Required Field: ") + htmltag,
                                QStringLiteral("Please add data to that required field."));
        CSSField->setFocus();
        return;
    }
    // The kind is tested because replacing the selection with the empty text of another kind would
    // delete it.
    if (winkind >= 1 && winkind <= 3 && PlugParent)
        PlugParent->replaceSelection(*text);
    accept();
}

void CodePlugin::AuthorName_MouseDown() {
    if (authorlink.isEmpty())
        MenuGlobals::MShowPlugins();
    else
        ExternalUrl::open(authorlink);
}

// Goes from the chosen file to a link, in a style rule on to a url(), and then to the field with
// the button's index. No choice, or a file that does not exist, leaves the field as it was.
void CodePlugin::FileBtn_Action(PlugFileBtn* button) {
    Prompts::FileDialog dialog;
    dialog.parent = this;
    dialog.title = QStringLiteral("Select Source File");
    dialog.acceptLabel = QStringLiteral("Select");
    if (PlugParent)
        dialog.directory = PlugParent->sourceFolder();
    const QString chosen = Prompts::current().openFile(dialog);
    if (chosen.isEmpty() || !QFileInfo::exists(chosen) || !PlugParent)
        return;
    QString link = PluginFiles::fileLink(chosen, PlugParent->sourceFolder(), PlugParent->pageFile());
    // A style rule takes a file as a CSS url(), its special characters
    // escaped.
    if (winkind == 2) {
        QString escaped;
        for (const QChar c : link) {
            if (c.isSpace() || c.unicode() < 0x20) {
                // The hexadecimal code ends with a blank, or digits after it would be read as part
                // of it: "my pic.png" becomes "my\20 pic.png".
                escaped += QStringLiteral("\\%1 ").arg(c.unicode(), 0, 16);
                continue;
            }
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\'') ||
                c == QLatin1Char('"') || c == QLatin1Char('\\'))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        link = QStringLiteral("url(") + escaped + QLatin1Char(')');
    }
    if (QLineEdit* target = fieldFor(button->dspindex))
        target->setText(link);
}

void CodePlugin::keyPressEvent(QKeyEvent* event) {
    if (isCloseKey(event->key(), event->modifiers())) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Serves two kinds of watched control. Returning true keeps a key from the text block; the author
// label's events are acted on and still passed along.
bool CodePlugin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit*>(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            switch (key->key()) {
            // Backward may arrive as Tab with Shift or as Backtab, so both are handled.
            case Qt::Key_Tab:
                focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
                return true;
            case Qt::Key_Backtab:
                focusNextPrevChild(false);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // The key is used up even while Insert is disabled, so it does not type a line
                // break.
                if (ApplyBtn->isEnabled())
                    ApplyBtn->click();
                return true;
            default:
                break;
            }
        }
    }
    if (watched == AuthorName) {
        if (event->type() == QEvent::Enter)
            AuthorName->setStyleSheet(QStringLiteral("color: #0033FF"));
        else if (event->type() == QEvent::Leave)
            AuthorName->setStyleSheet(QStringLiteral("color: #000099"));
        else if (event->type() == QEvent::MouseButtonPress)
            AuthorName_MouseDown();
    }
    return QDialog::eventFilter(watched, event);
}
