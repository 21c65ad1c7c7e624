#pragma once

#include "core/CloseKeyDialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The new-page dialog: gives the page file chosen by the project window its
// first content (the generic shell, a copy of a template or one space) and
// reports it to the project window. Shown modally by its opener, which
// deletes it afterwards.
class HTMLDefWin : public CloseKeyDialog {
    Q_OBJECT
public:
    explicit HTMLDefWin(QWidget* parent = nullptr);

    // The page file to write; set by the opener.
    QString defpage;

    QRadioButton* RadioGeneric = nullptr;
    QLabel* CharSetLabel = nullptr;
    QComboBox* CharSetMenu = nullptr;
    QLabel* TitleLabel = nullptr;
    QLineEdit* TitleField = nullptr;
    QRadioButton* RadioTemplate = nullptr;
    QLabel* TemplateLabel = nullptr;
    QComboBox* TemplateMenu = nullptr;
    QRadioButton* RadioBlank = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QCheckBox* AddTopicCheck = nullptr;
    QFrame* TopicSepLine = nullptr;

    void RadioGeneric_Action();
    void RadioTemplate_Action();
    void RadioBlank_Action();
    void SaveBtn_Action();
    void CloseBtn_Action();

    // Closing twice (the project window may close the dialog while Apply's
    // broadcast runs) does nothing the second time.
    void done(int result) override;

private:
    void Event_Open();
    void setOption(QRadioButton* chosen);
    bool m_done = false;
};
