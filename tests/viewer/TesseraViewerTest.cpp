#include "app/Pictures.h"
#include "core/ExternalUrl.h"
#include "core/QPGlobals.h"
#include "publish/common/PublishProject.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraGlobals.h"
#include "viewer/TesseraViewer.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Waits for the view's next finished load; false after the time limit.
bool waitLoad(TesseraViewer* v, int ms = 20000) {
    QEventLoop loop;
    bool done = false;
    const auto c = QObject::connect(v->HelpView, &QWebEngineView::loadFinished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    // Let the viewer's own handler run first.
    QCoreApplication::processEvents();
    return done;
}

QString js(TesseraViewer* v, const QString& script) {
    QEventLoop loop;
    QString result;
    v->HelpView->page()->runJavaScript(script, [&](const QVariant& r) {
        result = r.toString();
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

class TesseraViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = PublishProject::read(testfiles::fixture("publish/webproject/Tessera.qpj"));
        source = project.sourceFolder;
        TesseraGlobals::createEngine();
        TesseraGlobals::setGeometry(700, 400, 80, 50);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TesseraViewer*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TesseraGlobals::Tessera.reset();
    }

    TesseraViewer* run(const QString& folder, const QString& page, const XmlRef& toc) {
        TesseraGlobals::Tessera->HelpFolder = folder;
        TesseraGlobals::Tessera->HelpTitle = "Preview";
        TesseraGlobals::Tessera->Run(page, toc);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TesseraViewer*>(w); v && v->isVisible())
                return v;
        return nullptr;
    }

    PublishProject project;
    QString source;
};

}  // namespace

TEST_F(TesseraViewerTest, PreviewContentsIndexSearchAndHistory) {
    TesseraViewer* v = run(source, source + "/welcome.html", project.helpbook);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(v->windowTitle(), "Preview");
    EXPECT_EQ(v->geometry(), QRect(50, 80, 700, 400));
    // Contents: the page's row selected.
    ASSERT_NE(v->HelpList->currentItem(), nullptr);
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Welcome");
    EXPECT_EQ(v->history().count(), 1);
    EXPECT_FALSE(v->history().canGoBack());
    // Chapters open and close with their book picture.
    QTreeWidgetItem* guide = v->HelpList->topLevelItem(1);
    ASSERT_NE(guide, nullptr);
    guide->setExpanded(true);
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    EXPECT_EQ(image(guide->icon(0)), image(Pictures::icon("bookblueopen")));
    guide->setExpanded(false);
    EXPECT_EQ(image(guide->icon(0)), image(Pictures::icon("bookblue")));
    EXPECT_NE(image(Pictures::icon("bookblue")), image(Pictures::icon("bookblueopen")));
    EXPECT_EQ(v->buildHistoryMenu(), nullptr);

    // Index: type-ahead scrolls; a row opens its page and the contents follow.
    v->TabSelected(1);
    v->IndexField->setText("ADV");
    const int row = int(v->IndexList->row(v->IndexList->findItems("advanced", Qt::MatchExactly).value(0)));
    ASSERT_GE(row, 0);
    v->IndexList->setCurrentRow(row);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("Guide/Advanced/deep.html"));
    ASSERT_NE(v->HelpList->currentItem(), nullptr);
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Deep Dive");
    EXPECT_EQ(v->history().count(), 2);
    EXPECT_TRUE(v->history().canGoBack());

    // Search with highlight.
    v->TabSelected(2);
    v->SearchField->setText("introduction");
    v->StartSearch();
    ASSERT_GE(v->SearchList->count(), 1);
    EXPECT_EQ(v->SearchList->item(0)->text(), "Introduction");
    v->SearchList->setCurrentRow(0);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownHighlighted());
    EXPECT_EQ(js(v, "document.querySelectorAll('span[style*=\"FFFF66\"]').length > 0"), "true");
    EXPECT_EQ(v->history().count(), 3);

    // Back, Next, Home and the history menu.
    v->BtnBack_MouseDown();
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("deep.html"));
    EXPECT_TRUE(v->history().canGoNext());
    v->BtnNext_MouseDown();
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("Guide/intro.html"));
    v->BtnHome_MouseDown();
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("welcome.html"));
    QMenu* menu = v->buildHistoryMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[0]->text(), "Welcome");
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    menu->actions()[2]->trigger();  // "Deep Dive"
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("deep.html"));
    EXPECT_EQ(v->history().count(), 5);
    delete menu;
}

TEST_F(TesseraViewerTest, PageReachedByALinkJoinsTheHistory) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/a.html", "<html><body><a id=\"go\" href=\"b.html\">next</a></body></html>");
    testfiles::write(tmp.path() + "/b.html", "<html><body>B</body></html>");
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string("<helpbook name=\"L\"><page name=\"Page A\" source=\"a.html\"/>"
                     "<page name=\"Page B\" source=\"b.html\"/></helpbook>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/a.html", XmlRef(doc, doc->child("helpbook")));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    js(v, "document.getElementById('go').click(); true");
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(v->history().count(), 2);
    EXPECT_EQ(v->history().titles().value(0), "Page B");
    ASSERT_NE(v->HelpList->currentItem(), nullptr);
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Page B");
}

TEST_F(TesseraViewerTest, ExternalAndScriptLinksLeaveThroughTheirHooks) {
    QStringList opened;
    ExternalUrl::opener() = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    TesseraViewer v;
    EXPECT_FALSE(v.HelpView_CancelLoad(QUrl("https://example.com/x")));
    EXPECT_TRUE(v.HelpView_CancelLoad(QUrl::fromLocalFile("/tmp/page.html?x=http://y")));
    {
        ScriptedPrompts prompts;
        prompts.answer(1);
        EXPECT_FALSE(v.HelpView_CancelLoad(QUrl("javascript://x")));
        EXPECT_EQ(prompts.alerts().size(), 1u);
    }
    EXPECT_EQ(opened, QStringList({"https://example.com/x"}));
    v.HelpView_StatusChanged("http://example.com/");
    EXPECT_EQ(v.StatusLabel->text(), "http://example.com/");
    v.HelpView_StatusChanged("x.html#TSScript:go");
    EXPECT_EQ(v.StatusLabel->text(), "Click to Run Script");
    v.HelpView_StatusChanged("file:///tmp/x.html");
    EXPECT_EQ(v.StatusLabel->text(), "");
    ExternalUrl::opener() = nullptr;
}

TEST_F(TesseraViewerTest, LargeHighlightedPageLoadsAsItsFile) {
    QTemporaryDir tmp;
    QByteArray big = "<html><body><p>needle</p>";
    big += QByteArray(2 * 1024 * 1024 + 100, 'x');
    big += "</body></html>";
    testfiles::write(tmp.path() + "/big.html", big);
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string("<helpbook name=\"L\"><page name=\"Big\" source=\"big.html\"/></helpbook>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/big.html", XmlRef(doc, doc->child("helpbook")));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    v->SearchField->setText("needle");
    v->StartSearch();
    ASSERT_EQ(v->SearchList->count(), 1);
    v->SearchList->setCurrentRow(0);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_FALSE(v->shownHighlighted());
    EXPECT_EQ(v->HelpView->url(), QUrl::fromLocalFile(tmp.path() + "/big.html"));
}

TEST_F(TesseraViewerTest, MissingHelpFolderShowsNoWindow) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    EXPECT_EQ(run("/nonexistent/Source", QString(), project.helpbook), nullptr);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The Help System encounted a problem.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "The \"Source\" folder is missing! This folder must remain in the same directory as the application.");
    EXPECT_EQ(TesseraGlobals::TSHelpWidth, 700);
}

TEST_F(TesseraViewerTest, ListTextSizeAndCredits) {
    TesseraViewer v;
    v.SetFontSize(8);
    EXPECT_EQ(v.StatusLabel->font().pixelSize(), 11);
    v.SetFontSize(16);
    EXPECT_EQ(v.IndexField->font().pixelSize(), 16);
    v.BtnLarger->click();
    EXPECT_EQ(v.StatusLabel->font().pixelSize(), 16);
    v.BtnSmaller->click();
    EXPECT_EQ(v.HelpList->font().pixelSize(), 15);
    QStringList opened;
    ExternalUrl::opener() = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    ScriptedPrompts prompts;
    prompts.answer(1);
    v.SearchField->setText("Tessera CREDITS");
    v.StartSearch();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Tessera 4");
    EXPECT_EQ(opened, QStringList({"https://www.quillpath.app/tessera/"}));
    ExternalUrl::opener() = nullptr;
}

TEST_F(TesseraViewerTest, Screenshot) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    TesseraViewer* v = run(source, source + "/Guide/intro.html", project.helpbook);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    QDir().mkpath(folder);
    v->grab().save(folder + "/tesseraviewer.png");
}
