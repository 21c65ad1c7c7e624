#pragma once

#include <QDialogButtonBox>
#include <QRect>
#include <QSize>
#include <QWidget>

class ButtonRow;
class QLabel;
class QPushButton;

// The frame of the modeless start and settings windows: a fixed-size
// content area centred on the main screen, the basic menubar (shown, or its
// shortcuts only), an optional Window-menu entry under the title the window
// is created with, Ctrl+W (closing as the user's own close), and Return and
// Escape for the default and cancel buttons.
class DialogWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString className;
        QString title;
        QSize size;
        bool windowMenuEntry = true;
        bool closeKey = true;
        // Escape closes a window that has no Cancel button (About).
        bool escapeCloses = false;
        // Only the welcome window shows the menubar; the others keep its
        // shortcuts as window actions.
        bool showsMenubar = false;
    };
    explicit DialogWindow(const Options& options);
    ~DialogWindow() override;

    QWidget* content() const { return m_content; }

    // Ctrl+W closes the window (when it has the key); never handled.
    bool Event_KeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The Cancel buttons of the project dialogs: a new Welcome window when
    // neither a Welcome window nor a project window is open.
    static void showWelcomeUnlessOpen();

    // The 12-pixel system font of these windows.
    static QFont controlFont(int pixelSize = 12, bool bold = false);

protected:
    QLabel* addLabel(const QString& name, const QString& text, const QRect& place);
    QPushButton* addButton(const QString& name, const QString& text, const QRect& place);
    // An action button of the window's button row: laid out by its role in
    // the desktop's order within the places of the row's buttons.
    QPushButton* addButton(const QString& name, const QString& text, const QRect& place,
                           QDialogButtonBox::ButtonRole role);
    ButtonRow* buttonRow() const { return m_row; }
    void setDefaultButton(QPushButton* button) { m_default = button; }
    void setCancelButton(QPushButton* button) { m_cancel = button; }

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void unregister();

    QWidget* m_content = nullptr;
    ButtonRow* m_row = nullptr;
    QPushButton* m_default = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_registered = false;
    bool m_closeKey = true;
    bool m_escapeCloses = false;
};
