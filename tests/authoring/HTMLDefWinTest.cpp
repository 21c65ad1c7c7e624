/*
 * Drives the new-page dialog through its own controls and checks three results: the bytes on disk,
 * the alerts raised and the broadcasts sent. Each test opens a dialog on a page path, picks the
 * generic shell, a template or a blank page, and clicks Apply. A successful Apply writes the file,
 * broadcasts it and closes the dialog; a refused one leaves the dialog open with nothing written
 * or broadcast. Answers to alerts have to be queued before the click or opening that raises them.
 */
#include "AuthoringFixture.h"

#include "authoring/HTMLDefWin.h"
#include "authoring/NewPage.h"
#include "core/PageCharSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace authoringtest;

namespace {

// The page expected from the generic option. The title must already be encoded in the page's set,
// since it is joined in as raw bytes without escaping. Lines end in a bare newline and none
// follows the closing tag.
QByteArray shellBytes(const QByteArray& charset, const QByteArray& title) {
    return "<html>\n"
           "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">\n"
           "<title>" + title + "</title>\n"
           "</head>\n"
           "<body>\n"
           "\n"
           "</body>\n"
           "</html>";
}

// Puts the mark FF FE in front and a zero after each byte, so "<" becomes 3C 00. This is right
// only where one input byte stands for one character, as in ASCII.
QByteArray utf16le(const QByteArray& ascii) {
    QByteArray out("\xFF\xFE", 2);
    for (char c : ascii)
        out.append(c).append('\0');
    return out;
}

class HTMLDefWinTest : public AuthoringTest {
protected:
    // A new dialog on the page file, shown as its opener shows it.
    HTMLDefWin* dialog(const QString& page = QString()) {
        // Made without a parent, so it is a top-level window, the kind the fixture's TearDown
        // deletes.
        auto* d = new HTMLDefWin;
        d->defpage = page.isEmpty() ? path("src/new.html") : page;
        d->setWindowTitle(QFileInfo(d->defpage).fileName());
        d->show();
        return d;
    }
    void SetUp() override {
        AuthoringTest::SetUp();
        // The folder has to exist before Apply: a page whose folder is missing cannot be created,
        // as a later test shows.
        QDir().mkpath(path("src"));
    }
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(HTMLDefWinTest, OpensOnTheGenericShellWithTheVisibleTemplates) {
    ASSERT_TRUE(testfiles::write(tpl("Topic.html"), "t"));
    // The hidden file must stay out of the menu, while the sub-folder made next is listed like a
    // template.
    ASSERT_TRUE(testfiles::write(tpl(".hidden.html"), "h"));
    ASSERT_TRUE(QDir().mkpath(tpl("Drafts")));
    ASSERT_TRUE(testfiles::write(tpl("a task.html"), "a"));
    HTMLDefWin* d = dialog();
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_TRUE(d->RadioGeneric->isChecked());
    // UTF-8 is proposed: it holds any title.
    EXPECT_EQ(d->CharSetMenu->currentText(), "UTF-8");
    QStringList sets;
    for (int i = 0; i < d->CharSetMenu->count(); ++i)
        sets << d->CharSetMenu->itemText(i);
    EXPECT_EQ(sets, QStringList({"ISO-8859-1", "Shift_JIS", "ISO-2022-JP", "EUC-JP", "Big5", "UTF-8",
                                 "UTF-16"}));
    QStringList names;
    for (int i = 0; i < d->TemplateMenu->count(); ++i)
        names << d->TemplateMenu->itemText(i);
    // Sorted without regard to case: plain byte order would put "a task.html" after "Topic.html".
    EXPECT_EQ(names, QStringList({"a task.html", "Drafts", "Topic.html"}));
    EXPECT_EQ(d->TemplateMenu->currentIndex(), 0);
    EXPECT_TRUE(d->TitleField->isEnabled());
    EXPECT_FALSE(d->TemplateMenu->isEnabled());
    EXPECT_FALSE(d->AddTopicCheck->isChecked());
    EXPECT_TRUE(d->SaveBtn->isDefault());

    // The option table.
    d->RadioTemplate->click();
    EXPECT_FALSE(d->CharSetMenu->isEnabled());
    EXPECT_FALSE(d->TitleLabel->isEnabled());
    EXPECT_TRUE(d->TemplateLabel->isEnabled());
    EXPECT_TRUE(d->TemplateMenu->isEnabled());
    // Blank needs neither group of controls, so both the template menu and the title field are
    // disabled.
    d->RadioBlank->click();
    EXPECT_FALSE(d->RadioTemplate->isChecked());
    EXPECT_FALSE(d->TemplateMenu->isEnabled());
    EXPECT_FALSE(d->TitleField->isEnabled());
    d->RadioGeneric->click();
    EXPECT_TRUE(d->CharSetMenu->isEnabled());
    EXPECT_TRUE(d->AddTopicCheck->isEnabled());
}

TEST_F(HTMLDefWinTest, TheShellIsWrittenInEachSetWithTheTitleAsTyped) {
    struct Case {
        const char* set;
        QString title;
        QByteArray titleBytes;  // in the set
    };
    // Markup characters such as & and < are expected unescaped, exactly as typed. The two JIS
    // forms of the same title are related: ISO-2022-JP holds 46 7C 4B 5C between its escape
    // sequences, and EUC-JP holds those bytes with the high bit set, C6 FC CB DC.
    const Case cases[] = {
        {"ISO-8859-1", "", ""},
        {"ISO-8859-1", "Tom & Jerry <b>", "Tom & Jerry <b>"},
        {"ISO-8859-1", QString::fromUtf8("Café"), "Caf\xE9"},
        {"Shift_JIS", "", ""},
        {"Shift_JIS", "A&B<C", "A&B<C"},
        {"Shift_JIS", QString::fromUtf8("日本"), "\x93\xFA\x96\x7B"},
        {"ISO-2022-JP", "", ""},
        {"ISO-2022-JP", "A&B<C", "A&B<C"},
        {"ISO-2022-JP", QString::fromUtf8("日本"), "\x1B$BF|K\\\x1B(B"},
        {"EUC-JP", "", ""},
        {"EUC-JP", "A&B<C", "A&B<C"},
        {"EUC-JP", QString::fromUtf8("日本"), "\xC6\xFC\xCB\xDC"},
        {"Big5", "", ""},
        {"Big5", "A&B<C", "A&B<C"},
        {"UTF-8", "", ""},
        {"UTF-8", "A&B<C", "A&B<C"},
        {"UTF-8", QString::fromUtf8("Ωμέγα"), "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
    };
    for (const Case& c : cases) {
        const QString page = path("src/page.html");
        // The path is reused by every case, so the last page is removed to make sure the bytes
        // read below come from this save.
        QFile::remove(page);
        HTMLDefWin* d = dialog(page);
        d->CharSetMenu->setCurrentText(c.set);
        d->TitleField->setText(c.title);
        d->SaveBtn->click();
        const QByteArray written = testfiles::read(page);
        EXPECT_EQ(written, shellBytes(c.set, c.titleBytes)) << c.set << " " << c.title.toStdString();
        // The code window finds the set again from the page's tag.
        EXPECT_EQ(PageCharSets::read(written).set.shown, c.set) << c.set;
        // Decoding the bytes must give back the text the shell was built from, so nothing was lost
        // in the encoding.
        EXPECT_EQ(PageCharSets::read(written).text, NewPage::shellText(c.set, c.title)) << c.set;
        EXPECT_FALSE(d->isVisible());
    }
    EXPECT_TRUE(prompts.asked().empty());

    // UTF-16: little-endian with a byte-order mark, meta line included.
    for (const QString& title : {QString(), QStringLiteral("A&B<C")}) {
        const QString page = path("src/wide.html");
        HTMLDefWin* d = dialog(page);
        d->CharSetMenu->setCurrentText("UTF-16");
        d->TitleField->setText(title);
        d->SaveBtn->click();
        const QByteArray written = testfiles::read(page);
        // The whole page is widened, not only the title. Latin-1 is enough for these titles
        // because both are plain ASCII.
        EXPECT_EQ(written, utf16le(shellBytes("UTF-16", title.toLatin1())));
        EXPECT_EQ(PageCharSets::read(written).set.shown, "UTF-16");
    }
}

TEST_F(HTMLDefWinTest, ATitleTheSetCannotHoldIsRefusedAndNothingIsWritten) {
    const QString page = path("src/greek.html");
    HTMLDefWin* d = dialog(page);
    d->CharSetMenu->setCurrentText("ISO-8859-1");
    d->TitleField->setText(QString::fromUtf8("Ωμέγα"));
    // Queued before the click, because the alert is raised and answered while Apply runs.
    prompts.answer(1);
    d->SaveBtn->click();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "The page title holds characters that the chosen character set cannot store.");
    EXPECT_EQ(prompts.alerts()[0].explanation, "Choose another character set or change the title.");
    // The title is checked before the file is opened for writing, so a refusal leaves no empty
    // page behind.
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_TRUE(recorder.heard.empty());
    EXPECT_TRUE(d->isVisible());

    // Another set, and Apply again.
    d->CharSetMenu->setCurrentText("UTF-8");
    d->SaveBtn->click();
    EXPECT_TRUE(QFileInfo::exists(page));
    EXPECT_FALSE(d->isVisible());
    // Only the second Apply is announced; the refused one added nothing to the count.
    EXPECT_EQ(recorder.heard.size(), 1u);
}

TEST_F(HTMLDefWinTest, ATemplateIsCopiedByteForByteAndBlankIsOneSpace) {
    // Carriage returns, Shift_JIS bytes and a missing body make any decoding, line-end conversion
    // or tidying of the template show up as a difference.
    const QByteArray sjis("<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=Shift_JIS\">\r\n<title>\x93\xFA\x96\x7B</title>\r\n</head>\r\n");
    ASSERT_TRUE(testfiles::write(tpl("Japanese.html"), sjis));
    ASSERT_TRUE(testfiles::write(tpl("Empty.html"), ""));
    const QString page = path("src/copy.html");
    // Longer than what replaces it, so a write that failed to cut the file short would leave a
    // tail of the old text.
    ASSERT_TRUE(testfiles::write(page, "an older page that is longer than the template"));

    HTMLDefWin* d = dialog(page);
    d->RadioTemplate->click();
    d->TemplateMenu->setCurrentText("Japanese.html");
    // With a template chosen the title has no effect on the page, and no alert about its
    // characters appears.
    d->TitleField->setText(QString::fromUtf8("ignored Ω"));
    d->SaveBtn->click();
    EXPECT_EQ(testfiles::read(page), sjis);
    EXPECT_TRUE(prompts.asked().empty());

    d = dialog(page);
    d->RadioTemplate->click();
    d->TemplateMenu->setCurrentText("Empty.html");
    d->SaveBtn->click();
    // An empty template is a valid choice: the page must exist and hold zero bytes, unlike the
    // blank option, which writes one space.
    EXPECT_TRUE(QFileInfo::exists(page));
    EXPECT_EQ(testfiles::read(page), QByteArray());

    d = dialog(page);
    d->RadioBlank->click();
    d->SaveBtn->click();
    EXPECT_EQ(testfiles::read(page), QByteArray(" "));
    EXPECT_EQ(recorder.heard.size(), 3u);
    EXPECT_TRUE(prompts.asked().empty());
}

// The headlines pile up across the whole test, so the later checks use mid() with the number
// already seen to look at the new ones only. No step may create the page or send a broadcast.
TEST_F(HTMLDefWinTest, TheTemplateAlertsLeaveTheDialogOpenAndWriteNothing) {
    const QString folderAlert = "The Page Templates folder cannot be found.";
    const QString templateAlert = "The selected template cannot be opened.";
    const QString page = path("src/page.html");
    // Both entries must exist before the dialog opens, because its menu keeps the names found at
    // that moment.
    ASSERT_TRUE(QDir().mkpath(tpl("Drafts")));
    ASSERT_TRUE(testfiles::write(tpl("Gone.html"), "g"));

    // A sub-folder is offered, and applying it gives the template alert.
    HTMLDefWin* d = dialog(page);
    d->RadioTemplate->click();
    d->TemplateMenu->setCurrentText("Drafts");
    prompts.answer(1);
    d->SaveBtn->click();
    // A template removed after the dialog opened.
    QFile::remove(tpl("Gone.html"));
    // The open dialog still offers the name although the file is gone, so the failure comes only
    // when Apply tries to open it.
    d->TemplateMenu->setCurrentText("Gone.html");
    prompts.answer(1);
    d->SaveBtn->click();
    // The folder gone as well.
    QDir(QPGlobals::templatesdir).removeRecursively();
    prompts.answer(1);
    // Gone.html is still chosen and still missing, yet the folder alert appears: the folder is
    // checked before the template.
    d->SaveBtn->click();
    EXPECT_EQ(prompts.headlines(), QStringList({templateAlert, templateAlert, folderAlert}));
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_TRUE(recorder.heard.empty());

    // Missing at opening: the alert, an empty menu; Apply with it alerts again.
    prompts.answer(1).answer(1);
    // Two answers are queued, one for the alert on opening and one for the alert on Apply.
    d = dialog(page);
    EXPECT_EQ(d->TemplateMenu->count(), 0);
    d->RadioTemplate->click();
    d->SaveBtn->click();
    EXPECT_EQ(prompts.headlines().mid(3), QStringList({folderAlert, folderAlert}));
    EXPECT_EQ(prompts.alerts()[3].explanation,
              "The Page Templates folder must reside in the Application Support folder.");

    // Unset altogether.
    QPGlobals::templatesdir.clear();
    // An unset path is treated like a missing folder, so opening alone uses up this answer.
    prompts.answer(1);
    d = dialog(page);
    EXPECT_EQ(prompts.headlines().mid(5), QStringList({folderAlert}));
    // Present but empty: the template alert.
    QPGlobals::templatesdir = path("Empty Templates");
    QDir().mkpath(QPGlobals::templatesdir);
    // No answer is queued for this opening: an existing folder without templates raises nothing
    // until Apply.
    d = dialog(page);
    d->RadioTemplate->click();
    prompts.answer(1);
    d->SaveBtn->click();
    EXPECT_EQ(prompts.headlines().mid(6), QStringList({templateAlert}));
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_TRUE(recorder.heard.empty());
}

// All three options share one failure path, so the generic and blank choices also give the alert
// that speaks of a template.
TEST_F(HTMLDefWinTest, APageThatCannotBeCreatedGivesTheTemplateAlert) {
    for (int option = 0; option < 3; ++option) {
        // The template itself can be read, so in the second round the failure can only come from
        // the page's missing folder.
        ASSERT_TRUE(testfiles::write(tpl("Topic.html"), "t"));
        HTMLDefWin* d = dialog(path("no such folder/page.html"));
        (option == 0 ? d->RadioGeneric : option == 1 ? d->RadioTemplate : d->RadioBlank)->click();
        prompts.answer(1);
        d->SaveBtn->click();
        EXPECT_TRUE(d->isVisible()) << option;
    }
    EXPECT_EQ(prompts.headlines(),
              QStringList(3, QStringLiteral("The selected template cannot be opened.")));
    EXPECT_TRUE(recorder.heard.empty());
}

TEST_F(HTMLDefWinTest, ApplyBroadcastsTheFileAndTheTopicFlag) {
    HTMLDefWin* d = dialog();
    d->SaveBtn->click();
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].first, LKDataCaster::MsgSourceFileAdded);
    // The values are the page's path, the topic flag and the title; with the box unticked the flag
    // is 0 and the title is empty.
    EXPECT_EQ(recorder.heard[0].second, QVariantList({path("src/new.html"), 0, QString()}));
    EXPECT_EQ(d->result(), QDialog::Accepted);

    // Ticked: the receiver closes the dialog inside the broadcast; Apply's
    // own close afterwards does nothing.
    d = dialog();
    d->AddTopicCheck->setChecked(true);
    d->TitleField->setText("Getting Started");
    // Becomes null if the dialog is deleted, which lets the test prove that closing it within the
    // broadcast leaves the object alive for the rest of Apply.
    QPointer<HTMLDefWin> watched = d;
    int finished = 0;
    QObject::connect(d, &QDialog::finished, [&] { ++finished; });
    // Runs inside the delivery. The dialog must still be visible here, which shows that Apply
    // broadcasts before it closes.
    recorder.during = [&] {
        EXPECT_TRUE(watched->isVisible());
        watched->close();
        EXPECT_FALSE(watched->isVisible());
    };
    d->SaveBtn->click();
    ASSERT_EQ(recorder.heard.size(), 2u);
    // The title typed goes with the flag, for the page entry.
    EXPECT_EQ(recorder.heard[1].second, QVariantList({path("src/new.html"), 1, "Getting Started"}));
    ASSERT_TRUE(watched);
    EXPECT_EQ(finished, 1);
    // Closing a dialog rejects it, and that came first. The result stays Rejected with one
    // finished signal although the page was applied, so the result does not tell whether a file
    // was written.
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

// Ways 0 to 2 must close the dialog. Way 3 types a plain W into the title field and must not, so
// the shortcut depends on Ctrl.
TEST_F(HTMLDefWinTest, CancelAndCtrlWWriteNothingAndReturnApplies) {
    for (int way = 0; way < 4; ++way) {
        HTMLDefWin* d = dialog();
        if (way == 0)
            d->CloseBtn->click();
        else if (way == 1)
            QTest::keyClick(d, Qt::Key_W, Qt::ControlModifier);
        else if (way == 2)
            QTest::keyClick(d, Qt::Key_Escape);
        else
            QTest::keyClick(d->TitleField, Qt::Key_W);
        if (way < 3)
            EXPECT_FALSE(d->isVisible()) << way;
        else
            EXPECT_TRUE(d->isVisible());
    }
    EXPECT_FALSE(QFileInfo::exists(path("src/new.html")));
    EXPECT_TRUE(recorder.heard.empty());

    HTMLDefWin* d = dialog();
    // Return in the title field reaches the default button, so it applies just as a click would.
    QTest::keyClick(d->TitleField, Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(QFileInfo::exists(path("src/new.html")));
}
