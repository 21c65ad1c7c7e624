#include "DialogsFixture.h"

#include "app/SmartColorWell.h"
#include "core/SyntaxColoring.h"
#include "dialogs/PrefsWin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace dialogtest;

namespace {

class PrefsWinTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        QPGlobals::LoadHighlightDefinition = [this](const QString& text) {
            loaded << text;
            return std::shared_ptr<HighlightDefinition>();  // not loadable: the old one stays
        };
    }
    void TearDown() override {
        QPGlobals::LoadHighlightDefinition = nullptr;
        DialogsTest::TearDown();
    }
    PrefsWin* show() {
        MenuGlobals::MShowPrefs();
        const QList<PrefsWin*> found = open<PrefsWin>();
        return found.size() == 1 ? found.first() : nullptr;
    }
    static QString installedFont() {
        const QStringList families = QFontDatabase::families();
        return families.isEmpty() ? QString() : families.last();
    }
    QString prefsFile() const { return XMLGlobals::prefsqpdir + "/" + XMLGlobals::kPrefsFileName; }

    QStringList loaded;
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(PrefsWinTest, OpensOnTheDefaults) {
    XMLGlobals::editordict.insert("Kate", "/usr/bin/kate");
    PrefsWin* w = show();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Preferences");
    EXPECT_EQ(w->content()->size(), QSize(702, 306));
    EXPECT_FALSE(w->RevertCheck->isChecked());
    EXPECT_EQ(w->DefEditorMenu->count(), 2);
    EXPECT_EQ(w->DefEditorMenu->currentText(), "Quillpath Code Editor");
    EXPECT_EQ(w->DefHTMLMenu->currentText(), ".html");
    EXPECT_EQ(w->KeyColorBtn->getColor(), QColor(0, 0, 204));
    EXPECT_EQ(w->AttColorBtn->getColor(), QColor(130, 0, 130));
    EXPECT_EQ(w->ValColorBtn->getColor(), QColor(0, 153, 0));
    EXPECT_EQ(w->CmtColorBtn->getColor(), QColor(153, 51, 0));
    EXPECT_EQ(std::vector<int>({w->rkey, w->gkey, w->bkey, w->rcmt, w->gcmt, w->bcmt}),
              std::vector<int>({0, 0, 204, 153, 51, 0}));
    // The default code font: Verdana where it is installed, else System, as
    // loading gives it.
    const bool verdana = QFontDatabase::families().contains("Verdana", Qt::CaseInsensitive);
    EXPECT_EQ(w->CodeFontMenu->currentText(), verdana ? "Verdana" : "System");
    EXPECT_EQ(w->CodeSizeMenu->currentText(), "11");
    EXPECT_EQ(w->CodeSizeMenu->count(), 16);
    EXPECT_TRUE(w->PubRadioCustom->isChecked());
    EXPECT_FALSE(w->OmitDotCheck->isChecked());
    EXPECT_FALSE(w->OmitUnderCheck->isChecked());
    EXPECT_FALSE(w->OmitCVSCheck->isChecked());
    EXPECT_EQ(windowMenu().count("Preferences"), 1);
    w->close();
    settle();
    EXPECT_EQ(windowMenu().count("Preferences"), 0);
}

TEST_F(PrefsWinTest, ApplyStoresRebuildsTheColouringAndWritesThePreferences) {
    XMLGlobals::editordict.insert("Kate", "/usr/bin/kate");
    const QString font = installedFont();
    ASSERT_FALSE(font.isEmpty());
    PrefsWin* w = show();
    ASSERT_NE(w, nullptr);
    QPointer<PrefsWin> guard(w);
    w->RevertCheck->setChecked(true);
    w->DefEditorMenu->setCurrentText("Kate");
    w->DefHTMLMenu->setCurrentText(".htm");
    w->PubRadioDefault->setChecked(true);
    w->OmitDotCheck->setChecked(true);
    w->OmitCVSCheck->setChecked(true);
    w->KeyColorBtn->setColor(QColor(0x12, 0x34, 0x56));
    w->CodeFontMenu->setCurrentText(font);
    w->CodeSizeMenu->setCurrentText("14");
    QFile::remove(prefsFile());
    prompts.answer(1);  // the loader's refusal
    QTest::keyClick(w, Qt::Key_Return);  // Return presses Apply
    settle();
    EXPECT_TRUE(guard.isNull());
    using namespace QPGlobals;
    EXPECT_EQ(qpsavewin, 0);
    EXPECT_EQ(defcedit, "Kate");
    EXPECT_EQ(defhfext, ".htm");
    EXPECT_EQ(qppubset, 0);
    EXPECT_EQ(std::vector<int>({pubomitdot, pubomitus, pubomitcvs}), std::vector<int>({0, 1, 0}));
    EXPECT_EQ(std::vector<int>({ckeyred, ckeygreen, ckeyblue}), std::vector<int>({0x12, 0x34, 0x56}));
    EXPECT_EQ(std::vector<int>({cattred, cattgreen, cattblue}), std::vector<int>({130, 0, 130}));
    EXPECT_EQ(codefont, font);
    EXPECT_EQ(codesize, 14);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_TRUE(loaded[0].contains("#123456")) << loaded[0].toStdString();
    // The loader refused: its warning, the values stay applied.
    EXPECT_EQ(prompts.headlines(), QStringList({"HTML Syntax Color Definitions could not be loaded."}));
    EXPECT_EQ(testfiles::read(prefsFile()), XMLGlobals::PrefsFileText());

    // Opened again: the window shows what was applied.
    w = show();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->RevertCheck->isChecked());
    EXPECT_EQ(w->DefEditorMenu->currentText(), "Kate");
    EXPECT_TRUE(w->OmitDotCheck->isChecked());
    EXPECT_FALSE(w->OmitUnderCheck->isChecked());
    EXPECT_EQ(w->KeyColorBtn->getColor(), QColor(0x12, 0x34, 0x56));
}

TEST_F(PrefsWinTest, ApplyWithoutAChange) {
    using namespace QPGlobals;
    codefont = "System";  // what the loader keeps for a font that is not installed
    defcedit = "Gone Editor";
    defhfext = ".xhtml";
    qpsavewin = 7;
    pubomitus = 2;
    codesize = 30;
    prompts.answer(1);  // the loader's refusal
    PrefsWin* w = show();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CodeFontMenu->itemText(0), "System");
    w->SaveBtn->click();
    EXPECT_EQ(codefont, "System");
    EXPECT_EQ(defcedit, "Quillpath Code Editor");
    EXPECT_EQ(defhfext, ".html");
    EXPECT_EQ(qpsavewin, 0);
    EXPECT_EQ(pubomitus, 0);
    EXPECT_EQ(codesize, 9);
    EXPECT_EQ(std::vector<int>({ccmtred, ccmtgreen, ccmtblue}), std::vector<int>({153, 51, 0}));
}

TEST_F(PrefsWinTest, CancelAndCtrlWDropTheWorkingCopy) {
    for (bool byKey : {false, true}) {
        PrefsWin* w = show();
        ASSERT_NE(w, nullptr);
        QPointer<PrefsWin> guard(w);
        w->CmtColorBtn->setColor(QColor(1, 2, 3));
        w->OmitUnderCheck->setChecked(true);
        if (byKey)
            QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        else
            QTest::keyClick(w, Qt::Key_Escape);
        settle();
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(QPGlobals::ccmtred, 153);
        EXPECT_EQ(QPGlobals::pubomitus, 1);
    }
    EXPECT_TRUE(loaded.isEmpty());
}

TEST_F(PrefsWinTest, TheCommandBringsTheOpenWindowWithItsChanges) {
    PrefsWin* w = show();
    ASSERT_NE(w, nullptr);
    w->OmitDotCheck->setChecked(true);
    EXPECT_EQ(show(), w);
    EXPECT_TRUE(w->OmitDotCheck->isChecked());
}
