/*
 * Shows the welcome window: three large buttons that forward to the shared menu commands, and a
 * popup of recent projects. RecentBtn_Open fills the popup and FileMenuArray side by side, and
 * RecentBtn_Action uses the row number to find the path to open. The list is read once during
 * construction, so later changes to XMLGlobals::recentproj appear only if RecentBtn_Open is called
 * again.
 */
#include "dialogs/IntroWin.h"

#include "app/ButtonRow.h"
#include "app/MenuGlobals.h"
#include "app/Pictures.h"
#include "core/Mnemonics.h"
#include "core/XMLGlobals.h"
#include "project/ProjectRoutines.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

QToolButton* bevelButton(QWidget* parent, const QString& name, const QString& text,
                         const QString& picture, const QRect& place) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(Pictures::icon(picture));
    b->setIconSize(QSize(80, 80));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setGeometry(place);
    b->setFont(DialogWindow::controlFont());
    // Tab can reach the button, but a mouse click does not move the focus to it.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

// Options not named here keep their defaults, so this window has a Window-menu entry and closes
// with Ctrl+W, but not with Escape.
IntroWin::IntroWin()
    : DialogWindow({.className = QStringLiteral("IntroWin"),
                    .title = QStringLiteral("Welcome"),
                    .size = {370, 228},
                    .showsMenubar = true}) {
    LogoHeader = new QLabel(content());
    LogoHeader->setObjectName(QStringLiteral("LogoHeader"));
    LogoHeader->setGeometry(0, 0, 370, 42);
    LogoHeader->setPixmap(Pictures::pixmap(QStringLiteral("quillpathheader")));

    ProjNewBtn = bevelButton(content(), QStringLiteral("ProjNewBtn"), QStringLiteral("New Project"),
                             QStringLiteral("picprojnew"), {12, 52, 108, 132});
    ProjOpenBtn = bevelButton(content(), QStringLiteral("ProjOpenBtn"),
                              QStringLiteral("Open Project"), QStringLiteral("picprojopen"),
                              {131, 52, 108, 132});
    ProjImpBtn = bevelButton(content(), QStringLiteral("ProjImpBtn"), QStringLiteral("Import Set"),
                             QStringLiteral("picprojimp"), {250, 52, 108, 132});

    RecentBtn = new QToolButton(content());
    RecentBtn->setObjectName(QStringLiteral("RecentBtn"));
    RecentBtn->setText(QStringLiteral("Open Recent Project"));
    RecentBtn->setGeometry(12, 196, 346, 20);
    RecentBtn->setFont(controlFont());
    RecentBtn->setFocusPolicy(Qt::TabFocus);
    // InstantPopup opens the menu as soon as the button is pressed, so no clicked handler is
    // connected for it.
    RecentBtn->setPopupMode(QToolButton::InstantPopup);
    RecentMenu = new QMenu(RecentBtn);
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    RecentBtn->setMenu(RecentMenu);

    // Tab goes along the three buttons, then down to the recent list.
    setTabOrder(ProjNewBtn, ProjOpenBtn);
    setTabOrder(ProjOpenBtn, ProjImpBtn);
    setTabOrder(ProjImpBtn, RecentBtn);
    markMnemonics({ProjNewBtn, ProjOpenBtn, ProjImpBtn, RecentBtn});
    ProjNewBtn->setFocus(Qt::OtherFocusReason);
    ButtonRow::drawFocusFromStart(this);

    connect(ProjNewBtn, &QToolButton::clicked, this, &IntroWin::ProjNewBtn_Action);
    connect(ProjOpenBtn, &QToolButton::clicked, this, &IntroWin::ProjOpenBtn_Action);
    connect(ProjImpBtn, &QToolButton::clicked, this, &IntroWin::ProjImpBtn_Action);
    RecentBtn_Open();
}

void IntroWin::ProjNewBtn_Action() {
    MenuGlobals::MShowNewProj();
}

void IntroWin::ProjOpenBtn_Action() {
    MenuGlobals::MShowOpenProj();
}

void IntroWin::ProjImpBtn_Action() {
    MenuGlobals::MShowImportSet();
}

void IntroWin::RecentBtn_Open() {
    // Both are emptied together because a row's number must point at the same project in each.
    RecentMenu->clear();
    FileMenuArray.clear();
    // The index of the last row, at most ten rows: 14 projects give 9, three give 2, and an empty
    // list gives -1, so the loop does not run.
    const int last = std::min<int>(XMLGlobals::recentproj.size() - 1, 9);
    for (int i = 0; i <= last; ++i) {
        const QString file = XMLGlobals::recentproj.at(i);
        // An empty entry ends the list. Skipping it instead would make i run ahead of the
        // positions in FileMenuArray, and rows would open the wrong project.
        if (file.isEmpty())
            break;
        QString caption = QFileInfo(file).fileName();
        // Qt menus read a single ampersand as a shortcut mark; doubled, a file named "R&D" is
        // shown as written.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* row = RecentMenu->addAction(caption);
        // The caption has lost its folder, so the full path is kept here for opening.
        FileMenuArray.append(file);
        connect(row, &QAction::triggered, this, [this, i] { RecentBtn_Action(i); });
    }
    // With no rows the button opens nothing (an empty menu would still pop up).
    RecentBtn->setMenu(FileMenuArray.isEmpty() ? nullptr : RecentMenu);
}

void IntroWin::RecentBtn_Action(int row) {
    // The method is public, so a row number outside the list is ignored rather than trusted.
    if (row < 0 || row >= FileMenuArray.size() || FileMenuArray.at(row).isEmpty())
        return;
    QPGlobals::OpenQPProject(FileMenuArray.at(row));
}
