#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The code editor's one non-modal Find window. It searches and replaces in
// the editor field that last had the focus, never in a field of its own.
// Its terms, options, position and histories are class-wide: they outlive
// the window until the program quits (nothing is saved to disk). Find Next,
// Replace and Replace && Find work also while the window is closed.
class CEFindWin : public QWidget {
    Q_OBJECT
public:
    // The open window, or a new one (shown).
    static CEFindWin* instance();
    // The open window, or nullptr.
    static CEFindWin* current() { return CurrentCEFindWin; }

    static bool findNext();
    static void replace();
    static void replaceAndFind();

    // Class-wide state, for the code window and tests.
    static QString searchTerm() { return lastSearchTerm; }
    static QString replaceTerm() { return lastReplaceTerm; }
    static bool ignoreCaseValue() { return lastIgnoreCaseValue; }
    static bool wrapAroundValue() { return lastWrapAroundValue; }
    static QStringList findHistory() { return findTerms; }
    static QStringList replaceHistory() { return replaceTerms; }
    // Back to the state at program start, closing the window (test fixtures).
    static void resetState();

    QString resultText() const;

protected:
    static bool findNext(bool ignoreCase, bool wrapAround, bool redraw, int startPos);
    static void replaceAll();
    static void addFindTerm();
    static void addReplaceTerm();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CEFindWin();
    ~CEFindWin() override;
    void readOptions();
    void setResult(const QString& text);

    QComboBox* txtToFind = nullptr;
    QComboBox* txtToReplace = nullptr;
    QCheckBox* ignoreCase = nullptr;
    QCheckBox* wrapAround = nullptr;
    QLabel* results = nullptr;

    // The histories keep the order in which terms were first used.
    static QStringList findTerms;
    static QStringList replaceTerms;
    static QString lastSearchTerm;
    static QString lastReplaceTerm;
    static bool lastIgnoreCaseValue;
    static bool lastWrapAroundValue;
    static int lastLeft;
    static int lastTop;
    static QPointer<CEFindWin> CurrentCEFindWin;
};
