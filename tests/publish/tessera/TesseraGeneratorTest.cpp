#include "core/QPGlobals.h"
#include "publish/common/HelpIndex.h"
#include "publish/common/PublishProject.h"
#include "publish/tessera/KilnCode.h"
#include "publish/tessera/TesseraGenerator.h"
#include "support/Golden.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>

namespace {

const QStringList kFonts{"Verdana", "Helvetica"};

// Every entry of a ZIP archive with its bytes (folders end in "/").
std::map<QString, QByteArray> readVolume(const QString& path) {
    std::map<QString, QByteArray> entries;
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return entries;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray bytes(qsizetype(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
        entries[QString::fromUtf8(st.name)] = bytes;
    }
    zip_close(z);
    return entries;
}

QStringList lines(const QString& text) {
    QStringList l = text.split('\n');
    l.removeLast();  // after the last line end
    return l;
}

bool xmllintAccepts(const QString& file) {
    QProcess p;
    p.start("xmllint", {"--noout", file});
    p.waitForFinished();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class TesseraGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::pubfinsuccess = false;
        project = PublishProject::read(testfiles::fixture("publish/webproject/Tessera.qpj"));
    }

    TesseraPublishJob job(const QString& out, bool volume) const {
        TesseraPublishJob j;
        j.settings = project.settings("Tessera");
        j.options = TesseraOptions::load(j.settings, TesseraOptions::pageFiles(project.sourceFolder), kFonts);
        j.options.volume = volume;
        j.options.saveSettings = false;
        j.helpbook = project.helpbook;
        j.sourceFolder = project.sourceFolder;
        j.outputFolder = out;
        j.version = "test";
        return j;
    }

    QTemporaryDir tmp;
    PublishProject project;
};

}  // namespace

TEST_F(TesseraGeneratorTest, GoldenHelpFolder) {
    const QString out = tmp.path() + "/Help";
    QDir().mkpath(out);
    TesseraGenerator generator(job(out, false));
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    EXPECT_FALSE(generator.failures().any()) << generator.failures().failed().join(",").toStdString();
    golden::expectGolden(out, project.sourceFolder, "tessera");
    EXPECT_EQ(QPGlobals::pubfintext1, "Publication is complete! Your help pages are now ready for use with Tessera.");
    EXPECT_EQ(QPGlobals::pubfintext2,
              "See \"Code_for_Tessera.txt\" in your help folder for your customized Kiln code.");
    EXPECT_EQ(QPGlobals::pubfinfolder, out);
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    for (const QString f : {"tstoc.xml", "tsindex.xml"})
        EXPECT_TRUE(xmllintAccepts(out + "/" + f)) << f.toStdString();
}

TEST_F(TesseraGeneratorTest, KeywordOrderAndEscaping) {
    const QString index = helpIndexXml(pageKeywords(
        {project.helpbook.node().find_child_by_attribute("page", "name", "File Handling")}, ProgressSink::none()));
    const QStringList l = index.split('\n');
    const QStringList expected{
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<helpindex>",
        "<topic name=\"\" source=\"welcome.html\"/>",
        "<topic name=\"file\" source=\"welcome.html\"/>",
        "<topic name=\"file list\" source=\"welcome.html\"/>",
        "<topic name=\"file-list\" source=\"welcome.html\"/>",
        "<topic name=\"file2\" source=\"welcome.html\"/>",
        "<topic name=\"files\" source=\"welcome.html\"/>",
        "<topic name=\"quoted\" source=\"welcome.html\"/>",
        "<topic name=\"R D\" source=\"welcome.html\"/>",
        "<topic name=\"R&amp;D\" source=\"welcome.html\"/>",
        "</helpindex>",
    };
    EXPECT_EQ(l, expected);
    // Without pages: three lines, no line end after the last.
    EXPECT_EQ(helpIndexXml({}), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpindex>\n</helpindex>");
}

TEST_F(TesseraGeneratorTest, SplitKeywords) {
    const struct {
        QString key;
        QStringList words;
    } cases[] = {
        {"", {}},
        {"a, b", {"a", "b"}},
        {"a,  b", {"a", " b"}},
        {"a ,b", {"a ", "b"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {"\"x\",y\"z", {"x", "yz"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitKeywords(c.key), c.words) << c.key.toStdString();
}

TEST_F(TesseraGeneratorTest, IntegrationCodeCombinations) {
    TesseraOptions base = job(tmp.path() + "/Help", false).options;
    base.width = "W";
    base.height = "H";
    base.top = "T";
    base.left = "L";
    const QStringList first = lines(kilnCodeText(base, tmp.path() + "/Help"));
    QSet<int> differing;
    for (int bits = 0; bits < 32; ++bits) {
        TesseraOptions o = base;
        o.autoset = bits & 1;
        o.searchText = (bits >> 1) & 1;
        o.searchHigh = (bits >> 2) & 1;
        o.showPrint = (bits >> 3) & 1;
        o.volume = (bits >> 4) & 1;
        const QString output = o.volume ? tmp.path() + "/Help.vv" : tmp.path() + "/Help";
        const QStringList l = lines(kilnCodeText(o, output));
        ASSERT_EQ(l.size(), 86) << bits;
        for (int i = 0; i < 86; ++i)
            if (l[i] != first[i])
                differing.insert(i + 1);
        EXPECT_EQ(l[59], o.searchText == 0 && o.searchHigh == 0 ? "  me.ShowSearchHighlights = True"
                                                                   : "  me.ShowSearchHighlights = False");
        EXPECT_EQ(l[34], o.autoset == 0 ? "  TSHelpWidth = W" : "  TSHelpWidth = 700");
        EXPECT_EQ(l[37], o.autoset == 0 ? "  TSHelpLeft = L" : "  TSHelpLeft = 60");
    }
    // Lines 75 and 77 differ only by the names (below).
    EXPECT_EQ(differing, (QSet<int>{32, 35, 36, 37, 38, 55, 60, 65, 72}));
    // The names: the volume file and the typed name, also with ".vv" typed.
    TesseraOptions v = base;
    v.volume = true;
    const QStringList l = lines(kilnCodeText(v, tmp.path() + "/a.VV.vv"));
    EXPECT_EQ(l[74], "    me.VVInitialize( \"a.VV.vv\" ) //Set filename of your VirtualVolume file.");
    EXPECT_EQ(l[76], "    me.HelpFolder = GetFolderItem(\"a.VV\") //Set name of your help folder.");
    EXPECT_EQ(l[39], "  me.IconCategory = bookblue //TOC category icon");
    EXPECT_EQ(l[40], "  me.IconCategoryOpen = bookblueopen //TOC open book icon");
    EXPECT_EQ(l[67], "  me.ScriptObject = ");
}

TEST_F(TesseraGeneratorTest, CodeFileBesideAVolumeTakesAFreeName) {
    TesseraOptions o = job(tmp.path() + "/Help.vv", true).options;
    EXPECT_EQ(kilnCodeFile(o, tmp.path() + "/Help.vv"), tmp.path() + "/Code_for_Tessera.txt");
    testfiles::write(tmp.path() + "/Code_for_Tessera.txt", "old");
    testfiles::write(tmp.path() + "/Code_for_Tessera 1.txt", "old 1");
    EXPECT_EQ(kilnCodeFile(o, tmp.path() + "/Help.vv"), tmp.path() + "/Code_for_Tessera 2.txt");
    o.volume = false;
    EXPECT_EQ(kilnCodeFile(o, tmp.path() + "/Help"), tmp.path() + "/Help/Code_for_Tessera.txt");
}

TEST_F(TesseraGeneratorTest, VolumeHoldsTheTreeLessHiddenItemsAndLinks) {
    // A source folder of our own with a hidden file, a hidden folder and links.
    const QString src = tmp.path() + "/Source";
    QDir().mkpath(src);
    testfiles::write(src + "/index.html", "<html>index</html>");
    testfiles::write(src + "/sub/page.html", QByteArray("page\0bytes", 10));
    testfiles::write(src + "/sub/.hidden.html", "hidden");
    testfiles::write(src + "/.git/config", "hidden folder");
    testfiles::write(src + "/_private.html", "underscore");
    QFile::link(src + "/index.html", src + "/link.html");
    QFile::link(src + "/sub", src + "/sublink");
    QPGlobals::pubomitus = 0;
    TesseraPublishJob j = job(tmp.path() + "/Out/Help.vv", true);
    j.sourceFolder = src;
    auto shared = std::make_shared<pugi::xml_document>();
    shared->load_string("<helpbook name=\"V\"><page name=\"I\" source=\"index.html\" key=\"k\"/></helpbook>");
    j.helpbook = XmlRef(shared, shared->child("helpbook"));
    QDir().mkpath(tmp.path() + "/Out");
    TesseraGenerator generator(j);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    EXPECT_FALSE(generator.failures().any());
    const auto entries = readVolume(tmp.path() + "/Out/Help.vv");
    QStringList names;
    for (const auto& e : entries)
        names.append(e.first);
    names.sort();
    EXPECT_EQ(names, (QStringList{"index.html", "sub/", "sub/page.html", "tsindex.xml", "tstoc.xml"}));
    EXPECT_EQ(entries.at("sub/page.html"), QByteArray("page\0bytes", 10));
    EXPECT_EQ(entries.at("index.html"), "<html>index</html>");
    EXPECT_EQ(entries.at("tsindex.xml"), generator.indexdata.toUtf8());
    EXPECT_EQ(entries.at("tstoc.xml"), TesseraGenerator::tocXml(j.helpbook.node()).toUtf8());
    EXPECT_EQ(QPGlobals::pubfinfolder, tmp.path() + "/Out");
    EXPECT_EQ(QPGlobals::pubfintext1,
              "Publication is complete! Your Virtual Volume is now ready for use with Tessera.");
    EXPECT_TRUE(QFileInfo(tmp.path() + "/Out/Code_for_Tessera.txt").isFile());
}

TEST_F(TesseraGeneratorTest, CopiedDataFileStaysInBothForms) {
    const QString src = tmp.path() + "/Source";
    testfiles::write(src + "/index.html", "index");
    testfiles::write(src + "/tstoc.xml", "mine");
    testfiles::write(src + "/Code_for_Tessera.txt", "my code");
    auto shared = std::make_shared<pugi::xml_document>();
    shared->load_string("<helpbook name=\"V\"><page name=\"I\" source=\"index.html\"/></helpbook>");
    for (const bool volume : {false, true}) {
        SCOPED_TRACE(volume);
        const QString parent = tmp.path() + (volume ? "/OutV" : "/OutF");
        const QString out = parent + (volume ? "/Help.vv" : "/Help");
        QDir().mkpath(volume ? parent : out);
        TesseraPublishJob j = job(out, volume);
        j.sourceFolder = src;
        j.helpbook = XmlRef(shared, shared->child("helpbook"));
        ScriptedPrompts prompts;
        prompts.answer(1).answer(1);
        TesseraGenerator generator(j);
        ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
        EXPECT_TRUE(generator.failures().failed().contains("SaveTOCData"));
        EXPECT_TRUE(QPGlobals::pubfinsuccess);
        EXPECT_TRUE(QPGlobals::pubfintext2.contains("tstoc.xml")) << QPGlobals::pubfintext2.toStdString();
        if (volume) {
            EXPECT_EQ(readVolume(out).at("tstoc.xml"), "mine");
        } else {
            EXPECT_EQ(testfiles::read(out + "/tstoc.xml"), "mine");
            EXPECT_EQ(testfiles::read(out + "/Code_for_Tessera.txt"), "my code");
            EXPECT_TRUE(generator.failures().failed().contains("SaveKilnCode"));
            EXPECT_TRUE(QFileInfo(out + "/tsindex.xml").isFile());
        }
    }
}

TEST_F(TesseraGeneratorTest, VolumeThatCannotBeCreatedIsAFailedStep) {
    const QString out = tmp.path() + "/Missing/Help.vv";  // no such folder
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    TesseraGenerator generator(job(out, true));
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    ASSERT_FALSE(prompts.alerts().empty());
    EXPECT_EQ(prompts.alerts()[0].message, "Your Virtual Volume could not be created.");
    EXPECT_TRUE(generator.failures().failed().contains("CreateTSVV"));
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_TRUE(QPGlobals::pubfintext1.startsWith("Publication has ended"));
}

TEST_F(TesseraGeneratorTest, HostileNamesStayWellFormed) {
    const QString src = tmp.path() + "/Source";
    const QString file = "it's \"q\" <x> & y.html";
    testfiles::write(src + "/" + file, "page");
    auto shared = std::make_shared<pugi::xml_document>();
    pugi::xml_node book = shared->append_child("helpbook");
    book.append_attribute("name") = "Book's \"<&>\"";
    pugi::xml_node page = book.append_child("page");
    page.append_attribute("name") = "Name's \"<&>\"";
    page.append_attribute("source") = QString(file).replace("&", "%26").replace(" ", "%20").toUtf8().constData();
    page.append_attribute("key") = "it's, <b>, a&b, \"q\"";
    const QString out = tmp.path() + "/Help";
    QDir().mkpath(out);
    TesseraPublishJob j = job(out, false);
    j.sourceFolder = src;
    j.helpbook = XmlRef(shared, book);
    TesseraGenerator generator(j);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    EXPECT_FALSE(generator.failures().any()) << generator.failures().failed().join(",").toStdString();
    for (const QString f : {"tstoc.xml", "tsindex.xml"})
        EXPECT_TRUE(xmllintAccepts(out + "/" + f)) << f.toStdString();
    pugi::xml_document back;
    ASSERT_TRUE(back.load_file(QFile::encodeName(out + "/tsindex.xml").constData()));
    QStringList names;
    for (pugi::xml_node t : back.child("helpindex").children("topic"))
        names.append(QString::fromUtf8(t.attribute("name").value()));
    EXPECT_TRUE(names.contains("<b>"));
    EXPECT_TRUE(names.contains("a&b"));
    EXPECT_TRUE(names.contains("it's"));
    EXPECT_TRUE(names.contains("q"));
}

TEST_F(TesseraGeneratorTest, BrokenLinkStopsBeforeWriting) {
    auto shared = std::make_shared<pugi::xml_document>();
    shared->load_string("<helpbook name=\"V\"><page name=\"Gone\" source=\"gone.html\"/></helpbook>");
    const QString out = tmp.path() + "/Help";
    QDir().mkpath(out);
    TesseraPublishJob j = job(out, false);
    j.helpbook = XmlRef(shared, shared->child("helpbook"));
    ScriptedPrompts prompts;
    prompts.answer(1);
    TesseraGenerator generator(j);
    EXPECT_EQ(generator.run(), PublishGenerator::Outcome::Stopped);
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_FALSE(QPGlobals::pubfinsuccess);
}
