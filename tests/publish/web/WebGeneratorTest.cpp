/*
 * Exercises the web help generator end to end: most tests build a job, run a WebGenerator on it
 * and check the outcome, the files in a temporary output folder, the alerts shown and the finish
 * texts. Jobs come from the stored fixture project or from a small XML table of contents, with the
 * options adjusted by a callback. The generator also reads and writes process-wide QPGlobals
 * values, so these are set again before each test. Where alerts are expected, the scripted prompts
 * and their answers must be in place before the run starts. A few tests call single steps or icon
 * getters without a full run.
 */
#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "publish/common/PublishProject.h"
#include "publish/web/WebGenerator.h"
#include "support/CraftedBackups.h"
#include "support/Golden.h"
#include "support/KilledWrite.h"
#include "support/LinksOut.h"
#include "support/ScriptedPrompts.h"
#include "support/SourceNames.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QMap>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Both job builders put this in the job, so the stored expected files are compared with output
// made under this version.
const QString kVersion = QStringLiteral("9.9");

QString fixtureProject() {
    return testfiles::fixture("publish/webproject/Fixture.qpj");
}

// GoogleTest builds a new object of this class for each test, so every test has its own temporary
// folder. Only the QPGlobals values carry over from one test to the next.
class WebGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPGlobals::qppubset = 1;
        // A value of 1 keeps items whose names start with a dot or an underscore, and CVS folders;
        // 0 leaves them out. OmissionSettingsAndTheLogoCopy changes these, so they must be set
        // again here.
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::defhfext = ".html";
        // Starts as false, so a test that finds it true knows its own run set it, and a refused or
        // stopped run can be seen to leave it alone.
        QPGlobals::pubfinsuccess = false;
        out = tmp.filePath("Help");
        // The output folder has to exist before the generator writes.
        // RefusedWritesFailTheirStepsAndAreToldInOneAlert relies on page writes failing when it
        // does not.
        QDir().mkpath(out);
    }

    WebPublishJob fixtureJob(const std::function<void(WebOptions&)>& tweak = {}) {
        // Kept in the member, not in a local, because GoldenOutputs needs project.sourceFolder
        // after the job is built. Each call reads the project again, so no tweak carries over to
        // the next job.
        project = PublishProject::read(fixtureProject());
        WebPublishJob job;
        job.settings = project.settings("WebHelp");
        job.options = WebOptions::load(job.settings);
        // The tweak comes after the project's own settings are loaded, so it overrides them. The
        // default argument is an empty std::function, which would throw if called, hence the test.
        if (tweak)
            tweak(job.options);
        job.helpbook = project.helpbook;
        job.sourceFolder = project.sourceFolder;
        job.outputFolder = out;
        job.version = kVersion;
        return job;
    }

    // A job over a table of contents given as XML, with an empty source folder.
    WebPublishJob tocJob(const char* xml, const std::function<void(WebOptions&)>& tweak = {}) {
        auto doc = XmlRef::newDocument();
        // EXPECT, not ASSERT: the ASSERT macros return without a value and so do not compile in a
        // function that returns a job.
        EXPECT_TRUE(doc->load_string(xml));
        WebPublishJob job;
        job.options = WebOptions::defaults();
        // A run refuses an empty text title, so one is set here. It is set before the tweak, which
        // lets a test clear it again to provoke that refusal.
        job.options.logoText = "Help";
        if (tweak)
            tweak(job.options);
        // The node belongs to doc, which is a local of this function, so the two are handed over
        // together and the job can still use the book after the return.
        job.helpbook = XmlRef(doc, doc->child("helpbook"));
        // Every job built in one test shares this folder, and it is not emptied here. A test that
        // builds several jobs must remove files of an earlier round itself if they would matter.
        job.sourceFolder = tmp.filePath("Source");
        QDir().mkpath(job.sourceFolder);
        job.outputFolder = out;
        job.version = kVersion;
        return job;
    }

    // Deletes its folder when the test object is destroyed, and with it the output, the source
    // folder and any twins or logos placed beside them.
    QTemporaryDir tmp;
    QString out;
    PublishProject project;
};

}  // namespace

TEST_F(WebGeneratorTest, GoldenOutputs) {
    // Each name picks the stored set of expected files that its output is compared with, and
    // labels failures. The empty function runs the fixture with its settings as loaded.
    const std::pair<const char*, std::function<void(WebOptions&)>> variants[] = {
        {"default", {}},
        {"notoolbar", [](WebOptions& o) { o.removeToolbar = true; }},
        {"html32", [](WebOptions& o) { o.htmlFlavour = 1; }},
        {"utf8", [](WebOptions& o) { o.charSet = 5; }},
    };
    for (const auto& [name, tweak] : variants) {
        // Files left by the previous variant would otherwise mix with this one's output in the
        // comparison.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScriptedPrompts prompts;
        WebGenerator generator(fixtureJob(tweak));
        ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished) << name;
        EXPECT_TRUE(prompts.alerts().empty()) << name;
        EXPECT_FALSE(generator.failures().any()) << name;
        // The source folder is known here only because fixtureJob filled the project member a few
        // lines above.
        golden::expectGolden(out, project.sourceFolder, name);
    }
}

TEST_F(WebGeneratorTest, FinishStateOfACompleteRun) {
    ScriptedPrompts prompts;
    WebGenerator generator(fixtureJob());
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_EQ(QPGlobals::pubfintext1, "Publication is complete! Your new Web-based Help system is now ready to use.");
    EXPECT_EQ(QPGlobals::pubfintext2,
              "See \"Context-Sensitive Help.txt\" (in your help folder) and the Quillpath User Guide for details on "
              "how to use your new help system.");
    EXPECT_EQ(QPGlobals::pubfinfolder, out);
    // The fixture's element is loaded with "Save Current Settings" checked.
    ASSERT_TRUE(generator.broadcast());
    // The ASSERT before this ends the test if there is no broadcast, so the pointer is not
    // followed when null.
    EXPECT_EQ(generator.broadcast()->code, LKDataCaster::MsgPublisherSettingsSaved);
}

// A source page torn by a writer killed inside its write in place is put
// back by the run's walk, published whole, and named in the finish message.
TEST_F(WebGeneratorTest, APageTornByAKilledWriteIsPutBackPublishedWholeAndNamed) {
    ScriptedPrompts prompts;
    const WebPublishJob job = tocJob(R"(<helpbook name="Book"><page name="One" source="one.htm"/></helpbook>)");
    const QString page = job.sourceFolder + "/one.htm";
    const QByteArray old = "<html><body><p>The whole old page.</p></body></html>\n";
    ASSERT_TRUE(testfiles::write(page, old));
    // A second hard link gives the file two names. Replacing the page by a rename would part them,
    // while a write in place keeps both names on one file, which is the kind of write this test
    // interrupts.
    ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(tmp.filePath("twin.htm")).constData()), 0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, "<h1>"));
    // Proves the killed write really damaged the page. Without this the later checks could pass
    // with nothing having been put back.
    ASSERT_NE(testfiles::read(page), old);

    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    // The note must be the last paragraph of the finish text, set off by a blank line, and give
    // the page's full path.
    EXPECT_TRUE(QPGlobals::pubfintext2.endsWith("\n\n" + page + " was put back as it was before a save that did not finish."))
        << QPGlobals::pubfintext2.toStdString();
    // The source page itself has to be repaired, not only the copy that is published.
    EXPECT_EQ(testfiles::read(page), old);
    QStringList published;
    // Searches at any depth, so the test does not depend on where below the output folder the copy
    // lands.
    for (QDirIterator it(out, {"one.htm"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        published << it.next();
    // An empty list would make the loop below pass without comparing anything.
    ASSERT_FALSE(published.isEmpty());
    for (const QString& copy : published)
        EXPECT_EQ(testfiles::read(copy), old) << copy.toStdString();
}

// A received project's source folder holding crafted backups, published
// and then the user's own folder listed: no byte of the user's folder
// changes, nothing is carried into the program's own folder, and nothing
// told names the user's folder.
TEST_F(WebGeneratorTest, CraftedBackupsInAReceivedSourceFolderNeverActOutsideIt) {
    using namespace crafted;
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.what);
        Received r;
        form.make(r);
        // Both snapshots are taken after the form has been planted, so the comparisons show only
        // what the run and the later listing change.
        const QMap<QString, QByteArray> mine = snapshot(r.mine);
        const QMap<QString, QByteArray> own = snapshot(ownFolder());
        PutBackPrompts prompts;
        WebPublishJob job = tocJob(R"(<helpbook name="Book"><page name="One" source="page.htm"/></helpbook>)");
        // Replaces the empty source folder from tocJob, so the run walks the folder with the
        // crafted backups.
        job.sourceFolder = r.received;
        WebGenerator generator(job);
        ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
        PageBackup::Outcome listed;
        // Lists the user's own folder, as happens when it is opened after the run. The outcome is
        // then presented, so anything it tells also ends up among the alerts checked below.
        listFolderSorted(r.mine, &listed);
        PageBackup::present(listed);
        EXPECT_EQ(snapshot(r.mine), mine);
        const QMap<QString, QByteArray> ownAfter = snapshot(ownFolder());
        // For a file that was not there before, own.value gives an empty array, so a new file with
        // content fails. The exception is a form that sets a backup aside: files under the kept
        // folder may then appear or change.
        for (auto it = ownAfter.begin(); it != ownAfter.end(); ++it)
            EXPECT_TRUE(own.value(it.key()) == it.value() ||
                        (form.setAside && it.key().startsWith(QFile::decodeName(PageBackup::keptFolder(false)))))
                << it.key().toStdString();
        EXPECT_FALSE(QPGlobals::pubfintext2.contains(r.mine)) << QPGlobals::pubfintext2.toStdString();
        for (const Prompts::Alert& alert : prompts.alerts)
            EXPECT_FALSE((alert.message + alert.explanation).contains(r.mine)) << alert.message.toStdString();
    }
}

// The same whatever the page's path holds (blanks, "&", "%", "#", non-ASCII
// letters, an escape's text).
TEST_F(WebGeneratorTest, TornPagesAtAnyNameArePutBackPublishedWholeAndNamed) {
    ScriptedPrompts prompts;
    // The temporary byte array lives until the end of this statement, which is long enough because
    // tocJob parses the text before it returns.
    const WebPublishJob job = tocJob(sourcenames::helpbook().toUtf8().constData());
    sourcenames::TornPages torn;
    // Planting has to follow tocJob, which creates the source folder being filled. The twins go
    // outside that folder, so they are not published as pages.
    ASSERT_TRUE(torn.plant(job.sourceFolder, tmp.filePath("twins")));
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    sourcenames::expectPutBackAndCopied(torn, out, QPGlobals::pubfintext2);
}

// The contents, index and search links to pages whose paths hold blanks,
// "&", "%", "#", non-ASCII letters or an escape's text each lead to the
// page's copy, as a browser reads the link.
TEST_F(WebGeneratorTest, LinksToPagesAtAnyNameLeadToTheirCopies) {
    ScriptedPrompts prompts;
    QString toc = sourcenames::helpbook();
    // Gives every page the same keyword. Without one a page gets no row in the keyword index, and
    // its index link could not be checked.
    toc.replace("/>", " key=\"word\"/>");
    const WebPublishJob job = tocJob(toc.toUtf8().constData());
    for (const sourcenames::Row& row : sourcenames::rows())
        ASSERT_TRUE(testfiles::write(job.sourceFolder + '/' + row.path, "<p>page</p>"));
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    // Every link of the generated pages and scripts at the output's top, as
    // the browser takes it to a path.
    QMap<QString, QStringList> linked;  // path, where from
    // The first branch takes href and src values and needs the closing quote before any "#", so a
    // link with a fragment or a bare "#" is not matched. A page with "#" in its name therefore
    // counts only if the link escapes it. The second branch takes the path entries of the search
    // script.
    const QRegularExpression links(R"re((?:href|src)="([^"#]*)"|path\[\d+\]="([^"]*)")re");
    for (const QString& name : QDir(out).entryList({"*.html", "*.js"}, QDir::Files)) {
        const QString text = QString::fromUtf8(testfiles::read(out + '/' + name));
        for (auto it = links.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QString value = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
            // The order follows a browser: character references first, then percent escapes. A
            // file named "&amp;.htm" may be linked as "%26amp;.htm", which decodes to the right
            // name this way round; the other order would give "&.htm".
            value.replace("&amp;", "&");
            linked[QUrl::fromPercentEncoding(value.toUtf8())] << name;
        }
    }
    for (const sourcenames::Row& row : sourcenames::rows()) {
        EXPECT_TRUE(QFileInfo(out + '/' + row.path).isFile()) << row.label;
        // The contents page, the index page and the search data.
        EXPECT_GE(linked.value(row.path).size(), 3) << row.label << ": " << linked.value(row.path).join(", ").toStdString();
    }
    // The check in the other direction: every page link that was collected must lead to an
    // existing file. Images, scripts and other targets are passed over.
    for (auto it = linked.begin(); it != linked.end(); ++it) {
        if (it.key().endsWith(".html") || it.key().endsWith(".htm")) {
            EXPECT_TRUE(QFileInfo(out + '/' + it.key()).isFile())
                << it.key().toStdString() << " from " << it.value().join(", ").toStdString();
        }
    }
}

TEST_F(WebGeneratorTest, HandWrittenChapterPage) {
    // Chapters A (holding A1 and A2) and B: the page of A1 is chapter 2's.
    ScriptedPrompts prompts;
    WebGenerator generator(tocJob("<helpbook><chapter name=\"A\"><chapter name=\"A1\"/><chapter name=\"A2\"/>"
                                  "</chapter><chapter name=\"B\"/></helpbook>"));
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    EXPECT_EQ(testfiles::read(out + "/toc2.html"), testfiles::read(testfiles::fixture("publish/hand/toc2.html")));
    // The top list is toc.html and chapters are numbered in document order, children before the
    // next sibling: A is 1, A1 is 2, A2 is 3 and B is 4. Four chapters therefore leave no
    // toc5.html.
    for (const char* f : {"toc.html", "toc1.html", "toc3.html", "toc4.html"})
        EXPECT_TRUE(QFileInfo::exists(out + "/" + f)) << f;
    EXPECT_FALSE(QFileInfo::exists(out + "/toc5.html"));
}

TEST_F(WebGeneratorTest, HandWrittenToolbarAndEmptyContextList) {
    ScriptedPrompts prompts;
    WebPublishJob job = tocJob("<helpbook/>");
    // A full run would refuse this empty title. The toolbar step is called directly below, so that
    // check is not reached.
    job.options.logoText.clear();
    WebGenerator toolbar(job);
    toolbar.SaveNavBar();
    EXPECT_EQ(testfiles::read(out + "/qptoolbar_i.html"),
              testfiles::read(testfiles::fixture("publish/hand/qptoolbar_i.html")));

    WebGenerator empty(tocJob("<helpbook/>"));
    ASSERT_EQ(empty.run(), WebGenerator::Outcome::Finished);
    EXPECT_EQ(testfiles::read(out + "/Context-Sensitive Help.txt"),
              testfiles::read(testfiles::fixture("publish/hand/Context-Sensitive Help.txt")));
    // The main frameset takes the first page of the book, and a book without pages has none to
    // show, so the run finishes without index.html.
    EXPECT_FALSE(QFileInfo::exists(out + "/index.html"));
}

TEST_F(WebGeneratorTest, RequiredOptionsRefuseBeforeWriting) {
    // Each case holds the expected message, the expected end of the explanation (null when it is
    // not checked) and the change that causes the refusal. The first and third show that a field
    // is still required when the option hiding it is on: the logo file with removeLogo, the Search
    // tab with removeToolbar.
    const std::tuple<const char*, const char*, std::function<void(WebOptions&)>> cases[] = {
        {"Logo image has not yet been defined.", nullptr,
         [](WebOptions& o) { o.logoImage = true; o.removeLogo = true; }},
        // The detail names the empty fields.
        {"One or more fields are incomplete.", "Empty: Text Title, Index tab.",
         [](WebOptions& o) { o.logoText.clear(); o.tabIndex.clear(); }},
        {"One or more fields are incomplete.", "Empty: Search tab.",
         [](WebOptions& o) { o.removeToolbar = true; o.tabSearch.clear(); }},
    };
    for (const auto& [message, detail, tweak] : cases) {
        ScriptedPrompts prompts;
        prompts.answer(1);
        WebGenerator generator(tocJob("<helpbook/>", tweak));
        EXPECT_EQ(generator.run(), WebGenerator::Outcome::Refused);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, message);
        if (detail) {
            EXPECT_TRUE(prompts.alerts()[0].explanation.endsWith(detail))
                << prompts.alerts()[0].explanation.toStdString();
        }
        // The options are checked before anything is written, so the folder must still be as empty
        // as SetUp or the previous case left it.
        EXPECT_TRUE(QDir(out).isEmpty());
        EXPECT_FALSE(QPGlobals::pubfinsuccess);
    }
    ScriptedPrompts prompts;
    WebGenerator blank(tocJob("<helpbook/>", [](WebOptions& o) { o.tabSearch = " "; }));
    EXPECT_EQ(blank.run(), WebGenerator::Outcome::Finished);  // one blank is a label
}

TEST_F(WebGeneratorTest, ABadLinkStopsTheRunWithoutWriting) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    RecordingProgress progress;
    // Nothing was written to the source folder, so gone.html does not exist and the page's link is
    // bad. Unlike a missing option, which gives Refused, this ends the run as Stopped.
    WebGenerator generator(tocJob("<helpbook><page name=\"Gone\" source=\"gone.html\"/></helpbook>"), progress);
    EXPECT_EQ(generator.run(), WebGenerator::Outcome::Stopped);
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_FALSE(QPGlobals::pubfinsuccess);
    // A stopped run must still leave the progress display reset, with no label and a range of 100.
    EXPECT_EQ(progress.label, "");
    EXPECT_EQ(progress.maximum, 100);
}

TEST_F(WebGeneratorTest, AFailedStepIsNamedInTheFinishTexts) {
    WebPublishJob job = tocJob("<helpbook><page name=\"P\" source=\"p.html\"/></helpbook>");
    testfiles::write(job.sourceFolder + "/p.html", "p");
    // Points at a folder that is never created, so the steps that copy shipped files fail while
    // the pages made by the generator itself are still written.
    job.componentsFolder = tmp.filePath("NoComponents");
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    ASSERT_EQ(prompts.alerts().size(), 2u);  // images and search form
    EXPECT_EQ(prompts.alerts()[0].message, "One or more required components could not be found.");
    // The flag says that the run reached its end, not that every step worked. Failed steps show
    // only in the two texts, which is why the first must no longer say "complete!".
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_FALSE(QPGlobals::pubfintext1.contains("complete!"));
    EXPECT_TRUE(QPGlobals::pubfintext2.contains("shipped components")) << QPGlobals::pubfintext2.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + "/index.html"));
}

TEST_F(WebGeneratorTest, GeneratedPagesNeverReplaceCopiedItems) {
    WebPublishJob job = tocJob("<helpbook><page name=\"Main\" source=\"a/intro.html\"/>"
                               "<page name=\"One\" source=\"b/intro.html\"/><page name=\"Two\" source=\"c/Intro.html\"/>"
                               "<chapter name=\"C\"><page name=\"Three\" source=\"a/intro.html\"/></chapter></helpbook>");
    // The last two files are in no page element but are copied with the rest of the source folder.
    // They differ only in letter case from names the generator would use, index_intro.html and
    // toc1.html.
    for (const char* f : {"a/intro.html", "b/intro.html", "c/Intro.html", "INDEX_intro.html", "TOC1.html"})
        testfiles::write(job.sourceFolder + "/" + f, QByteArray("source ") + f);
    ScriptedPrompts prompts;
    prompts.answer(1);
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    EXPECT_EQ(testfiles::read(out + "/INDEX_intro.html"), "source INDEX_intro.html");
    EXPECT_EQ(testfiles::read(out + "/TOC1.html"), "source TOC1.html");
    // Needs a file system that tells letter case apart; elsewhere the copied TOC1.html would
    // answer to this name.
    EXPECT_FALSE(QFileInfo::exists(out + "/toc1.html"));
    const QByteArray csh = testfiles::read(out + "/Context-Sensitive Help.txt");
    // The first page is always index.html. For One, index_intro.html clashes with the copied
    // INDEX_intro.html, so it becomes index_1_intro.html. Two differs from both only in case and
    // moves on to 2, and Three takes 3. Three has its own frameset although it shows the same
    // source page as Main.
    EXPECT_TRUE(csh.endsWith("index.html = Main\nindex_1_intro.html = One\nindex_2_Intro.html = Two\n"
                             "index_3_intro.html = Three\n"))
        << csh.toStdString();
    // Frameset names can move to a free number, but the chapter pages have fixed names, so the
    // clash with TOC1.html fails the step instead.
    EXPECT_EQ(generator.failures().failed(), QStringList{"CreateTOC"});
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.alerts()[0].explanation.contains("TOC1.html") ||
                prompts.alerts()[0].explanation.contains("toc1.html"));
}

TEST_F(WebGeneratorTest, KeywordIndexOrderAndMerging) {
    WebPublishJob job = tocJob(
        "<helpbook><page name=\"P1\" source=\"p1.html\" key=\"apple,Zebra,apple-pie,Apple\"/>"
        "<page name=\"P2\" source=\"p2.html\" key=\"apple, banana,\"/>"
        "<page name=\"P3\" source=\"p3.html\" key=\"\u00dcberblick\"/>"
        "<page name=\"P4\" source=\"p4.html\" key=\"Cafes,caf\u00e9,cafe\"/></helpbook>");
    for (const char* f : {"p1.html", "p2.html", "p3.html", "p4.html"})
        testfiles::write(job.sourceFolder + "/" + f, "x");
    ScriptedPrompts prompts;
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    const QString page = QString::fromLatin1(testfiles::read(out + "/qpwebdex.html"));
    QStringList rows;
    for (const QString& line : page.split('\n'))
        if (line.startsWith("<tr>"))
            rows.append(line);
    // The first link of a row carries the keyword (%2) and leads to its first page (%1). Further
    // links go in %3 and are numbered from 2.
    const QString a = "<tr><td class=\"tocpage\">&nbsp;<a href=\"%1\" target=\"qpmain\">%2</a>%3</td></tr>";
    // "Cafes" comes after "café" because an extra letter outweighs both an accent and a capital. A
    // sort by character code would put "Cafes" and "Zebra" before all the lower-case words.
    const QStringList expected{
        // The keywords as typed, in the root collation: accents and letter
        // case come after the letters themselves; a blank keyword makes no
        // row.
        // "apple" of both pages, then "Apple": one row, in that order.
        a.arg("p1.html", "apple",
              ", <a href=\"p2.html\" target=\"qpmain\">2</a>, <a href=\"p1.html\" target=\"qpmain\">3</a>"),
        a.arg("p1.html", "apple-pie", ""),
        a.arg("p2.html", "banana", ""),
        a.arg("p4.html", "cafe", ""),
        a.arg("p4.html", "caf&eacute;", ""),
        a.arg("p4.html", "Cafes", ""),
        a.arg("p3.html", "&Uuml;berblick", ""),
        a.arg("p1.html", "Zebra", ""),
    };
    // Joined into one string, so a failure shows the whole list and a missing, extra or misplaced
    // row is easy to see.
    EXPECT_EQ(rows.join("\n").toStdString(), expected.join("\n").toStdString());
}

TEST_F(WebGeneratorTest, ProjectTextIsEscapedEverywhere) {
    ScriptedPrompts prompts;
    WebGenerator generator(fixtureJob());
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    const QString title = "Quote \"it\" \\ </script> ##NAVBG##";
    const QString form = QString::fromLatin1(testfiles::read(out + "/qpsearchform.html"));
    EXPECT_FALSE(form.contains("</script> ##"));
    EXPECT_TRUE(form.contains("##NAVBG##"));  // the title's text, not replaced
    // The two closing tags are the form's own. A title written raw into the script would add a
    // third and end the script early.
    EXPECT_EQ(form.count("</script>"), 2);
    const QString toc3 = QString::fromLatin1(testfiles::read(out + "/toc3.html"));
    // Quotes need no escaping in element text, so both spellings are accepted; the angle brackets
    // must be escaped.
    EXPECT_TRUE(toc3.contains(">Quote &quot;it&quot; \\ &lt;/script&gt; ##NAVBG##</a>") ||
                toc3.contains(">Quote \"it\" \\ &lt;/script&gt; ##NAVBG##</a>"))
        << toc3.toStdString();
    Q_UNUSED(title);
    const QString csh = QString::fromUtf8(testfiles::read(out + "/Context-Sensitive Help.txt"));
    // The context list is plain text, so the quotes and angle brackets of this title stand as
    // typed.
    EXPECT_TRUE(csh.contains("index_quote.html = Quote \"it\" \\ </script> ##NAVBG##\n"));
    EXPECT_TRUE(csh.contains("index_1_intro.html = &Uuml;berblick\n"));
}

// Writes the system refuses (here: no folder to write into) fail their
// steps and are told together, once, with the system's reason.
TEST_F(WebGeneratorTest, RefusedWritesFailTheirStepsAndAreToldInOneAlert) {
    WebPublishJob job = tocJob("<helpbook><page name=\"P\" source=\"p.html\"/><chapter name=\"C\">"
                               "<page name=\"Q\" source=\"q.html\"/></chapter></helpbook>");
    // Neither "missing" nor "Help" below it is created, so each write fails with the same system
    // error.
    job.outputFolder = tmp.filePath("missing/Help");
    ScriptedPrompts prompts;
    WebGenerator generator(job);
    // Called on its own, so only the framesets and the contents pages are attempted and no other
    // step adds to the failures.
    generator.MakeTOCFiles();
    EXPECT_EQ(generator.failures().failed(), (QStringList{"CreateFrameset", "CreateTOC"}));
    EXPECT_TRUE(prompts.alerts().empty());
    // Refused writes are collected during the step and told only on request, hence no alert so
    // far. This is a copy, and the telling below is done on it.
    StepFailures told = generator.failures();
    prompts.answer(1);
    told.tellUnwritten();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    // Hides the fixture's member of the same name: the alert has to name the job's missing folder,
    // not the usual output folder.
    const QString out = job.outputFolder;
    // Two framesets, for P and Q, and two contents pages, the top list and chapter C, make the
    // four files. They share one reason, so it is given once, before the list.
    EXPECT_EQ(prompts.alerts()[0].explanation, "No such file or directory. These 4 files in " + out +
                                                   " could not be written:\nindex.html\nindex_q.html\ntoc.html\ntoc1.html");
    told.tellUnwritten();  // told once
    EXPECT_EQ(prompts.alerts().size(), 1u);
    // The list still names every frameset, as the run settled its name.
    EXPECT_EQ(generator.cslinks(), "index.html = P\nindex_q.html = Q\n");
}

TEST_F(WebGeneratorTest, IconsByColourAndRemoved) {
    // The columns are the option index, the book icon's colour and the navigation colour. Indexes
    // outside the list, such as 7 and -1, fall back to the colours of index 0.
    const std::tuple<int, const char*, const char*> colours[] = {
        {0, "blue", "gray"}, {1, "green", "blue"}, {2, "orange", "gold"}, {3, "purple", "green"},
        {4, "red", "purple"}, {7, "blue", "gray"}, {-1, "blue", "gray"},
    };
    for (const auto& [index, book, nav] : colours) {
        WebPublishJob job = tocJob("<helpbook/>");
        job.options.tocIcon = index;
        // Book icons and navigation buttons number their colours separately. In the row for 4 the
        // buttons are set to 5 instead, which must give red.
        job.options.headButtons = index == 4 ? 5 : index;
        WebGenerator g(job);
        EXPECT_TRUE(g.GetChapIcon().contains(QString("qpimages/book%1.gif").arg(book))) << index;
        EXPECT_TRUE(g.GetChapOpenIcon().contains(QString("qpimages/book%1open.gif").arg(book))) << index;
        EXPECT_EQ(g.GetNavIcon(), index == 4 ? "red" : nav) << index;
    }
    WebPublishJob job = tocJob("<helpbook/>");
    job.options.removeIcons = true;
    WebGenerator g(job);
    EXPECT_EQ(g.GetChapIcon(), "");
    EXPECT_EQ(g.GetChapOpenIcon(), "");
    EXPECT_EQ(g.GetPageIcon(), "");
}

TEST_F(WebGeneratorTest, AlternateMainNameWithoutToolbar) {
    WebPublishJob job = tocJob("<helpbook><page name=\"Start\" source=\"start.htm\"/></helpbook>", [](WebOptions& o) {
        o.altMainName = true;
        o.removeToolbar = true;
        // A blank width must not reach the frameset: the page is expected to fall back to 220, as
        // the cols check below shows.
        o.tocWidth = " ";
        o.helpTitle = "Caf\u00e9 <Help>";
    });
    testfiles::write(job.sourceFolder + "/start.htm", "s");
    ScriptedPrompts prompts;
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    EXPECT_FALSE(QFileInfo::exists(out + "/index.html"));
    const QString page = QString::fromLatin1(testfiles::read(out + "/indexhelp.html"));
    EXPECT_TRUE(page.contains("<title>Caf&eacute; &lt;Help&gt;</title>")) << page.toStdString();
    EXPECT_TRUE(page.contains("<frameset cols=\"220,*\""));
    EXPECT_FALSE(page.contains("qptoolbar"));
    // Without the toolbar the main page has a single frameset, with none nested inside it.
    EXPECT_EQ(page.count("</frameset>"), 1);
    for (const char* f : {"qptoolbar_c.html", "qpwebdex.html", "qpsearch.html", "qpsearchform.html", "qpblank.html"})
        EXPECT_FALSE(QFileInfo::exists(out + "/" + f)) << f;
    // The context list has to name the main page under its alternate name too, or the help calls
    // built from it would lead to a missing index.html.
    EXPECT_TRUE(testfiles::read(out + "/Context-Sensitive Help.txt").endsWith("\nindexhelp.html = Start\n"));
}

TEST_F(WebGeneratorTest, ATitleTheCharacterSetCannotHoldIsWrittenAsReferences) {
    // "€" is not in ISO-8859-1: every page that shows the title (the logo's
    // alternative text, the main frameset's title) is still written.
    const QString logo = tmp.filePath("Logos/logo.gif");
    // The logo only has to be an existing image file, so a small shipped one is copied to a folder
    // outside the source.
    testfiles::write(logo, testfiles::read(QStringLiteral(QP_SOURCE_DIR) + "/resources/Components/qpimages/indent.gif"));
    for (const bool toolbar : {true, false}) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScriptedPrompts prompts;
        WebGenerator generator(fixtureJob([&](WebOptions& o) {
            o.helpTitle = QString::fromUtf8("Fixture € Help");
            o.logoImage = true;
            o.logoFile = logo;
            o.logoWidth = 1;
            o.logoHeight = 1;
            o.removeToolbar = !toolbar;
            o.charSet = 0;
        }));
        ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished) << toolbar;
        EXPECT_TRUE(prompts.alerts().empty()) << toolbar;
        EXPECT_FALSE(generator.failures().any()) << toolbar;
        EXPECT_TRUE(QFileInfo::exists(out + "/logo.gif")) << toolbar;
        // The same character is written in two ways: as the number 8364 (hexadecimal 20AC) in the
        // alternative text, and by its name, &euro;, in the frameset title.
        const QByteArray alt = "<img src=\"logo.gif\" alt=\"Fixture &#8364; Help\" width=\"1\" height=\"1\"";
        // The logo sits on the toolbar pages when there is a toolbar; otherwise it moves to the
        // top list and every chapter page of the fixture.
        const QStringList pages = toolbar ? QStringList{"qptoolbar_c.html", "qptoolbar_i.html", "qptoolbar_s.html"}
                                          : QStringList{"toc.html", "toc1.html", "toc2.html", "toc3.html"};
        for (const QString& page : pages)
            EXPECT_TRUE(testfiles::read(out + "/" + page).contains(alt)) << page.toStdString();
        EXPECT_FALSE(testfiles::read(out + "/toc.html").contains("logo.gif") && toolbar);
        EXPECT_TRUE(testfiles::read(out + "/index.html").contains("<title>Fixture &euro; Help</title>"));
    }
}

TEST_F(WebGeneratorTest, OmissionSettingsAndTheLogoCopy) {
    // Each omission setting at 0 leaves its items out, at the top and below;
    // a text logo copies no logo file even with a file chosen before.
    const QString logo = tmp.filePath("Logos/logo.gif");
    testfiles::write(logo, testfiles::read(QStringLiteral(QP_SOURCE_DIR) + "/resources/Components/qpimages/indent.gif"));
    // Holds a dot, an underscore and a CVS item both at the top and below Sub, plus one ordinary
    // file that must be copied in every round.
    const QStringList items{".svn/entries", "_notes/n.html", "CVS/Root", "Sub/.hidden", "Sub/_draft.html",
                            "Sub/CVS/Root", "Sub/kept.html"};
    struct Case {
        int* setting;
        QString prefix;  // names that setting leaves out
    };
    const Case cases[] = {{&QPGlobals::pubomitdot, "."}, {&QPGlobals::pubomitus, "_"}, {&QPGlobals::pubomitcvs, "CVS"}};
    for (const Case& c : cases) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // All three go back to 1 before one is set to 0, so each round tests a single rule and
        // shows that it leaves the other kinds of item alone.
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        *c.setting = 0;
        WebPublishJob job = tocJob("<helpbook><page name=\"P\" source=\"p.html\"/></helpbook>", [&](WebOptions& o) {
            o.logoImage = false;
            o.logoFile = logo;
        });
        testfiles::write(job.sourceFolder + "/p.html", "p");
        for (const QString& item : items)
            testfiles::write(job.sourceFolder + "/" + item, "x");
        ScriptedPrompts prompts;
        WebGenerator generator(job);
        ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
        EXPECT_FALSE(generator.failures().any());
        for (const QString& item : items) {
            // Finds the part of the path that a rule could match. "CVS/Root" and "Sub/CVS/Root"
            // are judged by "CVS", "Sub/.hidden" by ".hidden"; for ".svn/entries" the last part
            // says nothing, so the top folder ".svn" decides.
            const QString name = item.section('/', -2, -2) == "CVS" ? "CVS" : item.section('/', -1);
            const QString top = item.section('/', 0, 0);
            const bool omitted = name.startsWith(c.prefix) || top.startsWith(c.prefix);
            EXPECT_EQ(QFileInfo::exists(out + "/" + item), !omitted) << c.prefix.toStdString() << " " << item.toStdString();
        }
        EXPECT_TRUE(QFileInfo::exists(out + "/p.html"));
        EXPECT_FALSE(QFileInfo::exists(out + "/logo.gif"));
    }
}

TEST_F(WebGeneratorTest, LineBreaksInNamesAreSpacesInTheContextList) {
    ScriptedPrompts prompts;
    // The breaks are character references because an XML parser may turn raw line breaks in an
    // attribute into blanks before the generator sees them. All three kinds occur: LF, CR LF and
    // CR alone.
    WebPublishJob job = tocJob("<helpbook><page name=\"Main\" source=\"m.html\"/>"
                               "<page name=\"Line&#10;break&#13;&#10;here&#13;too\" source=\"b.html\"/></helpbook>");
    for (const char* page : {"m.html", "b.html"})
        testfiles::write(job.sourceFolder + "/" + page, "page");
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    const QStringList list = QString::fromUtf8(testfiles::read(out + "/Context-Sensitive Help.txt")).split('\n');
    // Each entry of the list is one line, so a break inside a name would split it. CR LF must
    // become one blank, not two.
    EXPECT_TRUE(list.contains("index_b.html = Line break here too")) << list.join("|").toStdString();
}

TEST_F(WebGeneratorTest, SourceItemsNamedLikeTheToolbarPagesAreRefused) {
    for (const char* taken : {"qptoolbar_c.html", "QPTOOLBAR_I.HTML", "qptoolbar_s.html"}) {
        SCOPED_TRACE(taken);
        // Removes the item of the previous round, which would otherwise still be in the way of its
        // toolbar page. tocJob creates the folder again.
        QDir(tmp.filePath("Source")).removeRecursively();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScriptedPrompts prompts;
        prompts.answer(1);
        WebPublishJob job = tocJob("<helpbook><page name=\"A\" source=\"a.html\"/></helpbook>");
        testfiles::write(job.sourceFolder + "/a.html", "page");
        testfiles::write(job.sourceFolder + "/" + taken, "mine");
        WebGenerator generator(job);
        ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
        EXPECT_EQ(generator.failures().failed(), QStringList{"SaveNavBar"});
        ASSERT_EQ(prompts.alerts().size(), 1u);
        const QString detail = prompts.alerts()[0].explanation;
        // The user's own item, by its own name, left alone: not a program fault.
        EXPECT_TRUE(detail.startsWith("Your item \"" + QString(taken) + "\" in the source folder is in the way"))
            << detail.toStdString();
        EXPECT_TRUE(detail.contains("Your item was left alone")) << detail.toStdString();
        EXPECT_FALSE(detail.contains("report")) << detail.toStdString();
        EXPECT_EQ(testfiles::read(out + "/" + taken), "mine");
        for (const char* page : {"qptoolbar_c.html", "qptoolbar_i.html", "qptoolbar_s.html"}) {
            // The toolbar pages are independent: only the one whose name is taken is left out, and
            // the other two are still written. The comparison ignores case because
            // QPTOOLBAR_I.HTML blocks qptoolbar_i.html.
            if (QString(page).compare(taken, Qt::CaseInsensitive) != 0) {
                EXPECT_TRUE(testfiles::read(out + "/" + page).contains("goContents")) << page;
            }
        }
    }
}

// Every user item in the way of a generated page is named, as the user
// spelt it, in one alert per step; the pages that work only together are
// not written, and the user's items stay.
TEST_F(WebGeneratorTest, EveryUserItemInTheWayIsNamedAsTheUserSpeltIt) {
    ScriptedPrompts prompts;
    // One answer for each failing step: the contents pages, blocked by Toc.html, and the search
    // pages, blocked by the other three items.
    prompts.answer(1).answer(1);
    WebPublishJob job = tocJob("<helpbook><page name=\"A\" source=\"a.html\"/></helpbook>");
    testfiles::write(job.sourceFolder + "/a.html", "page");
    const QStringList mine = {"QPSearchForm.html", "qpSearch.html", "QPBLANK.html", "Toc.html"};
    for (const QString& name : mine)
        testfiles::write(job.sourceFolder + "/" + name, "mine");
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), WebGenerator::Outcome::Finished);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(generator.failures().failed().contains("CreateTOC"));
    EXPECT_TRUE(generator.failures().failed().contains("SaveSearch"));
    // The explanations are joined, so the checks do not depend on which step reports first.
    QString told;
    for (const Prompts::Alert& a : prompts.alerts())
        told += a.explanation + "\n";
    EXPECT_TRUE(told.contains("Your item \"Toc.html\" in the source folder is in the way")) << told.toStdString();
    EXPECT_TRUE(told.contains("Your items \"QPSearchForm.html\", \"qpSearch.html\", \"QPBLANK.html\" in the source "
                              "folder are in the way"))
        << told.toStdString();
    EXPECT_FALSE(told.contains("report")) << told.toStdString();
    for (const QString& name : mine)
        EXPECT_EQ(testfiles::read(out + "/" + name), "mine") << name.toStdString();
    // Generated names are lower case and the user's items are not, so on a file system that tells
    // case apart this shows that no generated page was written beside them.
    for (const char* page : {"qpsearchform.html", "qpsearch.html", "qpblank.html", "toc.html"})
        EXPECT_FALSE(QFileInfo::exists(out + "/" + page)) << page;
}

// A link is followed only to a file inside the source folder: a link out,
// relative or absolute, is left out and named, and no report is asked for.
TEST_F(WebGeneratorTest, LinksAreFollowedOnlyToFilesInsideTheSourceFolder) {
    WebPublishJob job = tocJob("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>");
    // This also has to supply page.html, since a page missing from the source folder would stop
    // the run before anything is copied.
    linksout::plant(job.sourceFolder);
    ScriptedPrompts prompts;
    prompts.answer(1);
    WebGenerator generator(job);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    EXPECT_TRUE(prompts.allAnswered());
    // Leaving out a link fails only the copying step; the run still goes on to the end.
    EXPECT_EQ(generator.failures().failed(), QStringList{"CopyStaticItems"});
    linksout::expectOnlyInside(linksout::filesBelow(out), prompts.alerts(), job.sourceFolder);
}
