#pragma once

#include <QDialogButtonBox>
#include <QStringList>

class QPushButton;

// A dialog's action buttons laid out by role in the desktop's order, through
// the style's button layout. Each button keeps its size; the row covers the
// places the buttons were given, so they stay where the window's layout puts
// them and only their order follows the desktop. Tab reaches the row after
// every other control of the window, its buttons from left to right; each
// button has a mnemonic of its own in the row.
class ButtonRow : public QDialogButtonBox {
    Q_OBJECT
public:
    explicit ButtonRow(QWidget* parent);

    // Moves the button (already placed and sized in the row's parent) into
    // the row with its role.
    void add(QPushButton* button, ButtonRole role);

    // The buttons' captions from left to right.
    QStringList captions() const;

    // Gives the button a new caption; in a row, with a mnemonic of its own.
    static void setCaption(QAbstractButton* button, const QString& text);

    // Puts the buttons after every other control in the Tab order.
    void orderTabs();
    // Orders the window's Tab stops as they stand on screen (column by
    // column, left to right; in a column group by group, each top to bottom
    // and line by line left to right), the buttons of its rows last, left to
    // right.
    static void orderTabsByPlace(QWidget* window);

    // Return presses the focused push button of the window, whatever the
    // window's kind; with the focus elsewhere the default button answers
    // it. Done for a row's window when the row is shown.
    static void pressFocusedOnReturn(QWidget* window);
    // The window draws its focus from the start, wherever it opens, as after
    // a Tab (a window with a row does this itself).
    static void drawFocusFromStart(QWidget* window);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void assignMnemonics();
    void applyGap();
    QList<QRect> m_places;
    QList<QAbstractButton*> m_added;  // in the order added: the first keeps its first letter

    QRect m_area;
};
