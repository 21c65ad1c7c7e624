/*
 * Runs find and replace from a sheet, over either one document or a whole project. FindAndReplace
 * and SearchDocument build the sheet, hand it its callbacks and let Populate fix the scope; the
 * buttons then go through start, which stores a command number and calls FRSearchThread_Run. That
 * passes the fields to a DocumentFinder or ProjectFinder, which does the searching and reports
 * back through a result or callbacks. The window can go away while a search runs, so the run
 * functions hold a QPointer to it and touch members afterwards only if it is still set.
 */
#include "tools/FRSearchWin.h"

#include "app/Pictures.h"
#include "codewindow/CodeWin.h"
#include "core/FileHelpers.h"
#include "core/Mnemonics.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "editor/control/CodeEditField.h"
#include "tools/CancelKey.h"
#include "tools/ToolTurn.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {

// The results list starts at y 350, below the closed height of 346, and the line under it ends at
// 465, inside the open height of 470. Moving either widget means checking both heights.
constexpr int kClosedHeight = 346;
constexpr int kOpenHeight = 470;

QFont sized(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

FRSearchWin::FRSearchWin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FRSearchWin"));
    // Closing also deletes the sheet, so the pointers FindAndReplace and SearchDocument return are
    // good only while it is open. Window modality blocks the parent window and leaves unrelated
    // windows usable.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Sheet | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Search Document"));

    FindLabel = new QLabel(QStringLiteral("Find"), this);
    FindLabel->setGeometry(12, 14, 254, 16);
    FindField = new QPlainTextEdit(this);
    FindField->setGeometry(12, 34, 254, 52);
    FindField->setTabChangesFocus(true);
    FindBtn = new QPushButton(QStringLiteral("Find"), this);
    FindBtn->setGeometry(278, 34, 110, 20);
    FindAllBtn = new QPushButton(QStringLiteral("Find All"), this);
    FindAllBtn->setGeometry(278, 66, 110, 20);
    ReplaceLabel = new QLabel(QStringLiteral("Replace"), this);
    ReplaceLabel->setGeometry(12, 98, 254, 16);
    ReplaceField = new QPlainTextEdit(this);
    ReplaceField->setGeometry(12, 118, 254, 52);
    ReplaceField->setTabChangesFocus(true);
    ReplaceBtn = new QPushButton(QStringLiteral("Replace"), this);
    ReplaceBtn->setGeometry(278, 118, 110, 20);
    ReplaceAllBtn = new QPushButton(QStringLiteral("Replace All"), this);
    ReplaceAllBtn->setGeometry(278, 150, 110, 20);
    OptionsGroup = new QGroupBox(QStringLiteral("Options"), this);
    OptionsGroup->setGeometry(12, 182, 376, 92);
    CaseCheck = new QCheckBox(QStringLiteral("Case Sensitive"), OptionsGroup);
    CaseCheck->setGeometry(16, 30, 144, 20);
    SelOnlyCheck = new QCheckBox(QStringLiteral("Search Selection Only"), OptionsGroup);
    SelOnlyCheck->setGeometry(164, 30, 196, 20);
    RgExCheck = new QCheckBox(QStringLiteral("Use Regular Expressions in:"), OptionsGroup);
    RgExCheck->setGeometry(16, 56, 194, 20);
    RgExMenu = new QComboBox(OptionsGroup);
    RgExMenu->addItems({QStringLiteral("Find"), QStringLiteral("Replace"),
                        QStringLiteral("Find and Replace")});
    RgExMenu->setGeometry(212, 56, 148, 20);
    FRProgress = new QProgressBar(this);
    FRProgress->setGeometry(12, 286, 376, 12);
    FRProgress->setRange(0, 100);
    FRProgress->setValue(0);
    FRProgress->setTextVisible(false);
    FRProgLabel = new QLabel(this);
    FRProgLabel->setGeometry(32, 310, 234, 20);
    CancelBtn = new QPushButton(QStringLiteral("Close"), this);
    CancelBtn->setGeometry(278, 310, 110, 20);
    ResultsList = new QListWidget(this);
    ResultsList->setGeometry(12, 350, 376, 98);
    ResultsList->setSelectionMode(QAbstractItemView::SingleSelection);
    ResultsList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ResultsList->setFont(sized(ResultsList->font(), 11));
    ResultsList->setIconSize(QSize(16, 16));
    ResultsArrow = new QToolButton(this);
    ResultsArrow->setGeometry(12, 314, 12, 12);
    ResultsArrow->setArrowType(Qt::RightArrow);
    ResultsArrow->setCheckable(true);
    ResultsArrow->setAutoRaise(true);
    ResultsArrow->setFocusPolicy(Qt::NoFocus);
    ResultsArrow->setToolTip(QStringLiteral("Results"));
    ResultsLabel = new QLabel(this);
    ResultsLabel->setGeometry(12, 452, 360, 14);
    ResultsLabel->setFont(sized(ResultsLabel->font(), 11));
    for (QWidget* w : std::initializer_list<QWidget*>{FindLabel, FindField, ReplaceLabel, ReplaceField,
                                                      FRProgLabel})
        w->setFont(sized(w->font(), 12));

    // Tab goes from the texts to the options, then to the buttons: no button
    // stands between the two fields.
    const QList<QWidget*> tabs = {FindField, ReplaceField, CaseCheck, SelOnlyCheck, RgExCheck, RgExMenu,
                                  FindBtn,   FindAllBtn,   ReplaceBtn, ReplaceAllBtn, CancelBtn, ResultsList};
    for (qsizetype i = 1; i < tabs.size(); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);
    markMnemonics({FindBtn, FindAllBtn, ReplaceBtn, ReplaceAllBtn, CancelBtn});

    connect(FindField, &QPlainTextEdit::textChanged, this, &FRSearchWin::FindField_TextChange);
    connect(FindBtn, &QPushButton::clicked, this, &FRSearchWin::FindBtn_Action);
    connect(FindAllBtn, &QPushButton::clicked, this, &FRSearchWin::FindAllBtn_Action);
    connect(ReplaceBtn, &QPushButton::clicked, this, &FRSearchWin::ReplaceBtn_Action);
    connect(ReplaceAllBtn, &QPushButton::clicked, this, &FRSearchWin::ReplaceAllBtn_Action);
    connect(RgExCheck, &QCheckBox::toggled, this, &FRSearchWin::RgExCheck_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &FRSearchWin::CancelBtn_Action);
    connect(ResultsList, &QListWidget::itemSelectionChanged, this, &FRSearchWin::ResultsList_Change);
    connect(ResultsList, &QListWidget::itemDoubleClicked, this,
            [this] { ResultsList_DoubleClick(); });
    connect(ResultsArrow, &QToolButton::toggled, this, &FRSearchWin::ResultsArrow_Action);

    // The opening state.
    setHeight(kClosedHeight);
    ResultsArrow->setEnabled(false);
    setWindowTitle(QStringLiteral("Find and Replace"));
    for (QPushButton* b : {FindBtn, FindAllBtn, ReplaceBtn, ReplaceAllBtn})
        b->setEnabled(false);
    RgExMenu->setEnabled(false);
}

// Covers a sheet destroyed without a close event, for example along with its parent window: a
// search still under way was given the same flag through toolTurn.
FRSearchWin::~FRSearchWin() {
    *m_cancelled = true;
}

FRSearchWin* FRSearchWin::FindAndReplace(QWidget* window, const XmlRef& toc,
                                         const QString& sourceFolder,
                                         std::function<void(const QString&)> viewProjectFile,
                                         std::function<void(const XmlRef&)> openResTOC) {
    auto* sheet = new FRSearchWin(window);
    sheet->maintocnode = toc;
    sheet->viewProjectFile = std::move(viewProjectFile);
    sheet->openResTOC = std::move(openResTOC);
    sheet->Populate(SearchScopeProject, sourceFolder);
    sheet->show();
    return sheet;
}

FRSearchWin* FRSearchWin::SearchDocument(QWidget* window, CodeEditField* field,
                                         std::function<void()> modified) {
    auto* sheet = new FRSearchWin(window);
    sheet->DocField = field;
    sheet->docModified = std::move(modified);
    if (field) {
        // The search works on this copy of the text and selection, not on the field. runDocument
        // brings the text up to date after a replacement; window modality keeps the user from
        // typing in the parent window meanwhile.
        sheet->textbody = field->Text();
        sheet->textstart = field->SelStart();
        sheet->textlength = field->SelLength();
    }
    sheet->Populate(SearchScopeDocument, QString());
    sheet->show();
    return sheet;
}

FRSearchWin* FRSearchWin::SearchDocument(CodeWin* window) {
    // A null window still opens a sheet, but with no field; a result that needs one then ends in
    // the error set by runDocument.
    QPointer<CodeWin> owner(window);
    return SearchDocument(window, window ? window->DocField : nullptr, [owner] {
        if (owner)
            owner->StatusCode(true);
    });
}

// One check box serves both scopes: its text changes here, and its state is read as selectionOnly
// by runDocument and as sourceFilesOnly by runProject. The scope must be set before the user
// types, as FindField_TextChange enables buttons by it.
void FRSearchWin::Populate(int scope, const QString& folder) {
    frsearchtype = scope;
    frsrcitem = folder;
    if (scope == SearchScopeDocument) {
        setWindowTitle(QStringLiteral("Search Document"));
        SelOnlyCheck->setText(QStringLiteral("Search Selection Only"));
    } else {
        setWindowTitle(QStringLiteral("Search Project"));
        SelOnlyCheck->setText(QStringLiteral("Search Source Files Only"));
    }
    setHeight(kClosedHeight);
}

// A widget is shown only if its bottom edge lies above the new height. The results list ends at
// 350 + 98 - 1 = 447, so it is hidden at 346 and shown at 470.
void FRSearchWin::setHeight(int height) {
    setFixedSize(400, height);
    // The results below a closed window are hidden, so Tab never lands there.
    for (QWidget* w : {static_cast<QWidget*>(ResultsList), static_cast<QWidget*>(ResultsLabel)})
        w->setVisible(w->geometry().bottom() < height);
}

FindTexts FRSearchWin::findTexts() const {
    FindTexts t;
    t.find = FindField->toPlainText();
    t.replace = ReplaceField->toPlainText();
    t.caseSensitive = CaseCheck->isChecked();
    t.regex = RgExCheck->isChecked();
    t.regexIn = RgExMenu->currentText();
    return t;
}

void FRSearchWin::FindField_TextChange() {
    const bool any = !FindField->toPlainText().isEmpty();
    const bool document = frsearchtype == SearchScopeDocument;
    FindBtn->setEnabled(any && document);
    FindAllBtn->setEnabled(any && !document);
    ReplaceBtn->setEnabled(any && document);
    ReplaceAllBtn->setEnabled(any);
}

// Commands are 1 find, 2 find all, 3 replace and 4 replace all. The search runs inside this call
// but can give way to events through the finder's yield, so a second click may arrive before the
// first search ends; IsSearchProg makes it do nothing.
void FRSearchWin::start(int command) {
    if (IsSearchProg)
        return;
    frcmdtype = command;
    FRSearchThread_Run();
}

void FRSearchWin::FindBtn_Action() {
    if (frsearchtype == SearchScopeDocument)
        start(1);
}

void FRSearchWin::FindAllBtn_Action() {
    if (frsearchtype == SearchScopeProject)
        start(2);
}

void FRSearchWin::ReplaceBtn_Action() {
    if (frsearchtype == SearchScopeDocument)
        start(3);
}

void FRSearchWin::ReplaceAllBtn_Action() {
    start(4);
}

void FRSearchWin::RgExCheck_Action() {
    RgExMenu->setEnabled(RgExCheck->isChecked());
}

void FRSearchWin::CancelBtn_Action() {
    close();
}

// The flag is raised before the base class handles the close, so a running search is told to stop
// and does not go on for a window that has gone.
void FRSearchWin::closeEvent(QCloseEvent* event) {
    *m_cancelled = true;
    QDialog::closeEvent(event);
}

// Runs in the calling thread despite its name; no thread is started. Results of the last search
// are dropped first, list and rows together, since a row number indexes both. The member is
// written at the end only if the window survived the search.
void FRSearchWin::FRSearchThread_Run() {
    QPointer<FRSearchWin> self(this);
    IsSearchProg = true;
    ResultsList->clear();
    rows.clear();
    if (frsearchtype == SearchScopeDocument) {
        if (frcmdtype == 1 || frcmdtype == 3 || frcmdtype == 4)
            runDocument();
    } else if (frcmdtype == 2 || frcmdtype == 4) {
        runProject(frcmdtype == 4);
    }
    if (self)
        IsSearchProg = false;
}

void FRSearchWin::finish(const QString& label) {
    QApplication::beep();
    // Setting a real range again also ends the busy display that runDocument switches on.
    FRProgress->setRange(0, 100);
    FRProgress->setValue(0);
    FRProgLabel->setText(label);
}

void FRSearchWin::openResults() {
    ResultsArrow->setEnabled(true);
    // Checking the arrow fires ResultsArrow_Action, which sets the height, but only when the state
    // changes. The explicit call covers an arrow that was checked already.
    ResultsArrow->setChecked(true);
    setHeight(kOpenHeight);
}

void FRSearchWin::runProject(bool replacing) {
    QPointer<FRSearchWin> self(this);
    auto finder = std::make_shared<ProjectFinder>();
    finder->texts = findTexts();
    finder->sourceFilesOnly = SelOnlyCheck->isChecked();
    finder->maintocnode = maintocnode;
    finder->frsrcitem = frsrcitem;
    finder->status = [self](const QString& text) {
        if (self)
            self->FRProgLabel->setText(text);
    };
    finder->progress = progressOn(FRProgress);
    finder->addRow = [self](const FindRow& row) {
        if (!self)
            return;
        QIcon icon;
        if (row.kind == QLatin1String("Page"))
            icon = Pictures::icon(QStringLiteral("docwhite"));
        else if (row.kind == QLatin1String("Chapter"))
            icon = Pictures::icon(QStringLiteral("iconbook"));
        else
            icon = QFileIconProvider().icon(QFileInfo(row.file));
        // Row and list item are added as a pair, so the item at position n is described by
        // rows[n]; ResultsList_Change and ResultsList_DoubleClick rely on that.
        self->rows.push_back(row);
        self->ResultsList->addItem(new QListWidgetItem(icon, row.text));
    };
    finder->yield = toolTurn(this, m_cancelled);
    if (replacing)
        finder->replaceAll();
    else
        finder->findAll();
    // A stopped search leaves no closing label and no beep. Otherwise the results open only if
    // something was found without a failure; a search with no match just shows the finder's label.
    if (!self || finder->stopped)
        return;
    frcount = finder->frcount;
    finish(finder->label);
    if (!finder->failed && frcount > 0)
        openResults();
}

void FRSearchWin::runDocument() {
    QPointer<FRSearchWin> self(this);
    DocumentFinder finder;
    finder.texts = findTexts();
    finder.selectionOnly = SelOnlyCheck->isChecked();
    finder.textbody = textbody;
    finder.textstart = textstart;
    finder.textlength = textlength;
    finder.yield = toolTurn(this, m_cancelled);
    FRProgress->setValue(0);
    frcount = 0;
    FRProgLabel->setText(QStringLiteral("Searching Document..."));
    // A range of 0 to 0 makes the bar show activity without a percentage.
    FRProgress->setRange(0, 0);
    DocumentFinder::Result r = frcmdtype == 1   ? finder.find()
                               : frcmdtype == 3 ? finder.replace()
                                                : finder.replaceAll();
    if (!self || r.stopped)
        return;
    frcount = finder.frcount;
    // The code window may have closed during the search. Swapping in a new result drops the write
    // and the selection as well, so the null field is not touched below; finish still shows the
    // error.
    if ((r.write || r.place) && !DocField) {
        r = {};
        r.failed = true;
        r.label = QStringLiteral("Error: The code window is no longer open.");
    }
    if (r.write) {
        // The copy is updated along with the field, so the next command starts from the replaced
        // text.
        textbody = finder.textbody;
        DocField->setText(textbody);
        if (docModified)
            docModified();
    }
    // The selection is placed after the text it refers to has been written. topAt is a character
    // position, turned into a line number for scrolling.
    if (r.place) {
        DocField->setSelStart(r.selStart);
        DocField->setSelLength(r.selLength);
        DocField->setScrollPosition(DocField->LineNumAtCharPos(r.topAt));
    }
    finish(r.label);
    // Closing comes last because it deletes the sheet.
    if (r.close)
        close();
}

void FRSearchWin::ResultsList_Change() {
    const int at = ResultsList->currentRow();
    // The current row can remain when nothing is selected, so both are tested.
    if (ResultsList->selectedItems().isEmpty() || at < 0 || at >= int(rows.size())) {
        ResultsLabel->clear();
        return;
    }
    const FindRow& row = rows[size_t(at)];
    // A file is shown relative to the searched folder: with /help as the folder,
    // /help/pages/a.html becomes pages/a.html.
    if (row.kind.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        ResultsLabel->setText(QDir(frsrcitem).relativeFilePath(row.file));
    else if (row.kind.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
        ResultsLabel->setText(QStringLiteral("TOC: Page Topic"));
    else if (row.kind.compare(QLatin1String("Chapter"), Qt::CaseInsensitive) == 0)
        ResultsLabel->setText(QStringLiteral("TOC: Chapter Topic"));
}

void FRSearchWin::ResultsList_DoubleClick() {
    const int at = ResultsList->currentRow();
    if (ResultsList->selectedItems().isEmpty() || at < 0 || at >= int(rows.size()))
        return;
    // Copied, since the calls below can run other code that empties rows, such as a new search,
    // while the row is still in use.
    const FindRow row = rows[size_t(at)];
    if (row.kind == QLatin1String("none"))
        OpenResFile(row.file);
    else if ((row.kind == QLatin1String("Page") || row.kind == QLatin1String("Chapter")) && openResTOC)
        openResTOC(row.element);
}

void FRSearchWin::ResultsArrow_Action() {
    ResultsArrow->setArrowType(ResultsArrow->isChecked() ? Qt::DownArrow : Qt::RightArrow);
    setHeight(ResultsArrow->isChecked() ? kOpenHeight : kClosedHeight);
}

void FRSearchWin::OpenResFile(const QString& file) {
    if (!QFileInfo::exists(file)) {
        QPGlobals::AlertWarning(
            QStringLiteral("The selected file cannot be opened."),
            QStringLiteral("The file is either missing, invalid or corrupt. Check to make sure the "
                           "file is a valid file type and has not been moved or deleted."));
        return;
    }
    // There are three outcomes: the built-in editor opens the file through the viewProjectFile
    // callback, a name found in editordict starts that program, and a name that is neither brings
    // an alert.
    if (QPGlobals::defcedit.compare(QLatin1String("Quillpath Code Editor"), Qt::CaseInsensitive) == 0) {
        if (viewProjectFile)
            viewProjectFile(file);
    } else if (XMLGlobals::editordict.contains(QPGlobals::defcedit)) {
        QPGlobals::OpenFileWithApp(XMLGlobals::editordict.value(QPGlobals::defcedit), file, this);
    } else {
        Prompts::Alert alert;
        alert.message = QStringLiteral("Default editor (Key: ") + QPGlobals::defcedit +
                        QStringLiteral(") not found in editor dictionary.");
        Prompts::current().alert(alert);
    }
}

// The key takes the same path as the Close button, so close and closeEvent run and the flag is
// raised; other keys, Escape among them, are left to QDialog.
void FRSearchWin::keyPressEvent(QKeyEvent* event) {
    if (isCancelKey(event)) {
        CancelBtn_Action();
        return;
    }
    QDialog::keyPressEvent(event);
}
