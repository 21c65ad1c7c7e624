/*
 * Tests the internet search window: how it turns site and keywords into an address, passes that to
 * the system or to a new link editor, and manages its single instance. Two process-wide hooks are
 * replaced, one that finds the project window and one that opens addresses, so no real project
 * window or browser takes part. Answers to modal dialogs are queued before the click that raises
 * them, because the click does not return until the dialog is done. The search window outlives the
 * call that shows it, so the fixture deletes leftovers after each test.
 */
#include "app/MenuBars.h"
#include "core/ExternalUrl.h"
#include "items/FarsightWin.h"
#include "core/Mnemonics.h"
#include "items/SearchSites.h"
#include "items/WorkDocWin.h"
#include "items/WorkURLWin.h"

#include "ItemsFixture.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

namespace {

// Captures what would be handed to the system.
class OpenedUrls {
public:
    // Keeps the previous opener for the destructor to put back. The new one captures this object,
    // so it must not stay installed longer than the object lives.
    OpenedUrls() : m_saved(ExternalUrl::opener()) {
        ExternalUrl::opener() = [this](const QUrl& url) {
            urls << url.toString(QUrl::FullyEncoded);
            return true;
        };
    }
    ~OpenedUrls() { ExternalUrl::opener() = m_saved; }
    QStringList urls;

private:
    std::function<bool(const QUrl&)> m_saved;
};

class Farsight : public ::testing::Test {
protected:
    void SetUp() override {
        doc = parseProject();
        // The hook reads projectOpen at the time of the call, so a test can close the project
        // halfway through. It captures the fixture and has to be cleared in TearDown.
        FarsightWin::findProjectWindow = [this]() -> std::optional<FarsightWin::Target> {
            if (!projectOpen)
                return std::nullopt;
            return FarsightWin::Target{&projectWindow, select(doc, "//Workshop"), nullptr};
        };
    }
    void TearDown() override {
        FarsightWin::findProjectWindow = nullptr;
        // A window left open would be returned by the next test's showSearch. The QPointers turn
        // null if deleting one window takes another with it, and deleting null does nothing.
        QList<QPointer<FarsightWin>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* search = qobject_cast<FarsightWin*>(w))
                open << search;
        for (const QPointer<FarsightWin>& search : open)
            delete search.data();
    }

    std::shared_ptr<pugi::xml_document> doc;
    QWidget projectWindow;
    bool projectOpen = true;
    BroadcastRecorder broadcasts;
};

TEST_F(Farsight, SaveSearchUrlFillsNewLinkEditor) {
    ScriptedPrompts prompts;
    FarsightWin* win = FarsightWin::showSearch();
    EXPECT_EQ(win->windowTitle(), "Internet Search");
    EXPECT_EQ(win->SitesPMenu->count(), 13);
    EXPECT_EQ(win->SitesPMenu->currentIndex(), 0);
    win->SitesPMenu->setCurrentIndex(3);
    win->SearchField->setText("C++ a&b #tag");
    const QString query = SearchSites::GetQueryString(3, "C++ a&b #tag");
    // Plus, blank, ampersand and hash become %2B, %20, %26 and %23; left bare, they would change
    // the meaning of the address instead of being searched for.
    EXPECT_EQ(query, SearchSites::settings().wikipedia +
                         "/wiki/Special:Search?search=C%2B%2B%20a%26b%20%23tag");
    prompts.answer([&](QDialog* dialog) {
        auto* w = qobject_cast<WorkURLWin*>(dialog);
        EXPECT_NE(w, nullptr);
        // EXPECT_NE does not leave the script, so this return guards the uses of w below.
        if (!w)
            return int(QDialog::Rejected);
        EXPECT_EQ(w->parentWidget(), &projectWindow);
        EXPECT_EQ(w->windowTitle(), "New URL");
        EXPECT_TRUE(w->newurlrec);
        EXPECT_EQ(w->URLField->text(), query);
        // The target names the Workshop and no category, and the menu then stands on Notes.
        EXPECT_EQ(w->ParentPMenu->currentText(), "Notes");
        EXPECT_EQ(w->TitleField->text(), "");
        w->TitleField->setText("Search");
        w->SaveBtn->click();
        return w->result();
    });
    win->SaveBtn->click();
    EXPECT_TRUE(prompts.allAnswered());
    const pugi::xml_node item = select(doc, "//Category[@name='Notes']")->last_child();
    EXPECT_STREQ(item.name(), "URLItem");
    EXPECT_EQ(QString::fromUtf8(item.child("Url").attribute("link").value()), query);
    ASSERT_EQ(broadcasts.messages.size(), 1u);
    EXPECT_EQ(broadcasts.messages[0].code, 301);
    // The search window stays open with its site and keywords.
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->SitesPMenu->currentIndex(), 3);
}

TEST_F(Farsight, OpensOnTheKeywordFieldWithButtonsInReadingOrder) {
    ScriptedPrompts prompts;
    FarsightWin* win = FarsightWin::showSearch();
    // QApplication::focusWidget gives a widget only while a window of the program is active, and
    // the key clicks below depend on it.
    QApplication::setActiveWindow(win);
    QCoreApplication::processEvents();
    ASSERT_EQ(win->focusWidget(), win->SearchField);
    // A typed keyword goes to the field; the site stays as it was.
    QTest::keyClicks(QApplication::focusWidget(), "web");
    EXPECT_EQ(win->SearchField->text(), "web");
    EXPECT_EQ(win->SitesPMenu->currentIndex(), 0);
    // Tab visits the buttons from left to right.
    QList<QWidget*> order;
    // The focus chain is a ring, so the walk ends when it comes back to the keyword field.
    for (QWidget* w = win->SearchField->nextInFocusChain(); w && w != win->SearchField; w = w->nextInFocusChain())
        if (qobject_cast<QPushButton*>(w))
            order << w;
    ASSERT_EQ(order.size(), 3);
    // Positions are mapped to the window because x() counts from each button's own parent.
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->mapTo(win, QPoint()).x(), order[i]->mapTo(win, QPoint()).x());
    // Each button has a letter of its own.
    QSet<QChar> letters;
    for (QPushButton* b : {win->SaveBtn, win->CancelBtn, win->SearchBtn}) {
        const QChar letter = mnemonicOf(b->text());
        EXPECT_FALSE(letter.isNull()) << b->text().toStdString();
        letters.insert(letter);
    }
    EXPECT_EQ(letters.size(), 3);
}

TEST_F(Farsight, KeywordCheckAndNoProject) {
    ScriptedPrompts prompts;
    OpenedUrls opened;
    FarsightWin* win = FarsightWin::showSearch();
    // Four answers: two refused texts, each tried with Search and with Save.
    prompts.answer(1).answer(1).answer(1).answer(1);
    for (const char* text : {"", " "}) {
        win->SearchField->setText(text);
        win->SearchBtn->click();
        win->SaveBtn->click();
    }
    ASSERT_EQ(prompts.alerts().size(), 4u);
    EXPECT_EQ(prompts.alerts()[0].message, "Please enter keyword(s).");
    EXPECT_EQ(prompts.alerts()[0].explanation, "Type your keywords in the search field.");
    EXPECT_TRUE(opened.urls.isEmpty());

    // Two spaces pass; with no project window Save does nothing.
    projectOpen = false;
    win->SearchField->setText("  ");
    win->SaveBtn->click();
    win->SearchBtn->click();
    // Still four prompts, so neither click on the two blanks raised one. The address below carries
    // both as %20%20, untrimmed.
    EXPECT_EQ(prompts.asked().size(), 4u);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], SearchSites::settings().google + "/search?q=%20%20");
}

// Counts the entries instead of looking for one, so that a second showSearch adding a duplicate
// would be noticed.
int searchEntries() {
    int count = 0;
    for (QAction* a : MenuBasic().menu("ViewMenu")->actions())
        count += a->text() == "Internet Search";
    return count;
}

TEST_F(Farsight, WindowMenuEntryWhileOpen) {
    EXPECT_EQ(searchEntries(), 0);
    FarsightWin* win = FarsightWin::showSearch();
    FarsightWin::showSearch();
    EXPECT_EQ(searchEntries(), 1);
    win->CancelBtn->click();
    EXPECT_EQ(searchEntries(), 0);
}

TEST_F(Farsight, SingleWindowAndCtrlWCloses) {
    FarsightWin* first = FarsightWin::showSearch();
    EXPECT_EQ(FarsightWin::showSearch(), first);
    QPointer<FarsightWin> guard(first);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, QStringLiteral("w"));
    // Sent to the field, where the focus normally is, to show that the shortcut works from inside
    // a child widget.
    QApplication::sendEvent(first->SearchField, &press);
    EXPECT_FALSE(first->isVisible());
    QApplication::processEvents();
    // Deferred deletion normally waits for a return to the event loop, which a test does not make,
    // so it is forced here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // Not compared with first: the freed address may be used again for the new window.
    FarsightWin* second = FarsightWin::showSearch();
    EXPECT_NE(second, nullptr);
}

TEST(ExternalUrls, EditorButtons) {
    ScriptedPrompts prompts;
    OpenedUrls opened;
    WorkDocWin doc;
    // With both fields empty, neither button opens an address or needs an answer.
    doc.URLBtn->click();
    doc.EmailBtn->click();
    EXPECT_TRUE(opened.urls.isEmpty());
    doc.EmailField->setText("ann smith@example.org");
    doc.EmailBtn->click();
    doc.URLField->setText("file:///home");
    // One answer for the refused file address and one for the bare preset; the mail address
    // passes, its blank sent as %20.
    prompts.answer(1).answer(1);
    doc.URLBtn->click();
    // The link editor's preset "http://" names no host: refused too.
    WorkURLWin url;
    url.URLBtn->click();
    EXPECT_EQ(opened.urls, QStringList{"mailto:ann%20smith@example.org"});
    ASSERT_EQ(prompts.alerts().size(), 2u);
    EXPECT_TRUE(prompts.alerts()[0].message.contains("file:///home"));
    EXPECT_TRUE(prompts.alerts()[1].message.contains("\"http://\""));
}

}  // namespace
