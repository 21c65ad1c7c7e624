/*
 * Provides the common frame for modeless windows: the constructor builds a fixed content widget,
 * installs the menu actions, centres the window and may list it in the Window menu. Subclasses
 * place their controls on the content widget and name a default and a cancel button, which the key
 * handler then clicks. A window leaves the Window menu when it closes or, failing that, when it is
 * destroyed.
 */
#include "dialogs/DialogWindow.h"

#include "app/ButtonRow.h"
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/QPApp.h"
#include "app/WindowList.h"
#include "core/CloseKey.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

DialogWindow::DialogWindow(const Options& options)
    : QWidget(nullptr, Qt::Window), m_closeKey(options.closeKey), m_escapeCloses(options.escapeCloses) {
    setObjectName(options.className);
    // The object is deleted after an accepted close, so these windows must be created with new and
    // a pointer must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(options.title);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setFixedSize(options.size);
    layout->addWidget(m_content);
    if (options.showsMenubar)
        MenuBasic().installOn(this);
    else
        MenuBasic().installActionsOn(this);
    // The window takes its size from the layout's hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(options.size.width() / 2, options.size.height() / 2));
    }
    if (options.windowMenuEntry) {
        MenuGlobals::AddWindowMenu(this, options.title);
        m_registered = true;
    }
}

DialogWindow::~DialogWindow() {
    unregister();
}

// Runs from both closeEvent and the destructor; the flag makes the second call do nothing.
void DialogWindow::unregister() {
    if (!m_registered)
        return;
    m_registered = false;
    MenuGlobals::RemoveWindowMenu(this);
}

QFont DialogWindow::controlFont(int pixelSize, bool bold) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLabel* DialogWindow::addLabel(const QString& name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, m_content);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setFont(controlFont());
    return label;
}

QPushButton* DialogWindow::addButton(const QString& name, const QString& text,
                                     const QRect& place) {
    auto* button = new QPushButton(text, m_content);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setFont(controlFont());
    return button;
}

// The row is created with the first button that has a role, so buttonRow() is null in windows
// without one.
QPushButton* DialogWindow::addButton(const QString& name, const QString& text, const QRect& place,
                                     QDialogButtonBox::ButtonRole role) {
    QPushButton* button = addButton(name, text, place);
    if (!m_row)
        m_row = new ButtonRow(m_content);
    m_row->add(button, role);
    return button;
}

void DialogWindow::showWelcomeUnlessOpen() {
    // inherits() compares class names through the meta-object, so the two classes need not be
    // included here, and their subclasses count too.
    for (QWidget* w : WindowList::frontToBack())
        if (w->inherits("IntroWin") || w->inherits("ProjectWin"))
            return;
    MenuGlobals::createWindow(QStringLiteral("IntroWin"));
}

bool DialogWindow::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (m_closeKey && isCloseKey(key, modifiers)) {
        // The mark has to come before close(), which delivers the close event before it returns.
        QPApp::markUserClose(this);
        close();
    }
    return false;
}

bool DialogWindow::event(QEvent* event) {
    if (m_closeKey && claimCloseKey(event))
        return true;
    return QWidget::event(event);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (m_closeKey && isCloseKey(event->key(), event->modifiers())) {
        Event_KeyDown(event->key(), event->modifiers());
        return;
    }
    // The focused button is offered the key before the window's cancel and default buttons are
    // tried.
    if (pressFocusedButton(this, event))
        return;
    // Shift and the keypad flag are ignored, so Shift+Return still clicks the default button while
    // Ctrl+Return goes to QWidget.
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (plain && m_cancel && event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    if (plain && !m_cancel && m_escapeCloses && event->key() == Qt::Key_Escape) {
        QPApp::markUserClose(this);
        close();
        return;
    }
    if (plain && m_default && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        m_default->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // Removing the entry here keeps the menu from listing a closed window while its deletion is
    // pending.
    unregister();
    QWidget::closeEvent(event);
}
