#pragma once

#include "dialogs/DialogWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class SmartColorWell;

// The Preferences window: edits a working copy of the preference values;
// Apply stores it, rebuilds the syntax colouring and writes the preferences
// file; Cancel, the close box and Ctrl+W drop it.
class PrefsWin : public DialogWindow {
    Q_OBJECT
public:
    PrefsWin();

    QGroupBox* ProjectGroup = nullptr;
    QCheckBox* RevertCheck = nullptr;
    QComboBox* DefEditorMenu = nullptr;
    QComboBox* DefHTMLMenu = nullptr;
    QGroupBox* CodeGroup = nullptr;
    SmartColorWell* KeyColorBtn = nullptr;
    SmartColorWell* AttColorBtn = nullptr;
    SmartColorWell* ValColorBtn = nullptr;
    SmartColorWell* CmtColorBtn = nullptr;
    QComboBox* CodeFontMenu = nullptr;
    QComboBox* CodeSizeMenu = nullptr;
    QGroupBox* PublishGroup = nullptr;
    QRadioButton* PubRadioCustom = nullptr;
    QRadioButton* PubRadioDefault = nullptr;
    QCheckBox* OmitDotCheck = nullptr;
    QCheckBox* OmitUnderCheck = nullptr;
    QCheckBox* OmitCVSCheck = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The working copy of the four syntax colours.
    int rkey = 0, gkey = 0, bkey = 0;
    int ratt = 0, gatt = 0, batt = 0;
    int rval = 0, gval = 0, bval = 0;
    int rcmt = 0, gcmt = 0, bcmt = 0;

    // Fills the controls from the preference values.
    void Event_Open();
    void SaveBtn_Action();
    void CancelBtn_Action();

private:
    QLabel* smallLabel(QWidget* parent, const QString& name, const QString& text, const QRect& place);
};
