#pragma once

#include "core/CloseKeyDialog.h"

#include <QPointer>

class CodeEditField;
class CodeWin;
class QComboBox;
class QPushButton;
class QTreeWidget;

// The special-characters palette: a sheet over a code window that writes a
// named or numeric character reference over the selection of the window's
// editor. Each use creates a fresh palette.
class SpCharPal : public CloseKeyDialog {
    Q_OBJECT
public:
    // `codeWindow` is the window the palette is modal to; `field` its editor.
    SpCharPal(CodeEditField* field, QWidget* codeWindow);

    QPointer<QWidget> CodeParent;
    QPointer<CodeEditField> DocField;

    QTreeWidget* SpecList = nullptr;
    QComboBox* CKindMenu = nullptr;
    QPushButton* InsertBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void Populate();
    void ListSymbols();
    void ListAccents();
    void SpecList_DoubleClick();
    bool SpecList_SortColumn(int column);
    bool SpecList_HeaderPressed(int column);
    void InsertBtn_Action();
    void CancelBtn_Action();

    // Creates the palette over the window and shows it modally; returns when
    // it has closed.
    static void showOver(QWidget* codeWindow, CodeEditField* field);
    // The code window's Special Characters command: the palette over the
    // window, writing into its editor.
    static void open(CodeWin& window);
};
