#pragma once

#include "core/CloseKeyDialog.h"

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

// The page-templates manager: lists the templates folder, adds an empty
// template, hands one to an editor and moves one to the Trash. A sheet over
// the project window, created anew for each use.
class TemplateWin : public CloseKeyDialog {
    Q_OBJECT
public:
    explicit TemplateWin(QWidget* parent = nullptr);

    QLabel* TmpLabel = nullptr;
    QListWidget* PTList = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    // The editor pop-up: the built-in editor, then the editor list as it was
    // when the window opened.
    QMenu* pteditmenu = nullptr;

    void Populate();
    void PTList_Change();
    void AddBtn_Action();
    void EditBtn_Action();
    // Edit's steps once an editor has been chosen from the pop-up.
    void EditWith(const QString& editor);
    void DeleteBtn_Action();
    void SaveBtn_Action();

    // Creates the manager over the window, fills it and shows it modally;
    // returns when it has closed.
    static void showManager(QWidget* window);

    // Pops a menu up at a screen point and returns the chosen item or
    // nullptr. Empty: QMenu::exec. Tests choose instead.
    static inline std::function<QAction*(QMenu& menu, const QPoint& at)> RunMenu;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Event_Open();
    QString selectedName() const;
};
