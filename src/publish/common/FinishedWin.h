#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

// "Finished": tells the user that a publish run completed and offers its
// output (a folder, or the PDF document) to open.
class FinishedWin : public QDialog {
    Q_OBJECT
public:
    explicit FinishedWin(QWidget* parent = nullptr);
    ~FinishedWin() override;

    QString finfolder;  // the output folder or file; empty: none

    QLabel* FinPic = nullptr;
    QLabel* FinTitle = nullptr;
    QLabel* FinText = nullptr;
    QPushButton* ShowBtn = nullptr;
    QPushButton* FinBtn = nullptr;

    void ShowBtn_Action();
    void FinBtn_Action();

    // Lays the texts out: the title and the text wrap at their width and
    // take the lines they need, the buttons stay below them and the dialog
    // grows (never below 480 x 160). Done when the dialog is shown.
    void fitToText();

    // Opens a local folder or file with the system's handler. Replaced by
    // tests; the default uses QDesktopServices.
    static inline std::function<void(const QString& path)> OpenLocal;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool m_listed = false;
};
