/*
 * Runs a free-standing search window whose site and keywords become one query address, which is
 * either opened externally or put into a new link editor. Both buttons pass through keywordsGiven
 * and GetQueryString; saving also asks the findProjectWindow hook where the link belongs.
 * showSearch reuses a window that exists before creating one. The window stays in the Window menu
 * from construction until it closes or is destroyed, with m_registered keeping the removal to a
 * single time.
 */
#include "items/FarsightWin.h"

#include "app/ButtonRow.h"
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "core/CloseKey.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/ExternalUrl.h"
#include "core/Mnemonics.h"
#include "items/SearchSites.h"
#include "items/WorkURLWin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Internet Search");
}  // namespace

FarsightWin::FarsightWin(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FarsightWin"));
    // Closing also deletes the window, so it has to live on the heap and pointers to it go stale
    // after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    // This replaces the whole set of flags, so Qt::Window must be named again. No maximize button
    // is asked for, as the size is fixed.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* content = new QWidget(this);
    content->setFixedSize(408, 160);
    layout->addWidget(content);
    MenuBasic().installActionsOn(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QFont font;
    font.setPixelSize(12);
    auto label = [&](const QString& name, const QString& text, const QRect& place) {
        auto* l = new QLabel(text, content);
        l->setObjectName(name);
        l->setGeometry(place);
        l->setFont(font);
        return l;
    };
    auto button = [&](const QString& name, const QString& text, const QRect& place) {
        auto* b = new QPushButton(text, content);
        b->setObjectName(name);
        b->setGeometry(place);
        b->setFont(font);
        return b;
    };

    SitesPMenu = new QComboBox(content);
    SitesPMenu->setObjectName(QStringLiteral("SitesPMenu"));
    SitesPMenu->setGeometry(12, 34, 384, 20);
    // The row number is later passed to SearchSites as the site index, so the rows must stay in
    // the order of sites(), unsorted and with nothing added before them.
    for (const SearchSites::Site& site : SearchSites::sites())
        SitesPMenu->addItem(site.name);
    SitesPMenu->setCurrentIndex(0);
    SearchField = new QLineEdit(content);
    SearchField->setObjectName(QStringLiteral("SearchField"));
    SearchField->setGeometry(12, 86, 384, 22);
    SearchField->setFont(font);
    SaveBtn = button(QStringLiteral("SaveBtn"), QStringLiteral("Save Search URL"), {12, 124, 180, 20});
    SearchBtn = button(QStringLiteral("SearchBtn"), QStringLiteral("Search"), {306, 124, 90, 20});
    SearchBtn->setDefault(true);
    CancelBtn = button(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), {204, 124, 90, 20});
    label(QStringLiteral("SitesPLabel"), QStringLiteral("Select a Site to Search"), {12, 14, 384, 16});
    label(QStringLiteral("SearchLabel"), QStringLiteral("Search Keyword(s)"), {12, 66, 384, 16});
    // Tab goes down the fields, then along the buttons from left to right.
    setTabOrder(SitesPMenu, SearchField);
    setTabOrder(SearchField, SaveBtn);
    setTabOrder(SaveBtn, CancelBtn);
    setTabOrder(CancelBtn, SearchBtn);
    markMnemonics({SaveBtn, CancelBtn, SearchBtn});
    ButtonRow::pressFocusedOnReturn(this);
    // Typing goes to the keywords, not to the site pop-up.
    SearchField->setFocus(Qt::OtherFocusReason);

    connect(SaveBtn, &QPushButton::clicked, this, &FarsightWin::SaveBtn_Action);
    connect(SearchBtn, &QPushButton::clicked, this, &FarsightWin::SearchBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &FarsightWin::CancelBtn_Action);

    // Centres by the content size alone. On an available area of 1920 x 1040 at the origin the
    // centre is (959, 519), so the window moves to (755, 439). Without a screen the placement is
    // left to the system.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(408 / 2, 160 / 2));
    }
    MenuGlobals::AddWindowMenu(this, kTitle);
    m_registered = true;
}

FarsightWin::~FarsightWin() {
    // Covers a window destroyed without a close event; after closeEvent the flag is already false.
    if (m_registered)
        MenuGlobals::RemoveWindowMenu(this);
}

// Looks through the application's top-level widgets instead of keeping a static pointer, which
// would dangle once the window deletes itself. A new window gets no parent, so its lifetime hangs
// on closing.
FarsightWin* FarsightWin::showSearch() {
    FarsightWin* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* search = qobject_cast<FarsightWin*>(w))
            found = search;
    if (!found)
        found = new FarsightWin();
    found->show();
    found->raise();
    found->activateWindow();
    return found;
}

QString FarsightWin::GetQueryString(const QString& keywords) const {
    return SearchSites::GetQueryString(SitesPMenu->currentIndex(), keywords);
}

// Shared check of both actions: warns and gives false for an empty field or a single space. The
// text is not trimmed, so what passes is used as typed.
bool FarsightWin::keywordsGiven() const {
    const QString text = SearchField->text();
    if (text.isEmpty() || text == QLatin1String(" ")) {
        QPGlobals::AlertWarning(QStringLiteral("Please enter keyword(s)."),
                                QStringLiteral("Type your keywords in the search field."));
        return false;
    }
    return true;
}

void FarsightWin::SearchBtn_Action() {
    // The window stays open after a search, ready for other keywords or another site.
    if (!keywordsGiven())
        return;
    ExternalUrl::open(GetQueryString(SearchField->text()));
}

void FarsightWin::SaveBtn_Action() {
    if (!keywordsGiven())
        return;
    const QString query = GetQueryString(SearchField->text());
    // Calling an empty std::function would throw, so an unset hook is treated like no open
    // project. In that case the save ends without an alert.
    const std::optional<Target> target = findProjectWindow ? findProjectWindow() : std::nullopt;
    if (!target || !target->window)
        return;
    // Checked before the editor is created, since both the list of categories and the preset need
    // a Workshop element.
    if (target->workshop.isNull()) {
        QPGlobals::AlertWarning(QStringLiteral("The search could not be saved."),
                                QStringLiteral("The open project has no workshop to hold the link."));
        return;
    }
    // Everything is filled in before runModal, which returns only when the editor is done. The
    // Workshop element is passed both as the tree to list and as the preset, so no particular
    // category is chosen.
    auto* editor = new WorkURLWin(target->window);
    editor->project = target->project;
    editor->setWindowTitle(QStringLiteral("New URL"));
    editor->newurlrec = true;
    editor->URLField->setText(query);
    editor->PopCatMenu(target->workshop, target->workshop);
    // The modal run processes events, in which the editor may be destroyed along with its parent
    // window. The guard turns null then and prevents a second deletion.
    const QPointer<WorkURLWin> guard(editor);
    Prompts::current().runModal(editor);
    if (guard)
        guard->deleteLater();
}

void FarsightWin::CancelBtn_Action() {
    close();
}

// Gives false even for the key that closes the window; keyPressEvent therefore does its own test
// to decide whether to stop.
bool FarsightWin::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (isCloseKey(key, modifiers))
        close();
    return false;
}

bool FarsightWin::event(QEvent* event) {
    if (claimCloseKey(event))
        return true;
    return QWidget::event(event);
}

// A plain QWidget lacks QDialog's key handling, so Escape and Return are mapped here to Cancel and
// Search. The close key is tested first, and keys not matched go on to the base class.
void FarsightWin::keyPressEvent(QKeyEvent* event) {
    if (isCloseKey(event->key(), event->modifiers())) {
        Event_KeyDown(event->key(), event->modifiers());
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        CancelBtn_Action();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        SearchBtn_Action();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FarsightWin::closeEvent(QCloseEvent* event) {
    // Leaves the menu at once instead of waiting for the deletion that follows, and clears the
    // flag so the destructor does not remove the entry again.
    if (m_registered) {
        MenuGlobals::RemoveWindowMenu(this);
        m_registered = false;
    }
    QWidget::closeEvent(event);
}
