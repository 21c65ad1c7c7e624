/*
 * Runs MSHHGenerator over project files and small made-up contents, then checks the output folder,
 * the alerts and the finish state left in QPGlobals. A job comes from projectJob, which reads a
 * project file, or from tocJob, which takes XML and makes the page files itself; the generator
 * takes the job and run() or CompileIndex() does the work. ScriptedPrompts stands in for the user
 * and is set up before the run, with an answer queued where an alert is expected. The free helpers
 * turn written files back into lines, rows and name pairs for comparison.
 */
#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "publish/common/PublishProject.h"
#include "publish/htmlhelp/MSHHGenerator.h"
#include "support/Golden.h"
#include "support/LinksOut.h"
#include "support/ScriptedPrompts.h"
#include "support/SourceNames.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A fixed version keeps output that holds it the same from run to run, which the golden comparison
// needs.
const QString kVersion = QStringLiteral("9.9");

// Gives each test its own temporary folder, with the output in "Help" and, for tocJob, the sources
// in "Source" beside it. The folder goes away with the fixture.
class MSHHGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These globals outlive a single test, so they are set again here and no test depends on
        // what an earlier one left behind.
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::defhfext = ".html";
        // Starts as false so that a test of a stopped run can show that the run did not set it.
        QPGlobals::pubfinsuccess = false;
        out = tmp.filePath("Help");
        QDir().mkpath(out);
    }

    // The project is kept in the fixture because tests read its source folder after the run. A
    // second call replaces it, so project belongs to the latest job.
    MSHHPublishJob projectJob(const QString& file, const std::function<void(MSHHOptions&)>& tweak = {}) {
        project = PublishProject::read(file);
        MSHHPublishJob job;
        job.settings = project.settings("MSHH");
        job.options = MSHHOptions::load(job.settings, project.sourceFolder);
        // Calling an empty std::function throws, so the default argument has to be tested first.
        // The tweak comes after loading and therefore wins over the stored settings.
        if (tweak)
            tweak(job.options);
        job.helpbook = project.helpbook;
        job.sourceFolder = project.sourceFolder;
        job.outputFolder = out;
        job.version = kVersion;
        return job;
    }

    MSHHPublishJob fixtureJob(const std::function<void(MSHHOptions&)>& tweak = {}) {
        return projectJob(testfiles::fixture("publish/webproject/Fixture.qpj"), tweak);
    }

    // A job over a table of contents given as XML; every page's file is
    // made in a fresh source folder.
    MSHHPublishJob tocJob(const char* xml, const std::function<void(MSHHOptions&)>& tweak = {}) {
        // The document is handed to the job's XmlRef together with the node, because a pugixml
        // node does not own the memory it points into and the job outlives this function.
        auto doc = XmlRef::newDocument();
        EXPECT_TRUE(doc->load_string(xml));
        MSHHPublishJob job;
        job.sourceFolder = tmp.filePath("Source");
        // Files from an earlier call stay in this folder; a test that builds several jobs removes
        // it first where leftovers would matter.
        QDir().mkpath(job.sourceFolder);
        // Takes pages at any depth, inside chapters too. The source is decoded for the name on
        // disk: "p%20q.html" makes a file called "p q.html".
        for (const pugi::xpath_node& p : doc->select_nodes("//page")) {
            const QString file = QPGlobals::DecodeSourcePath(QString::fromUtf8(p.node().attribute("source").value()));
            // A page without a source would name the folder itself, so no file is made for it.
            if (!file.isEmpty())
                testfiles::write(job.sourceFolder + "/" + file, "page");
        }
        // The options are the defaults for this folder, not values loaded from a project, and
        // job.settings stays as constructed.
        job.options = MSHHOptions::defaults(job.sourceFolder);
        if (tweak)
            tweak(job.options);
        job.helpbook = XmlRef(doc, doc->child("helpbook"));
        job.outputFolder = out;
        job.version = kVersion;
        return job;
    }

    // Decodes as UTF-8. Pages with accented letters in a single-byte character set are read with
    // testfiles::read and decoded as Latin-1 by their tests instead.
    QString read(const QString& name) const { return QString::fromUtf8(testfiles::read(out + "/" + name)); }

    QTemporaryDir tmp;
    QString out;
    PublishProject project;
};

// The lines of a text that must end every line with "\r\n".
QStringList crlfLines(const QByteArray& bytes) {
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Each "\r\n" contains one "\n", so equal counts mean that no line ends with a bare "\n".
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    QStringList lines = QString::fromUtf8(bytes).split("\r\n");
    // The text ends with a line end, so the split leaves an empty piece after it, which is not a
    // line.
    lines.removeLast();
    return lines;
}

// Rows of the keyword index page.
QStringList indexRows(const QString& page) {
    // A row counts when "<tr>" is the very start of its line, so the page has to put each row on a
    // line of its own.
    QStringList rows;
    for (const QString& line : page.split('\n'))
        if (line.startsWith("<tr>"))
            rows.append(line);
    return rows;
}

// The (Name, Local) pairs of a sitemap, values decoded; a value that is
// not a well-formed attribute shows as a broken entry.
QList<QPair<QString, QString>> sitemapEntries(const QString& text) {
    // A Name line opens a new pair and a Local line fills the latest one, so Name has to come
    // first. A chapter has no Local line and keeps an empty second value.
    QList<QPair<QString, QString>> entries;
    // The value may not hold a raw quote or angle bracket. A name written without escaping
    // therefore fails to match, shows up as "broken" and spoils the comparison in the test.
    static const QRegularExpression param(QStringLiteral("^<param name=\"(\\w+)\" value=\"([^\"<>]*)\">$"));
    // Lets Qt's HTML parser resolve the entities, so "&lt;tag&gt;" comes back as "<tag>" and can
    // be compared with the name as typed.
    const auto decode = [](const QString& v) {
        QTextDocument d;
        d.setHtml("<p>" + v + "</p>");
        return d.toPlainText();
    };
    for (const QString& line : text.split("\r\n")) {
        if (line.startsWith("<param")) {
            const QRegularExpressionMatch m = param.match(line);
            if (!m.hasMatch()) {
                entries.append({"broken", line});
                continue;
            }
            if (m.captured(1) == "Name")
                entries.append({decode(m.captured(2)), QString()});
            else if (m.captured(1) == "Local" && !entries.isEmpty())
                entries.last().second = decode(m.captured(2));
        }
    }
    return entries;
}

// Both tools are needed: one compiles the project, the other lists what went into the result.
bool haveChmTools() {
    return !QStandardPaths::findExecutable("chmcmd").isEmpty() && !QStandardPaths::findExecutable("chmls").isEmpty();
}

// Compiles the published project with chmcmd; the names chmls lists. The
// compiler exits with 0 even when entries point at nothing: any line of its
// output that says "Error" or "undefined" fails the test.
QStringList compileAndList(const QString& folder, const QString& chm) {
    QProcess cmd;
    // The project file is passed by its bare name and lists its topics by relative path, so the
    // compiler has to run inside the output folder.
    cmd.setWorkingDirectory(folder);
    // Joins standard error to standard output, so the scan below sees messages from both.
    cmd.setProcessChannelMode(QProcess::MergedChannels);
    cmd.start("chmcmd", {"qpproject.hhp"});
    // The limit is 60 seconds. A program that fails to start or runs longer makes this false and
    // is reported here.
    EXPECT_TRUE(cmd.waitForFinished(60000));
    const QString said = QString::fromUtf8(cmd.readAll());
    EXPECT_EQ(cmd.exitCode(), 0) << said.toStdString();
    for (const QString& line : said.split('\n'))
        EXPECT_FALSE(line.contains("Error", Qt::CaseInsensitive) || line.contains("undefined", Qt::CaseInsensitive))
            << line.toStdString();
    QProcess ls;
    // No working folder is set for this process, so the path of the compiled file is given in
    // full.
    ls.start("chmls", {"list", folder + "/" + chm});
    EXPECT_TRUE(ls.waitForFinished(60000));
    EXPECT_EQ(ls.exitCode(), 0);
    QStringList names;
    for (const QString& line : QString::fromUtf8(ls.readAllStandardOutput()).split('\n')) {
        // A listed name follows " /", and skipping those two characters gives "Guide/intro.html"
        // without the leading slash. The first match is used, so blanks later in the name stay.
        // Lines without the mark are not names.
        const qsizetype slash = line.indexOf(" /");
        if (slash >= 0)
            names.append(line.mid(slash + 2).trimmed());
    }
    return names;
}

}  // namespace

TEST_F(MSHHGeneratorTest, GoldenOutputs) {
    // Each variant is the name of a golden set and the one option that differs from the fixture
    // project; the empty function leaves the options as loaded.
    const std::pair<const char*, std::function<void(MSHHOptions&)>> variants[] = {
        {"mshh-default", {}},
        {"mshh-html32", [](MSHHOptions& o) { o.htmlFlavour = 1; }},
        {"mshh-utf8", [](MSHHOptions& o) { o.charSet = 5; }},
    };
    for (const auto& [name, tweak] : variants) {
        // Files of the variant before would otherwise still be in the folder when it is compared.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScriptedPrompts prompts;
        MSHHGenerator generator(fixtureJob(tweak));
        ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished) << name;
        // No answer is queued because a clean project must not raise an alert.
        EXPECT_TRUE(prompts.alerts().empty()) << name;
        EXPECT_FALSE(generator.failures().any()) << name;
        golden::expectGolden(out, project.sourceFolder, name);
        // The files meant for the help compiler end their lines with "\r\n", while the web pages
        // use "\n" alone.
        for (const char* f : {"qpproject.hhp", "qptoc.hhc", "qpindex.hhk", "Context-Sensitive Help.txt"})
            crlfLines(testfiles::read(out + "/" + f));
        EXPECT_FALSE(testfiles::read(out + "/toc.html").contains('\r'));
    }
}

TEST_F(MSHHGeneratorTest, FinishStateOfACompleteRun) {
    ScriptedPrompts prompts;
    RecordingProgress progress;
    MSHHPublishJob job = fixtureJob();
    // The job holds a pointer, so the progress object is declared before the generator and
    // outlives it.
    job.progress = &progress;
    MSHHGenerator generator(job);
    ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_EQ(QPGlobals::pubfintext1,
              "Publication is complete! Your new uncompiled Microsoft HTML Help pages are now ready.");
    EXPECT_EQ(QPGlobals::pubfintext2,
              "See the Quillpath User Guide and the Microsoft HTML Help Documentation for details on how to compile "
              "and/or use your new help system.");
    EXPECT_EQ(QPGlobals::pubfinfolder, out);
    // Must hold before the next line reads through the result; without a saved setting there is no
    // broadcast, as the following test shows.
    ASSERT_TRUE(generator.broadcast());
    EXPECT_EQ(generator.broadcast()->code, LKDataCaster::MsgPublisherSettingsSaved);
    // The whole sequence is compared, so a step that is moved, dropped or repeated shows here.
    // Some steps set the same label twice, and the empty label at the end clears the display.
    EXPECT_EQ(progress.labels,
              (QStringList{"Validating Source Path Links in TOC...", "Validating Source Path Links in TOC...",
                           "Publishing Source Files...", "Publishing Table of Contents...",
                           "Publishing Table of Contents...", "Compiling Keywords and Context-Sensitive Links...",
                           "Publishing Index...", "Publishing Configuration Files...", "Publishing Compiler Settings...",
                           "Finishing...", "Saving Current Publisher Settings...", ""}));
    EXPECT_EQ(progress.maximum, 100);
    EXPECT_EQ(generator.webfontface, "Arial, Helvetica, sans-serif");
    EXPECT_EQ(generator.webfontsize, "11");
}

TEST_F(MSHHGeneratorTest, WithoutSaveCurrentSettingsTheElementStaysAsItWas) {
    ScriptedPrompts prompts;
    RecordingProgress progress;
    // The title is changed in the options alone. If the run wrote its options back, the settings
    // element would read "Changed" at the end instead of "Fixture Help".
    MSHHPublishJob job = fixtureJob([](MSHHOptions& o) {
        o.saveSettings = false;
        o.helpTitle = "Changed";
    });
    job.progress = &progress;
    MSHHGenerator generator(job);
    ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    EXPECT_FALSE(generator.broadcast());
    EXPECT_FALSE(progress.labels.contains("Saving Current Publisher Settings..."));
    EXPECT_EQ(PublisherSettings(job.settings).attr("HelpInfo", "title"), "Fixture Help");
}

// A source page torn by a save killed inside its write in place, whatever
// its path holds, is put back by the run's walk, published whole and named.
TEST_F(MSHHGeneratorTest, TornPagesAtAnyNameArePutBackPublishedWholeAndNamed) {
    ScriptedPrompts prompts;
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid for the whole call.
    const MSHHPublishJob job = tocJob(sourcenames::helpbook().toUtf8().constData());
    sourcenames::TornPages torn;
    // Comes after tocJob, which creates the source folder and the page files in it, and before the
    // run, whose walk has to find the torn pages.
    ASSERT_TRUE(torn.plant(job.sourceFolder, tmp.filePath("twins")));
    MSHHGenerator generator(job);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    sourcenames::expectPutBackAndCopied(torn, out, QPGlobals::pubfintext2);
}

TEST_F(MSHHGeneratorTest, ABadLinkStopsTheRunWithoutWriting) {
    ScriptedPrompts prompts;
    // Queues the reply to the one alert this run raises.
    prompts.answer(1);
    MSHHPublishJob job = tocJob("<helpbook><page name=\"A\" source=\"a.html\"/><page name=\"Gone\" source=\"gone.html\"/>"
                                "<page name=\"C\" source=\"c.html\"/></helpbook>");
    // tocJob makes a file for each page, so the missing one has to be removed afterwards.
    QFile::remove(job.sourceFolder + "/gone.html");
    MSHHGenerator generator(job);
    EXPECT_EQ(generator.run(), MSHHGenerator::Outcome::Stopped);
    // The first page is valid and still not copied: all links are checked before the first file is
    // written.
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_FALSE(QPGlobals::pubfinsuccess);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.alerts()[0].explanation.contains("Gone"));
}

// The project's line files cannot hold a name with a line break, and the
// compiler cannot open one with a backslash (a folder step to it) or a blank
// at either end of a name (it trims them): the run refuses each, naming the
// file, before anything is written.
TEST_F(MSHHGeneratorTest, ASourceNameTheCompilerCannotOpenIsRefusedBeforeWriting) {
    // The left side is the source attribute as written in the XML, the right side the name as the
    // alert shows it. Control characters appear as "\n", "\r" or "\t", and a name with a blank at
    // an end is put in quotes so that the blank can be seen. File names and folder names are both
    // tried.
    const std::pair<const char*, const char*> cases[] = {
        {"line&#10;break.html", "line\\nbreak.html"},
        {"dir&#13;/a.html", "dir\\r/a.html"},
        {"tab&#9;.html", "tab\\t.html"},
        {"%20lead.html", "\" lead.html\""},
        {"trail.html%20", "\"trail.html \""},
        {"dir%20/a.html", "\"dir /a.html\""},
        {"%20dir/a.html", "\" dir/a.html\""},
        {"back\\slash.html", "back\\slash.html"},
        {"dir\\a.html", "dir\\a.html"},
    };
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name);
        // tocJob adds to what is already there, so the file of the case before is removed first.
        QDir(tmp.filePath("Source")).removeRecursively();
        ScriptedPrompts prompts;
        prompts.answer(1);
        MSHHPublishJob job = tocJob(QString("<helpbook><page name=\"A\" source=\"a.html\"/>"
                                            "<page name=\"B\" source=\"%1\"/></helpbook>")
                                        .arg(name).toUtf8().constData());
        MSHHGenerator generator(job);
        EXPECT_EQ(generator.run(), MSHHGenerator::Outcome::Stopped);
        EXPECT_TRUE(QDir(out).isEmpty());
        EXPECT_FALSE(QPGlobals::pubfinsuccess);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, "Your HTML Help could not be published.");
        // The file name is the last line of the explanation, so checking the end also shows that
        // nothing follows it.
        EXPECT_TRUE(prompts.alerts()[0].explanation.endsWith("\n" + QString(shown)))
            << prompts.alerts()[0].explanation.toStdString();
        // The step that refused is the one recorded as failed, and no later step adds to the list.
        EXPECT_EQ(generator.failures().failed(), QStringList{"AreFileNamesValid"});
    }
    // Blanks inside a name are ordinary.
    QDir(tmp.filePath("Source")).removeRecursively();
    ScriptedPrompts prompts;
    MSHHGenerator generator(tocJob("<helpbook><page name=\"A\" source=\"my%20page.html\"/></helpbook>"));
    EXPECT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(MSHHGeneratorTest, SearchDataFollowsTheWebRule) {
    // The lines field holds expected script lines separated by "|"; a case lists just those that
    // matter to it.
    struct Case {
        const char* key;
        const char* name;
        int charSet;
        const char* lines;         // the page's four search lines
        QStringList keywords;      // its keyword entries, as typed
    };
    const Case cases[] = {
        {"", "P", 0, "keys[0]=\"\";|title[0]=\"P\";|descp[0]=\"\";|path[0]=\"p%20q.html\";", {}},
        {"Alpha, Beta,Gamma", "P", 0, "keys[0]=\"alpha beta gamma\";", {"Alpha", "Beta", "Gamma"}},
        {"a,  b", "P", 0, "keys[0]=\"a  b\";", {"a", " b"}},
        {"a,,b,", "P", 0, "keys[0]=\"a  b \";", {"a", "b"}},  // blank keywords make no entry
        {"say \"hi\"", "Say \"hi\"", 0, "keys[0]=\"say \\\"hi\\\"\";|title[0]=\"Say \\\"hi\\\"\";", {"say hi"}},
        {"caf\u00e9", "\u00dcber", 0, "keys[0]=\"caf\\u0026eacute;\";|title[0]=\"\\u0026Uuml;ber\";", {"caf\u00e9"}},
        {"caf\u00e9", "\u00dcber", 5, "keys[0]=\"caf\u00e9\";|title[0]=\"\u00dcber\";", {"caf\u00e9"}},
        {"x, x", "P", 0, "keys[0]=\"x x\";", {"x", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // The call with two arguments fills the two lowest markers, %1 and %2, in one pass and so
        // leaves the %20 in the source alone.
        const QString xml = QStringLiteral("<helpbook><page name=\"%1\" source=\"p%20q.html\" key=\"%2\"/></helpbook>")
                                .arg(QString(c.name).toHtmlEscaped(), QString(c.key).toHtmlEscaped());
        // Keeps the bytes alive in a named variable while tocJob reads them through a plain
        // pointer.
        const QByteArray utf8 = xml.toUtf8();
        ScriptedPrompts prompts;
        MSHHGenerator generator(tocJob(utf8.constData(), [&](MSHHOptions& o) { o.charSet = c.charSet; }));
        // Called without run(): the step needs nothing but the job, so its data can be checked
        // without publishing.
        generator.CompileIndex();
        // Counts pages, not keywords: the page without keywords counts as one too.
        EXPECT_EQ(generator.search().count, 1);
        for (const QString& line : QString::fromUtf8(c.lines).split('|'))
            EXPECT_TRUE(generator.search().script.contains(line + "\n")) << line.toStdString() << "\n"
                                                                           << generator.search().script.toStdString();
        QStringList keywords;
        for (const KeywordEntry& e : generator.search().keywords) {
            keywords.append(e.keyword);
            // The entry keeps the source as written in the contents, still encoded.
            EXPECT_EQ(e.source, "p%20q.html");
        }
        EXPECT_EQ(keywords, c.keywords);
    }
    // No pages: nothing collected, the label untouched.
    ScriptedPrompts prompts;
    RecordingProgress progress;
    MSHHPublishJob job = tocJob("<helpbook/>");
    job.progress = &progress;
    MSHHGenerator empty(job);
    empty.CompileIndex();
    EXPECT_EQ(empty.search().count, 0);
    EXPECT_TRUE(empty.search().keywords.empty());
    EXPECT_TRUE(progress.labels.isEmpty());
}

TEST_F(MSHHGeneratorTest, KeywordGroupingAndOrder) {
    ScriptedPrompts prompts;
    MSHHGenerator generator(tocJob(
        "<helpbook><page name=\"P1\" source=\"p1.html\" key=\"print preview,Apple,tri\"/>"
        "<page name=\"P2\" source=\"p2.html\" key=\"apple,print,tri,\"/>"
        "<page name=\"P3\" source=\"p3.html\" key=\"tri\"/></helpbook>"));
    ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    // The first page of a keyword is linked by the keyword itself, and further pages follow as
    // numbers starting at 2. The third marker takes those extra links, or nothing.
    const QString a = "<tr><td class=\"tocpage\">&nbsp;<a href=\"%1\" target=\"qpmain\">%2</a>%3</td></tr>";
    const QString link = ", <a href=\"%1\" target=\"qpmain\">%2</a>";
    // The trailing comma's blank keyword makes no row.
    const QStringList expected{
        a.arg("p2.html", "apple", link.arg("p1.html", "2")),
        a.arg("p2.html", "print", ""),
        a.arg("p1.html", "print preview", ""),
        a.arg("p1.html", "tri", link.arg("p2.html", "2") + link.arg("p3.html", "3")),
    };
    EXPECT_EQ(indexRows(read("qpwebdex.html")).join("\n").toStdString(), expected.join("\n").toStdString());
    const QList<QPair<QString, QString>> sitemap = sitemapEntries(read("qpindex.hhk"));
    // Unlike the web page, the sitemap does not group: seven keyword and page pairs make seven
    // entries, each with its own spelling.
    const QList<QPair<QString, QString>> entries{{"apple", "p2.html"}, {"Apple", "p1.html"},
                                                 {"print", "p2.html"}, {"print preview", "p1.html"},
                                                 {"tri", "p1.html"},   {"tri", "p2.html"},   {"tri", "p3.html"}};
    EXPECT_EQ(sitemap, entries);
}

TEST_F(MSHHGeneratorTest, FramesetNames) {
    ScriptedPrompts prompts;
    // Four pages in different folders are called intro.html, so their frameset names would clash
    // without a number.
    MSHHPublishJob job = tocJob(
        "<helpbook><chapter name=\"C1\"><page name=\"A\" source=\"a/intro.html\"/><page name=\"X\" source=\"x.html\"/>"
        "</chapter><page name=\"Main\" source=\"sub/main.html\"/><page name=\"Root\" source=\"intro.html\"/>"
        "<page name=\"Old\" source=\"old/intro.html\"/><page name=\"Tips\" source=\"My%20Help%26Tips.htm\"/>"
        "<chapter name=\"C2\"><page name=\"B\" source=\"b/intro.html\"/></chapter></helpbook>");
    // This source file is copied to the output and takes the name the frameset of x.html would
    // get, which pushes that one to index_1_x.html.
    testfiles::write(job.sourceFolder + "/index_x.html", "copied");
    MSHHGenerator generator(job);
    ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    // Pages outside chapters come first, then those of each chapter, and the very first gets
    // index.html. The intro pages are named in that order: Root without a number, Old with 1, A
    // with 2 and B with 3. Blanks and "&" are left out of a frameset name.
    EXPECT_EQ(generator.cslinks(), "index.html = Main\nindex_intro.html = Root\nindex_1_intro.html = Old\n"
                                   "index_MyHelpTips.htm = Tips\nindex_2_intro.html = A\nindex_1_x.html = X\n"
                                   "index_3_intro.html = B\n");
    EXPECT_EQ(testfiles::read(out + "/index_x.html"), "copied");
    const QString tips = read("index_MyHelpTips.htm");
    // The frameset's own name is simplified, but the frame still has to point at the page by its
    // encoded source.
    EXPECT_TRUE(tips.contains("<frame name=\"qpmain\" src=\"My%20Help%26Tips.htm\"")) << tips.toStdString();
    const QString b = read("index_3_intro.html");
    // Page B is in the second chapter, so its contents frame opens the contents page with that
    // chapter's number.
    EXPECT_TRUE(b.contains("<frame name=\"qptoc\" src=\"toc2.html\"")) << b.toStdString();
    EXPECT_TRUE(crlfLines(testfiles::read(out + "/Context-Sensitive Help.txt")).contains("index_1_intro.html = Old"));
}

TEST_F(MSHHGeneratorTest, ACopiedListFileIsNotReplaced) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    MSHHPublishJob job = tocJob("<helpbook><page name=\"A\" source=\"a.html\"/></helpbook>");
    // The user's file has the name of a file the run writes itself. It is copied with the sources,
    // and the later step must leave it alone.
    testfiles::write(job.sourceFolder + "/Context-Sensitive Help.txt", "mine");
    MSHHGenerator generator(job);
    // One failed step does not stop the run: it finishes, records the step, and the closing text
    // names what is missing instead of calling the publication complete.
    ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    EXPECT_EQ(testfiles::read(out + "/Context-Sensitive Help.txt"), "mine");
    EXPECT_EQ(generator.failures().failed(), QStringList{"SaveCSLinks"});
    EXPECT_TRUE(QPGlobals::pubfintext2.contains("the context-sensitive help list"));
    EXPECT_FALSE(QPGlobals::pubfintext1.contains("complete!"));
}

TEST_F(MSHHGeneratorTest, HostileProject) {
    ScriptedPrompts prompts;
    // The one alert expected here is about the list file, which this project brings along in its
    // sources.
    prompts.answer(1);
    MSHHGenerator generator(projectJob(testfiles::fixture("publish/mshhhostile/Hostile.qpj")));
    ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    // The copied list file is untouched and its step named as failed.
    EXPECT_EQ(testfiles::read(out + "/Context-Sensitive Help.txt"),
              testfiles::read(project.sourceFolder + "/Context-Sensitive Help.txt"));
    EXPECT_EQ(generator.failures().failed(), QStringList{"SaveCSLinks"});

    // The names as typed, holding quotes, tags, "#" and accented letters. The checks below decode
    // each written file and compare with these, so escaping too little or twice both show.
    const QStringList names{"Say \"Hi\" <b> & more", "</script><script>alert(1)</script>", "Number #1",
                            QString::fromUtf8("Überblick ñ")};
    const QString chapter = "Ch <1> & \"q\"";
    // Every contents page shows the names as typed.
    for (const char* page : {"toc.html", "toc1.html"}) {
        // The page is rendered to plain text, where correct escaping gives the typed name back. An
        // unescaped "<b>" would be taken as a tag and vanish from the text.
        QTextDocument doc;
        doc.setHtml(QString::fromLatin1(testfiles::read(out + "/" + page)));
        const QString text = doc.toPlainText();
        EXPECT_TRUE(text.contains(chapter)) << page;
        EXPECT_TRUE(text.contains(names[0])) << page;
        EXPECT_TRUE(text.contains(names[3])) << page;
        // The pages inside the chapter are looked for in toc1.html alone; toc.html is checked for
        // the chapter's name and the top-level pages.
        if (QString(page) == "toc1.html") {
            EXPECT_TRUE(text.contains(names[1]));
            EXPECT_TRUE(text.contains(names[2]));
        }
    }
    for (const char* tabs : {"qptabs_c.html", "qptabs_i.html", "qptabs_s.html"}) {
        QTextDocument doc;
        // The three tab labels are checked in each tab page, since each of them shows the whole
        // row of tabs.
        doc.setHtml(QString::fromLatin1(testfiles::read(out + "/" + tabs)));
        const QString text = doc.toPlainText();
        for (const char* label : {"C <&>", "I \"x\"", "S </script>"})
            EXPECT_TRUE(text.contains(label)) << tabs << " " << label;
    }
    // The keyword index page and the page framesets' titles too.
    {
        QTextDocument doc;
        doc.setHtml(QString::fromLatin1(testfiles::read(out + "/qpwebdex.html")));
        const QString text = doc.toPlainText();
        for (const char* keyword : {"</script>", "<tag>", "R&D", "aquote"})
            EXPECT_TRUE(text.contains(keyword)) << keyword;
        EXPECT_TRUE(text.contains(QString::fromUtf8("Überblick")));
    }
    // The folder and the blanks of the source are left out, so "Sub/script page.html" becomes
    // index_scriptpage.html, while "#" and accented letters stay.
    const std::pair<const char*, QString> framesets[] = {
        {"index_scriptpage.html", names[1]}, {"index_Q#1.html", names[2]}, {"index_Überblickñ.html", names[3]}};
    for (const auto& [file, title] : framesets) {
        const QString page = QString::fromLatin1(testfiles::read(out + "/" + QString::fromUtf8(file)));
        // The dot does not match a line break, so the title has to stand on one line to be found.
        const QRegularExpression t("<title>(.*)</title>");
        QTextDocument doc;
        doc.setHtml("<p>" + t.match(page).captured(1) + "</p>");
        EXPECT_EQ(doc.toPlainText(), title) << file;
    }
    const QString main = QString::fromLatin1(testfiles::read(out + "/index.html"));
    // Quotes may be escaped or plain inside a title, so both forms are accepted; the end tag and
    // "&" must be escaped. The line break stays in this title.
    EXPECT_TRUE(main.contains("<title>Line\nBreak &quot;T&quot; &lt;/script&gt; &amp;</title>") ||
                main.contains("<title>Line\nBreak \"T\" &lt;/script&gt; &amp;</title>"))
        << main.toStdString();
    // The search form holds one script end per script element it has.
    const QString form = QString::fromLatin1(testfiles::read(out + "/qpsearchform.html"));
    const QString tmpl = QString::fromUtf8(testfiles::read(QString(QP_SOURCE_DIR) + "/resources/Components/qpsearchform_css.html"));
    // The count in the template is the measure: a label that put its own "</script>" into the form
    // would raise the number and cut the script short.
    EXPECT_EQ(form.count("</script>"), tmpl.count("</script>"));

    // Both sitemaps parse and name everything as typed.
    const auto toc = sitemapEntries(read("qptoc.hhc"));
    // The order is that of the contents, with the chapter before its pages. The chapter has no
    // file, so its second value is empty.
    const QList<QPair<QString, QString>> tocExpected{{names[0], "welcome%20%26%20more.html"},
                                                     {chapter, QString()},
                                                     {names[1], "Sub/script%20page.html"},
                                                     {names[2], "Q%231.html"},
                                                     {names[3], "%C3%9Cberblick%20%C3%B1.html"}};
    EXPECT_EQ(toc, tocExpected);
    const auto index = sitemapEntries(read("qpindex.hhk"));
    QStringList keywords;
    for (const auto& e : index)
        keywords.append(e.first);
    // Signs sort before letters, and case is ignored, which puts "number" before "R&D"; the
    // accented capital comes last.
    EXPECT_EQ(keywords, (QStringList{"</script>", "<tag>", "aquote", "number", "R&D", QString::fromUtf8("Überblick")}));

    // The project file keeps every value on its line.
    const QStringList hhp = crlfLines(testfiles::read(out + "/qpproject.hhp"));
    // The line break of the title is dropped here, joining the two words, because this file gives
    // each value one line.
    EXPECT_TRUE(hhp.contains("Title=LineBreak \"T\" </script> &"));
    EXPECT_TRUE(hhp.contains("Compiled file=Hostile \"CHM\".chm"));
    EXPECT_TRUE(hhp.contains("Default topic=welcome & more.html"));
    EXPECT_TRUE(hhp.contains("welcome & more.html"));
    // The topic list uses decoded names with backslashes, in contrast to the encoded URLs in the
    // sitemaps.
    EXPECT_TRUE(hhp.contains("Sub\\script page.html"));
}

TEST_F(MSHHGeneratorTest, TheHtmlHelpCompilerAcceptsTheProjects) {
    // Skips where the tools are missing, so the remaining tests still run there.
    if (!haveChmTools())
        GTEST_SKIP() << "chmcmd and chmls (fp-utils) are not installed";
    // Pairs a project file with the name of the compiled file and the pages it must contain,
    // written as real names, not as encoded sources.
    struct Project {
        const char* file;
        const char* chm;
        QStringList pages;
    };
    const Project projects[] = {
        {"publish/webproject/Fixture.qpj",
         "Fixture Help.chm",
         {"welcome.html", "Guide/intro.html", "Guide/Advanced/deep.html", "Guide/My Page.html", "Q&A.htm",
          "Reference/intro.html", "Reference/quote.html"}},
        {"publish/mshhhostile/Hostile.qpj",
         "Hostile \"CHM\".chm",
         {"welcome & more.html", "Sub/script page.html", "Q#1.html", QString::fromUtf8("Überblick ñ.html")}},
    };
    for (const Project& p : projects) {
        SCOPED_TRACE(p.file);
        // Both projects publish into the same folder, so it is emptied in between; otherwise pages
        // of the first could hide a gap in the second.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScriptedPrompts prompts;
        // The second project raises an alert about its copied list file. For the first one the
        // answer stays unused.
        prompts.answer(1);
        MSHHGenerator generator(projectJob(testfiles::fixture(p.file)));
        ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
        const QStringList listed = compileAndList(out, p.chm);
        // The blank page is in no contents, but the generator lists it as a topic, so it has to be
        // in the compiled file as well.
        for (const QString& page : p.pages + QStringList{"qpblank.html"})
            EXPECT_TRUE(listed.contains(page)) << page.toStdString() << "\n" << listed.join("\n").toStdString();
    }
    // Names with "#", "%" and spaces, at the top and in a folder, in the
    // contents and in the index.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ScriptedPrompts prompts;
    // The first "%" in the source is a plain sign because no valid escape follows it, and "#" is
    // part of the name: "50%%20off%20#2.html" is the file "50% off #2.html".
    MSHHPublishJob job = tocJob(R"(<helpbook name="Names">
        <page name="Start" source="start.html" key="start"/>
        <page name="Sale" source="50%%20off%20#2.html" key="sale, percent"/>
        <chapter name="Folder"><page name="Deep" source="Sub%20Folder/a#b%20c.html" key="deep"/></chapter>
        </helpbook>)",
                                [](MSHHOptions& o) { o.chmName = "Names"; });
    MSHHGenerator generator(job);
    ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    EXPECT_FALSE(generator.failures().any());
    const QStringList listed = compileAndList(out, "Names.chm");
    for (const QString page : {"50% off #2.html", "Sub Folder/a#b c.html"})
        EXPECT_TRUE(listed.contains(page)) << page.toStdString() << "\n" << listed.join("\n").toStdString();
}

TEST_F(MSHHGeneratorTest, LineBreaksInNamesAreSpacesInTheLineFiles) {
    ScriptedPrompts prompts;
    // "\r\n" counts as one break and gives one space, a lone "\n" or "\r" one each. The list of
    // links and the contents sitemap must agree on the result.
    MSHHGenerator generator(tocJob(
        "<helpbook name=\"B\"><page name=\"First\" source=\"a.html\"/>"
        "<chapter name=\"Two&#13;&#10;lines\"><page name=\"Line&#10;break&#13;here\" source=\"b.html\"/></chapter>"
        "</helpbook>"));
    ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
    EXPECT_FALSE(generator.failures().any());
    const QStringList list = crlfLines(testfiles::read(out + "/Context-Sensitive Help.txt"));
    EXPECT_TRUE(list.contains("index_b.html = Line break here")) << list.join("|").toStdString();
    const auto toc = sitemapEntries(read("qptoc.hhc"));
    const QList<QPair<QString, QString>> expected{{"First", "a.html"}, {"Two lines", QString()},
                                                  {"Line break here", "b.html"}};
    EXPECT_EQ(toc, expected);
}

TEST_F(MSHHGeneratorTest, SourceItemsNamedLikeTheTabPagesAreRefused) {
    // One name is in capitals to show that the clash is found without regard to case.
    for (const char* taken : {"qptabs_c.html", "QPTABS_I.HTML", "qptabs_s.html"}) {
        SCOPED_TRACE(taken);
        // The item of the round before has to go, or two tab pages would be blocked at once.
        QDir(tmp.filePath("Source")).removeRecursively();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScriptedPrompts prompts;
        prompts.answer(1);
        MSHHPublishJob job = tocJob("<helpbook name=\"B\"><page name=\"A\" source=\"a.html\"/></helpbook>");
        testfiles::write(job.sourceFolder + "/" + taken, "mine");
        MSHHGenerator generator(job);
        // The run still finishes: the three tab pages are one step, recorded as failed once even
        // though the other two are written.
        ASSERT_EQ(generator.run(), MSHHGenerator::Outcome::Finished);
        EXPECT_EQ(generator.failures().failed(), QStringList{"SaveTabFrames"});
        ASSERT_EQ(prompts.alerts().size(), 1u);
        const QString detail = prompts.alerts()[0].explanation;
        // The user's own item, by its own name, left alone: not a program fault.
        EXPECT_TRUE(detail.startsWith("Your item \"" + QString(taken) + "\" in the source folder is in the way"))
            << detail.toStdString();
        EXPECT_TRUE(detail.contains("Your item was left alone")) << detail.toStdString();
        EXPECT_FALSE(detail.contains("report")) << detail.toStdString();
        // The copied item still holds the user's text, so the generated page did not replace it.
        EXPECT_EQ(testfiles::read(out + "/" + taken), "mine");
        // The other tab pages are written.
        for (const char* page : {"qptabs_c.html", "qptabs_i.html", "qptabs_s.html"}) {
            // Compared without case because the blocked page is known here under its lower-case
            // name, while the item may be spelled in capitals.
            if (QString(page).compare(taken, Qt::CaseInsensitive) != 0) {
                EXPECT_TRUE(testfiles::read(out + "/" + page).contains("goContents")) << page;
            }
        }
    }
}

// A link is followed only to a file inside the source folder: a link out,
// relative or absolute, is left out and named, and no report is asked for.
TEST_F(MSHHGeneratorTest, LinksAreFollowedOnlyToFilesInsideTheSourceFolder) {
    MSHHPublishJob job = tocJob("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>");
    // Needs the source folder to exist already, so it follows tocJob.
    linksout::plant(job.sourceFolder);
    ScriptedPrompts prompts;
    prompts.answer(1);
    MSHHGenerator generator(job);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    // Shows that the queued answer was used, so the alert about the links left out did appear.
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(generator.failures().failed(), QStringList{"CopyStaticItems"});
    // Lists what is really in the output folder and checks it together with the alert, so a link
    // that was followed and a link that was not named both fail.
    linksout::expectOnlyInside(linksout::filesBelow(out), prompts.alerts(), job.sourceFolder);
}
