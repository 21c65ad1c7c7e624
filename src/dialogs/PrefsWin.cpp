/*
 * Loads the preference values of QPGlobals into a form and, on Apply, writes them back. The
 * constructor builds the controls, connects them and then calls Event_Open, which fills them.
 * Checks, menus and radio buttons hold their own pending state, while the four colours are kept in
 * the red, green and blue members, which follow the wells' ColorChange signal. SaveBtn_Action
 * copies all of this to the globals, then rebuilds the colouring and saves the file, so the
 * preference values stay untouched until Apply.
 */
#include "dialogs/PrefsWin.h"

#include "app/ButtonRow.h"
#include "app/SmartColorWell.h"
#include "core/QPGlobals.h"
#include "core/SyntaxColoring.h"
#include "core/XMLGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kCodeEditor = QStringLiteral("Quillpath Code Editor");

// Selects the last row whose text equals the value, letter case ignored;
// row 0 when none does.
void selectLast(QComboBox* menu, const QString& value) {
    // Starting at 0 gives the fallback, and running on after a match gives the last one. With the
    // sizes 9 to 24, "12" ends at row 3, while "30" matches nothing and leaves row 0, which is 9.
    int found = 0;
    for (int i = 0; i < menu->count(); ++i)
        if (menu->itemText(i).compare(value, Qt::CaseInsensitive) == 0)
            found = i;
    menu->setCurrentIndex(found);
}

// Compares in the same way as selectLast, so a value without a row here is one for which
// selectLast would fall back to row 0.
bool hasRow(const QComboBox* menu, const QString& value) {
    for (int i = 0; i < menu->count(); ++i)
        if (menu->itemText(i).compare(value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QGroupBox* group(QWidget* parent, const QString& name, const QString& title, const QRect& place) {
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(name);
    g->setGeometry(place);
    g->setStyleSheet(QStringLiteral("QGroupBox#%1 { font-weight: bold; font-size: 12px; }").arg(name));
    return g;
}

}  // namespace

PrefsWin::PrefsWin()
    : DialogWindow({QStringLiteral("PrefsWin"), QStringLiteral("Preferences"), {702, 306}}) {
    const QFont small = controlFont(11);
    auto check = [&](QWidget* parent, const QString& name, const QString& text, const QRect& place) {
        auto* c = new QCheckBox(text, parent);
        c->setObjectName(name);
        c->setGeometry(place);
        c->setFont(small);
        return c;
    };
    auto popup = [&](QWidget* parent, const QString& name, const QRect& place) {
        auto* m = new QComboBox(parent);
        m->setObjectName(name);
        m->setGeometry(place);
        return m;
    };
    auto well = [&](QWidget* parent, const QString& name, const QRect& place) {
        auto* w = new SmartColorWell(parent);
        w->setObjectName(name);
        w->setGeometry(place);
        w->EnableColorDrag = false;
        w->AlsoDimColor = false;
        w->Margin = 0;
        return w;
    };

    ProjectGroup = group(content(), QStringLiteral("ProjectGroup"), QStringLiteral("Project Settings"),
                         {12, 8, 380, 120});
    RevertCheck = check(ProjectGroup, QStringLiteral("RevertCheck"),
                        QStringLiteral("Revert to Default Window Size/Position upon Closing"),
                        {12, 26, 356, 20});
    DefEditorMenu = popup(ProjectGroup, QStringLiteral("DefEditorMenu"), {12, 54, 190, 24});
    smallLabel(ProjectGroup, QStringLiteral("DefEditorLabel"), QStringLiteral("Default Code Editor"),
               {210, 54, 160, 24});
    DefHTMLMenu = popup(ProjectGroup, QStringLiteral("DefHTMLMenu"), {12, 86, 80, 24});
    DefHTMLMenu->addItems({QStringLiteral(".html"), QStringLiteral(".htm")});
    smallLabel(ProjectGroup, QStringLiteral("DefHTMLLabel"),
               QStringLiteral("Default File Extension for New HTML Pages"), {100, 86, 270, 24});

    CodeGroup = group(content(), QStringLiteral("CodeGroup"), QStringLiteral("Quillpath Code Editor"),
                      {404, 8, 286, 252});
    // A colour well with its label to the right.
    auto colourRow = [&](const QString& name, const QString& label, int top) {
        // The name is a stem: "KeyColor" gives the object names KeyColorBtn and KeyColorLabel. The
        // well ends at 12 + 44 = 56, so the label at 64 leaves a gap of 8.
        SmartColorWell* w = well(CodeGroup, name + QStringLiteral("Btn"), {12, top, 44, 22});
        QLabel* caption = smallLabel(CodeGroup, name + QStringLiteral("Label"), label, {64, top, 210, 22});
        caption->setTextFormat(Qt::PlainText);
        w->setCaption(caption);
        return w;
    };
    KeyColorBtn = colourRow(QStringLiteral("KeyColor"), QStringLiteral("HTML Tags & Entities Color"), 26);
    AttColorBtn = colourRow(QStringLiteral("AttColor"), QStringLiteral("HTML Tag Attributes Color"), 54);
    ValColorBtn = colourRow(QStringLiteral("ValColor"), QStringLiteral("HTML Attribute Values Color"), 82);
    CmtColorBtn = colourRow(QStringLiteral("CmtColor"), QStringLiteral("HTML Comments Color"), 110);
    smallLabel(CodeGroup, QStringLiteral("CodeFontLabel"), QStringLiteral("Code Font Face"),
               {12, 142, 262, 16});
    CodeFontMenu = popup(CodeGroup, QStringLiteral("CodeFontMenu"), {12, 160, 262, 24});
    smallLabel(CodeGroup, QStringLiteral("CodeSizeLabel"), QStringLiteral("Font Size"),
               {12, 192, 262, 16});
    CodeSizeMenu = popup(CodeGroup, QStringLiteral("CodeSizeMenu"), {12, 210, 80, 24});
    // The rows are plain numbers, which is why SaveBtn_Action can turn the current text back with
    // toInt().
    for (int size = 9; size <= 24; ++size)
        CodeSizeMenu->addItem(QString::number(size));

    PublishGroup = group(content(), QStringLiteral("PublishGroup"), QStringLiteral("Publisher"),
                         {12, 136, 380, 124});
    // Both radio buttons share one parent, so Qt makes them exclusive: checking one clears the
    // other, and Event_Open and SaveBtn_Action need to handle one of them only.
    PubRadioCustom = new QRadioButton(QStringLiteral("Use Saved Custom Settings"), PublishGroup);
    PubRadioCustom->setObjectName(QStringLiteral("PubRadioCustom"));
    PubRadioCustom->setGeometry(12, 26, 180, 20);
    PubRadioCustom->setFont(small);
    PubRadioDefault = new QRadioButton(QStringLiteral("Use Default Settings"), PublishGroup);
    PubRadioDefault->setObjectName(QStringLiteral("PubRadioDefault"));
    PubRadioDefault->setGeometry(200, 26, 170, 20);
    PubRadioDefault->setFont(small);
    QLabel* omit = smallLabel(PublishGroup, QStringLiteral("OmitLabel"),
                              QStringLiteral("Do NOT publish source files with a name prefix of:"),
                              {12, 60, 190, 40});
    omit->setWordWrap(true);
    omit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    OmitDotCheck = check(PublishGroup, QStringLiteral("OmitDotCheck"), QStringLiteral("."),
                         {214, 68, 44, 24});
    OmitDotCheck->setFont(controlFont(16, true));
    OmitUnderCheck = check(PublishGroup, QStringLiteral("OmitUnderCheck"), QStringLiteral("_"),
                           {262, 68, 44, 24});
    OmitUnderCheck->setFont(controlFont(16, true));
    OmitCVSCheck = check(PublishGroup, QStringLiteral("OmitCVSCheck"), QStringLiteral("CVS"),
                         {310, 68, 60, 24});

    CancelBtn = addButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), {504, 272, 90, 22},
                          QDialogButtonBox::RejectRole);
    SaveBtn = addButton(QStringLiteral("SaveBtn"), QStringLiteral("Apply"), {600, 272, 90, 22},
                        QDialogButtonBox::AcceptRole);
    SaveBtn->setDefault(true);
    setDefaultButton(SaveBtn);
    setCancelButton(CancelBtn);

    // Tab goes down each column, the left one first.
    ButtonRow::orderTabsByPlace(this);

    // Each well keeps its colour's three working values.
    auto keep = [this](SmartColorWell* well, int& red, int& green, int& blue) {
        // The parameters are references to the members, so the inner lambda's captures stay valid
        // after keep has returned. Passing this as the context ends the connection with the
        // window.
        connect(well, &SmartColorWell::ColorChange, this, [&red, &green, &blue](const QColor& c) {
            red = c.red(), green = c.green(), blue = c.blue();
        });
    };
    // These connections are made before Event_Open runs, so that colours announced while it loads
    // the wells reach the working values; until then they are 0, which is black.
    keep(KeyColorBtn, rkey, gkey, bkey);
    keep(AttColorBtn, ratt, gatt, batt);
    keep(ValColorBtn, rval, gval, bval);
    keep(CmtColorBtn, rcmt, gcmt, bcmt);
    connect(SaveBtn, &QPushButton::clicked, this, &PrefsWin::SaveBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &PrefsWin::CancelBtn_Action);

    Event_Open();
    RevertCheck->setFocus(Qt::OtherFocusReason);
}

QLabel* PrefsWin::smallLabel(QWidget* parent, const QString& name, const QString& text,
                             const QRect& place) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setFont(controlFont(11));
    return l;
}

// Only reads the globals, so it can run again to throw away pending edits. The two menus whose
// rows come from outside, editors and fonts, are cleared first to avoid doubled rows; the
// extension and size menus were filled once by the constructor.
void PrefsWin::Event_Open() {
    using namespace QPGlobals;
    // The flag is stored the other way round from the check: 1 means unchecked, anything else
    // checked. A value of 2 would show as checked and be stored as 0 by Apply. The three pubomit
    // flags work alike.
    RevertCheck->setChecked(qpsavewin != 1);

    DefEditorMenu->clear();
    // This row goes in first because selectLast falls back to row 0: a stored editor that is no
    // longer in editordict then shows as this one.
    DefEditorMenu->addItem(kCodeEditor);
    for (const QString& name : XMLGlobals::editordict.keys())
        DefEditorMenu->addItem(name);
    selectLast(DefEditorMenu, defcedit);

    (qppubset == 1 ? PubRadioCustom : PubRadioDefault)->setChecked(true);
    OmitDotCheck->setChecked(pubomitdot != 1);
    OmitUnderCheck->setChecked(pubomitus != 1);
    OmitCVSCheck->setChecked(pubomitcvs != 1);

    KeyColorBtn->setColor(QColor(ckeyred, ckeygreen, ckeyblue));
    AttColorBtn->setColor(QColor(cattred, cattgreen, cattblue));
    ValColorBtn->setColor(QColor(cvalred, cvalgreen, cvalblue));
    CmtColorBtn->setColor(QColor(ccmtred, ccmtgreen, ccmtblue));

    CodeFontMenu->clear();
    CodeFontMenu->addItems(QFontDatabase::families());
    // A stored font that is not installed (such as "System") stays offered,
    // so Apply without a change keeps it.
    if (!codefont.isEmpty() && !hasRow(CodeFontMenu, codefont))
        CodeFontMenu->insertItem(0, codefont);
    // Must follow the insert above; otherwise a font that is not installed would select row 0,
    // some other family, and Apply would store that.
    selectLast(CodeFontMenu, codefont);

    selectLast(CodeSizeMenu, QString::number(codesize));
    selectLast(DefHTMLMenu, defhfext);
}

// Copies every setting and working colour into the globals. A failure later on, say in
// SavePrefsFile, leaves the values already copied in force for this run; the user gets a warning,
// and the window closes in both cases.
void PrefsWin::SaveBtn_Action() {
    using namespace QPGlobals;
    try {
        qpsavewin = RevertCheck->isChecked() ? 0 : 1;
        defcedit = DefEditorMenu->currentText();
        defhfext = DefHTMLMenu->currentText();
        qppubset = PubRadioDefault->isChecked() ? 0 : 1;
        pubomitdot = OmitDotCheck->isChecked() ? 0 : 1;
        pubomitus = OmitUnderCheck->isChecked() ? 0 : 1;
        pubomitcvs = OmitCVSCheck->isChecked() ? 0 : 1;
        ckeyred = rkey, ckeygreen = gkey, ckeyblue = bkey;
        cattred = ratt, cattgreen = gatt, cattblue = batt;
        cvalred = rval, cvalgreen = gval, cvalblue = bval;
        ccmtred = rcmt, ccmtgreen = gcmt, ccmtblue = bcmt;
        codefont = CodeFontMenu->currentText();
        codesize = CodeSizeMenu->currentText().toInt();
        // Comes after the assignments so that the rebuild can pick up the new colours, and before
        // the file is written: if it throws, SavePrefsFile is not reached.
        InitializeSyntaxColoring();
        XMLGlobals::SavePrefsFile();
    } catch (const std::exception& e) {
        AlertWarning(QStringLiteral("Error in SaveBtn_Action method. Error: ") +
                         QString::fromUtf8(e.what()),
                     QStringLiteral("Please report this error to ") + supportcontact + ".");
    }
    close();
}

// Needs no undo, because the edits live in the controls and the working colours, and the globals
// were not touched.
void PrefsWin::CancelBtn_Action() {
    close();
}
