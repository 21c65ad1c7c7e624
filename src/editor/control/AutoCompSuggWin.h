#pragma once

#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QListWidget;

// The small frameless list of completion options shown below an editor
// field's caret. It never calls the field: it sends messages on the bus
// with itself as type and sender (kind 1 cancelled, 2 options request with
// the reply under key 3, 3 a key to type, 4 the chosen option) and reads
// the replies from the messages it sent. A window is used once: after its
// first choice or cancellation it closes and deletes itself.
class AutoCompSuggWin : public QWidget {
    Q_OBJECT
public:
    enum AutocompleteMessageKind { Cancelled = 1, OptionsRequest = 2, KeyTyped = 3, OptionSelected = 4 };

    // A popup of the given window (the field's); none: a top-level popup.
    explicit AutoCompSuggWin(QWidget* parent = nullptr);

    // Asks for the options and, when there are some, fills the list and
    // shows it with its top-left corner at the screen point, focused. With
    // none the window is never shown and closes itself.
    void show(int x, int y);

    // The window's height for a number of rows on a screen of the given
    // height, and its top for a wanted top on the screen's area.
    static int heightForRows(int rows, int screenHeight);
    static int topOnScreen(int top, int height, const QRect& screen);
    static constexpr int RowHeight = 14;
    static constexpr int Width = 120;

    QListWidget* list() const { return optionList; }
    QStringList options() const;
    bool finished() const { return optionSubmitted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool optionList_KeyDown(const QString& key);
    void optionList_CellClick(int row);
    void optionList_LostFocus();
    void Timer1_Action();

    // The receiver's current options; false when it has none.
    bool requestOptions(QStringList& options);
    void send(int kind, const QVariant& payload = QVariant());
    void loadSuggestions(const QStringList& options);
    void submit(const QString& option);
    void cancel(bool refocus);
    void StartTimer();
    QRect screenArea() const;

    bool optionSubmitted = false;
    QListWidget* optionList = nullptr;
    QTimer Timer1;
};
