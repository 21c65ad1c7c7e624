#pragma once

#include "core/CloseKeyDialog.h"

#include <QMap>

class QLabel;
class QListWidget;
class QPushButton;

// The application-list editor: a sheet over the project or code window that
// adds applications to and deletes them from the editor list (dictkind 0)
// or the viewer list (any other value). Add and Delete change the list at
// once; only Done writes the list file.
class ArrayWin : public CloseKeyDialog {
    Q_OBJECT
public:
    explicit ArrayWin(QWidget* parent = nullptr);

    QLabel* ArrayLabel = nullptr;
    QListWidget* ArrayLister = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* SaveBtn = nullptr;

    int dictkind = 0;

    void Populate();
    void AddBtn_Action();
    void DeleteBtn_Action();
    void SaveBtn_Action();

    // Where Add's chooser starts.
    static inline QString applicationsFolder = QStringLiteral("/usr/share/applications");

    // Whether a chosen file can be a list entry: a .desktop file or an
    // executable file.
    static bool isApplication(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMap<QString, QString>& list() const;
};
