#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SmartColorWell;
class PlugFileBtn;
class PlugListBtn;
class PlugInsertBtn;

// Where a plugin's markup goes: the code window's editor and its page.
struct PluginTarget {
    virtual ~PluginTarget() = default;
    virtual QString selectedText() const = 0;
    virtual void replaceSelection(const QString& text) = 0;  // one undo step, then a repaint
    virtual QString sourceFolder() const = 0;
    virtual QString pageFile() const = 0;
};

// The insertion dialog of a code plugin. Its script adds rows through the
// invokable methods; "Insert" turns the rows into markup for the target.
class CodePlugin : public QDialog {
    Q_OBJECT
public:
    explicit CodePlugin(QWidget* parent = nullptr);

    // Set by the runner.
    int winkind = 0;
    QString htmltag;
    bool isclosetag = false;
    QString markedtext;
    PluginTarget* PlugParent = nullptr;
    QString authorlink;

    int nextstart = 12;
    std::map<int, QString> AttNameDict;
    // The row controls by index; a repeated index: the later row wins.
    std::map<int, QPointer<QLineEdit>> TextField;
    std::map<int, QPointer<QPlainTextEdit>> BlockField;

    // Script interface.
    Q_INVOKABLE void AddPlugInfo(const QString& title, const QString& description,
                                 const QString& author, const QString& link);
    Q_INVOKABLE void AddTextField(int index, const QString& label, const QString& attribute);
    Q_INVOKABLE void AddTextFieldValue(int index, const QString& label, const QString& attribute,
                                       const QString& value);
    Q_INVOKABLE void AddColorPicker(int index, const QString& label, const QString& attribute);
    Q_INVOKABLE void AddFileFinder(int index, const QString& label, const QString& attribute);
    Q_INVOKABLE void AddListSelector(int index, const QString& label, const QString& attribute,
                                     const QString& list);
    Q_INVOKABLE void AddListInsert(int index, const QString& label, const QString& attribute,
                                   const QString& list);
    Q_INVOKABLE void AddTextBlock(int index, int height, const QString& text);
    Q_INVOKABLE void CheckForCSS();
    Q_INVOKABLE void PlugResize();
    Q_INVOKABLE int LeftMarker(int index) const;

    // After the script: the first row's field takes the focus, and Tab goes
    // through the rows in index order (each field, then its companion), then
    // Insert, then Cancel.
    void focusFirstRow();
    // Whether the sized dialog fits the screen it opens on.
    bool fitsScreen() const;

    // The markup "Insert" writes for the rows; nothing for a CSS rule
    // without its selector; empty for a kind that inserts nothing.
    std::optional<QString> insertionText() const;

    // "Insert": writes the markup through PlugParent and closes, or warns
    // about the missing selector and stays open.
    void ApplyBtn_Action();
    void AuthorName_MouseDown();
    void FileBtn_Action(PlugFileBtn* button);

    QLabel* PlugInfo = nullptr;
    QLabel* CSSLabel = nullptr;
    QLineEdit* CSSField = nullptr;
    QLabel* AuthorLabel = nullptr;
    QLabel* AuthorName = nullptr;
    // Insert (accept role, the default button) and Cancel (reject role), in
    // the desktop's order.
    QDialogButtonBox* ButtonBox = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    // The companion controls, in creation order.
    std::vector<SmartColorWell*> ColorWell;
    std::vector<PlugFileBtn*> FileBtn;
    std::vector<PlugListBtn*> ListBtn;
    std::vector<PlugInsertBtn*> InsertBtn;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the label and text field of a row; false in a text-block dialog.
    QLineEdit* addRow(int index, const QString& label, const QString& attribute, int fieldWidth);
    QLineEdit* fieldFor(int index) const;
    // Fills a list's pop-up with its items, capped; a longer list ends the
    // script with a plugin error.
    void addListItems(QComboBox* popup, const QString& label, const QString& list);
    // Moves nextstart, kept within bounds however large the script's numbers.
    void advance(qint64 delta);
    // Rows and blocks made so far; past the limit a call only moves nextstart.
    int controlsMade = 0;
};
