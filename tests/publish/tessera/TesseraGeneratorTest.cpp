/*
 * Runs whole publications with TesseraGenerator and works ZipVolume directly, then looks at what
 * is left on disk, in the alerts and in the finish texts. A test builds a job from the fixture
 * project, often replaces its source folder and help book, scripts the alert answers and calls
 * run; the help folder or the archive is then read back and compared. Results and faults also
 * travel through globals in QPGlobals, so their state has to be reset between runs. ZipVolume is
 * used in the order create, add, finish, place.
 */
#include "core/FileHelpers.h"
#include "core/SourceTree.h"
#include "core/QPGlobals.h"
#include "core/TempFiles.h"
#include "publish/common/HelpIndex.h"
#include "publish/common/PublishProject.h"
#include "publish/tessera/KilnCode.h"
#include "publish/tessera/TesseraGenerator.h"
#include "publish/tessera/ZipVolume.h"
#include "support/AlertShots.h"
#include "support/FileSizeLimit.h"
#include "support/Golden.h"
#include "support/ImmutableFolder.h"
#include "support/LinksOut.h"
#include "support/NoReadOverride.h"
#include "support/ScriptedPrompts.h"
#include "support/SourceNames.h"
#include "support/TestFiles.h"
#include "support/UnwrittenFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <map>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <zip.h>

namespace {

const QStringList kFonts{"Verdana", "Helvetica"};

// Every entry of a ZIP archive with its bytes (folders end in "/").
std::map<QString, QByteArray> readVolume(const QString& path) {
    std::map<QString, QByteArray> entries;
    int code = 0;
    // An archive that cannot be opened gives an empty map, not a failed test; a later at() on it
    // then throws, so a test that uses at() still notices.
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
    // split leaves an empty piece after the last line end: two lines give three pieces. Dropping
    // the last piece is right only for text that ends with a line end; other text would lose a
    // real line.
    QStringList l = text.split('\n');
    l.removeLast();  // after the last line end
    return l;
}

// Every item of a folder, hidden ones too.
QStringList everything(const QString& folder) {
    // System brings in pipes, sockets and broken links, which entryList would otherwise skip, and
    // the order by name makes two listings comparable. The checks for leftovers depend on seeing
    // such items.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A one-page table of contents.
XmlRef onePageBook(const char* source = "index.html") {
    auto shared = std::make_shared<pugi::xml_document>();
    shared->load_string("<helpbook name=\"V\"><page name=\"I\" key=\"k\"/></helpbook>");
    shared->child("helpbook").child("page").append_attribute("source") = source;
    return XmlRef(shared, shared->child("helpbook"));
}

// The peak resident memory of this process in kB, or -1.
long peakResidentKb() {
    // VmHWM is the line of the kernel's status text with the highest resident size so far. mid(6)
    // cuts off the six characters "VmHWM:", and section takes the number before the unit: "VmHWM:
    // 2048 kB" gives 2048.
    const QStringList lines = QString::fromLatin1(testfiles::read("/proc/self/status")).split('\n');
    for (const QString& line : lines)
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().section(' ', 0, 0).toLong();
    return -1;
}

bool xmllintAccepts(const QString& file) {
    QProcess p;
    p.start("xmllint", {"--noout", file});
    p.waitForFinished();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class TesseraGeneratorTest : public ::testing::Test {
protected:
    // These globals outlive a test, so they are set anew each time; one test below turns pubomitus
    // off. pubfinsuccess starts as false, so a true value afterwards was set by the run.
    void SetUp() override {
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::pubfinsuccess = false;
        project = PublishProject::read(testfiles::fixture("publish/webproject/Tessera.qpj"));
    }

    // The base job publishes the fixture project. Many tests overwrite sourceFolder and helpbook
    // afterwards, but by then the options have been loaded against the fixture's own pages.
    // saveSettings is turned off because load can turn it on, and these tests are not about
    // saving.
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
    // The help folder has to exist before the run. In the volume form only the parent folder must
    // be there, and the volume's own path stays free.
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
    // Rows are ordered by character code with letter case ignored. After the common "file" come
    // the end of the word, a space, a hyphen, a digit and a letter, and "quoted" stands before "R
    // D", which a case-sensitive order would put first of all.
    const QStringList expected{
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<helpindex>",
        // The key's trailing comma gives a blank word: no row without a name.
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

// The separator is a comma and at most one space after it: "a,  b" keeps the second space, and "a
// ,b" keeps the one before the comma. Empty pieces stay, so "a," gives two words, but an empty key
// gives none. Quotes are dropped wherever they stand, so y"z becomes yz.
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
    // Five options with two states give 32 combinations, one bit each. bits = 5 is 00101: autoset
    // and searchHigh are 1, the other three 0.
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
        // Highlighting is on only when both search menus stand at index 0, their True entry;
        // either one at 1 turns it off.
        EXPECT_EQ(l[59], o.searchText == 0 && o.searchHigh == 0 ? "  me.ShowSearchHighlights = True"
                                                                   : "  me.ShowSearchHighlights = False");
        // The typed size counts only with autoset at 0. With 1 the text carries fixed numbers, 700
        // for the width and 60 for the left edge, whatever was typed.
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
    // The folder name is the volume name less one ".vv" at the end, so a ".VV" that was typed as
    // part of the name stays: a.VV.vv gives a.VV.
    EXPECT_EQ(l[76], "    me.HelpFolder = GetFolderItem(\"a.VV\") //Set name of your help folder.");
    EXPECT_EQ(l[39], "  me.IconCategory = bookblue //TOC category icon");
    EXPECT_EQ(l[40], "  me.IconCategoryOpen = bookblueopen //TOC open book icon");
    EXPECT_EQ(l[67], "  me.ScriptObject = ");
}

// Beside a volume the code file may meet files that are already there, so it takes the first free
// name: the plain one and "1" are taken, which leaves "2". Inside a help folder the name is fixed.
TEST_F(TesseraGeneratorTest, CodeFileBesideAVolumeTakesAFreeName) {
    TesseraOptions o = job(tmp.path() + "/Help.vv", true).options;
    EXPECT_EQ(kilnCodeFile(o, tmp.path() + "/Help.vv"), tmp.path() + "/Code_for_Tessera.txt");
    testfiles::write(tmp.path() + "/Code_for_Tessera.txt", "old");
    testfiles::write(tmp.path() + "/Code_for_Tessera 1.txt", "old 1");
    EXPECT_EQ(kilnCodeFile(o, tmp.path() + "/Help.vv"), tmp.path() + "/Code_for_Tessera 2.txt");
    o.volume = false;
    EXPECT_EQ(kilnCodeFile(o, tmp.path() + "/Help"), tmp.path() + "/Help/Code_for_Tessera.txt");
}

// Links follow the help folder's rule: a link to a file is its target's
// content, a link to a folder is left out and named.
TEST_F(TesseraGeneratorTest, VolumeHoldsTheTreeLessHiddenItemsAndFolderLinks) {
    // A source folder of our own with a hidden file, a hidden folder and links.
    const QString src = tmp.path() + "/Source";
    QDir().mkpath(src);
    testfiles::write(src + "/index.html", "<html>index</html>");
    // The length is given because the bytes hold a zero: 4 + 1 + 5 = 10. Without it the array
    // would end at "page" and the test could not show that binary content is kept.
    testfiles::write(src + "/sub/page.html", QByteArray("page\0bytes", 10));
    testfiles::write(src + "/sub/.hidden.html", "hidden");
    testfiles::write(src + "/.git/config", "hidden folder");
    testfiles::write(src + "/_private.html", "underscore");
    QFile::link(src + "/index.html", src + "/link.html");
    QFile::link(src + "/sub", src + "/sublink");
    QFile::link(src + "/gone.html", src + "/sub/dangling.html");
    QPGlobals::pubomitus = 0;
    TesseraPublishJob j = job(tmp.path() + "/Out/Help.vv", true);
    j.sourceFolder = src;
    auto shared = std::make_shared<pugi::xml_document>();
    shared->load_string("<helpbook name=\"V\"><page name=\"I\" source=\"index.html\" key=\"k\"/></helpbook>");
    j.helpbook = XmlRef(shared, shared->child("helpbook"));
    QDir().mkpath(tmp.path() + "/Out");
    ScriptedPrompts prompts;
    prompts.answer(1);
    TesseraGenerator generator(j);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    // Two links are left out, but they count as one failed step and share one alert. Hidden items
    // are left out without a word.
    EXPECT_EQ(generator.failures().failed(), QStringList{"AddFileToTSVV"});
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "Your Virtual Volume was created, but some items were left out of it.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "These items were left out:\n" + src + "/sub/dangling.html is a link to an item that does not exist.\n" +
                  src + "/sublink is a link to a folder and was not added.");
    const auto entries = readVolume(tmp.path() + "/Out/Help.vv");
    QStringList names;
    for (const auto& e : entries)
        names.append(e.first);
    names.sort();
    EXPECT_EQ(names, (QStringList{"index.html", "link.html", "sub/", "sub/page.html", "tsindex.xml", "tstoc.xml"}));
    EXPECT_EQ(entries.at("sub/page.html"), QByteArray("page\0bytes", 10));
    EXPECT_EQ(entries.at("index.html"), "<html>index</html>");
    EXPECT_EQ(entries.at("link.html"), "<html>index</html>");
    EXPECT_EQ(entries.at("tsindex.xml"), generator.indexdata.toUtf8());
    EXPECT_EQ(entries.at("tstoc.xml"), TesseraGenerator::tocXml(j.helpbook.node()).toUtf8());
    // The finish points to the folder around the volume, since the archive itself is no folder to
    // open.
    EXPECT_EQ(QPGlobals::pubfinfolder, tmp.path() + "/Out");
    EXPECT_TRUE(QPGlobals::pubfintext1.startsWith("Publication has ended"));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/Out/Code_for_Tessera.txt").isFile());
}

TEST_F(TesseraGeneratorTest, CopiedDataFileStaysInBothForms) {
    const QString src = tmp.path() + "/Source";
    testfiles::write(src + "/index.html", "index");
    // Both names are ones the generator writes itself. A user's own file of that name wins: it is
    // copied as it is, and the generated one is not written over it.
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
        // Up to two alerts are provided for. In the folder form both names collide; in the volume
        // form only tstoc.xml does, because there the code file goes beside the archive and not
        // into it.
        prompts.answer(1).answer(1);
        TesseraGenerator generator(j);
        ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
        EXPECT_TRUE(generator.failures().failed().contains("SaveTOCData"));
        // The alert names the user's item and says it was left alone.
        ASSERT_FALSE(prompts.alerts().empty());
        if (volume) {
            EXPECT_EQ(prompts.alerts()[0].message,
                      "Your Virtual Volume was created, but some items were left out of it.");
        }
        const QString detail = prompts.alerts()[0].explanation;
        EXPECT_TRUE(detail.startsWith("Your item \"tstoc.xml\" in the source folder is in the way"))
            << detail.toStdString();
        EXPECT_TRUE(detail.contains("left alone")) << detail.toStdString();
        EXPECT_FALSE(detail.contains("Please report")) << detail.toStdString();
        // pubfinsuccess means that the run came to its end, not that each step worked. A run that
        // stops early leaves it false.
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

// Writes the system refuses (as on a full disk), as a help folder and as a
// volume: one alert naming the reason and the files, and a finish that
// tells the run failed and does not point to the integration code.
TEST_F(TesseraGeneratorTest, RefusedWritesGiveOneAlertInBothForms) {
    for (const bool volume : {false, true}) {
        SCOPED_TRACE(volume);
        const QString parent = tmp.path() + (volume ? "/FullV" : "/FullF");
        const QString out = parent + (volume ? "/Help.vv" : "/Help");
        QDir().mkpath(volume ? parent : out);
        QPGlobals::pubfinsuccess = false;
        ScriptedPrompts prompts;
        prompts.answer(1);
        TesseraGenerator generator(job(out, volume));
        {
            // The limit is meant for the run alone, so the block ends before the checks. A write
            // beyond the limit of 0 bytes fails with EFBIG, whose text is "File too large".
            FileSizeLimit full(0);
            ASSERT_TRUE(full.set());
            ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
        }
        const QStringList files = unwritten::expectOneAlert(
            prompts.alerts(), "File too large",
            "Publication has ended, but parts of your Tessera help system could not be published.");
        // What is named differs by form: a volume is one file, so its own path stands for the
        // whole content, while a help folder names the files that are missing, tstoc.xml among
        // them.
        EXPECT_TRUE(files.contains(volume ? out : out + "/tstoc.xml")) << files.join('\n').toStdString();
        EXPECT_TRUE(files.contains(parent + (volume ? "" : "/Help") + "/Code_for_Tessera.txt"))
            << files.join('\n').toStdString();
        EXPECT_FALSE(QPGlobals::pubfintext2.contains("See \"Code_for_Tessera.txt\"")) << QPGlobals::pubfintext2.toStdString();
        EXPECT_TRUE(prompts.allAnswered());
    }
}

// Every way a volume fails for the system's or the user's reason: no
// request for a report, the reason and the volume named once, the old item
// left as it was, no leftovers, and a finish that tells the run failed and
// points to no file that was not written.
TEST_F(TesseraGeneratorTest, AVolumeThatFailsForAReasonOnDiskNamesItAndIsNoProgramFault) {
    // Each row sets up one cause of failure in make and states what the user has to be told. make
    // runs before the folder is listed, so what it creates counts as the old state, and it may
    // change the job, for instance to ask for a replacement.
    struct Row {
        const char* what;
        // Makes the situation in the folder that holds the volume; `path` is
        // the volume's path. Returns the old item's bytes when one stays.
        std::function<void(const QString& folder, const QString& path, TesseraPublishJob& j)> make;
        const char* reason;    // the alert's detail starts with it
        const char* headline;  // the alert that names the volume
        bool codeWritten;      // Code_for_Tessera.txt was written beside it
    };
    // Two headlines, by cause: this one when the state of the disk rules the volume out, the other
    // when the system refuses the writing itself.
    const char* const volumeHeadline = "Your Virtual Volume could not be created.";
    const char* const filesHeadline = "One or more help files could not be published.";
    const Row rows[] = {
        {"an item in the way, not to be replaced",
         [](const QString&, const QString& path, TesseraPublishJob&) { testfiles::write(path, "mine"); },
         "An item of that name is already there.", volumeHeadline, true},
        {"the old item holds the source folder",
         [](const QString&, const QString& path, TesseraPublishJob& j) {
             // The source folder lies inside the item to be replaced. Moving that item to the
             // Trash would take the user's pages along, so the run has to refuse.
             testfiles::write(path + "/Source/index.html", "index");
             j.sourceFolder = path + "/Source";
             // Without this the run would end at the first row's reason, an item already there,
             // and never reach the check for the source folder.
             j.replaceExisting = true;
         },
         "The existing item of that name is or contains your project file or your source files folder",
         volumeHeadline, true},
        {"the old item cannot be moved to the Trash",
         [](const QString&, const QString& path, TesseraPublishJob& j) {
             // Made immutable below: it cannot be renamed.
             testfiles::write(path + "/old.html", "old");
             j.replaceExisting = true;
         },
         "The existing item of that name could not be moved to the Trash: Operation not permitted.", volumeHeadline,
         true},
        {"the folder is gone",
         [](const QString& folder, const QString&, TesseraPublishJob&) { QDir(folder).removeRecursively(); },
         "The folder that is to hold the volume does not exist.", volumeHeadline, false},
        {"a read-only folder",
         [](const QString& folder, const QString&, TesseraPublishJob&) {
             ::chmod(QFile::encodeName(folder).constData(), 0555);
         },
         std::strerror(EACCES), filesHeadline, false},
        {"a full disk",
         [](const QString&, const QString&, TesseraPublishJob&) {}, "File too large", filesHeadline, false},
        {"bytes that do not reach the disk",
         [](const QString&, const QString&, TesseraPublishJob&) {
             // The hook is given the step of an atomic write and returns an error number, or 0 to
             // let the step pass. Failing at Sync stands for data that was handed over but did not
             // reach the disk.
             QPGlobals::AtomicWriteFault = [](QPGlobals::AtomicWriteStep step) {
                 return step == QPGlobals::AtomicWriteStep::Sync ? EIO : 0;
             };
         },
         std::strerror(EIO), filesHeadline, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/Out";
        const QString path = folder + "/Help.vv";
        const QString code = folder + "/Code_for_Tessera.txt";
        QDir().mkpath(folder);
        testfiles::write(dir.path() + "/Source/index.html", "index");
        TesseraPublishJob j = job(path, true);
        j.sourceFolder = dir.path() + "/Source";
        j.helpbook = onePageBook();
        row.make(folder, path, j);
        const QStringList before = everything(folder);
        const QByteArray old = QFileInfo(path).isFile() ? testfiles::read(path) : QByteArray();
        const bool oldFolder = QFileInfo(path).isDir();
        QPGlobals::pubfinsuccess = false;
        ScriptedPrompts prompts;
        prompts.answer(1).answer(1);
        TesseraGenerator generator(j);
        std::optional<testfiles::ImmutableFolder> frozen;
        // The row is known by the word Trash in its label, and the full disk row below by its
        // reason, so changing those texts also changes what is set up.
        if (QString(row.what).contains("Trash")) {
            // An immutable folder cannot be renamed, even by its owner. Not every file system
            // supports this; where it does not, the row is passed over with a note.
            frozen.emplace(path);
            if (!frozen->held) {
                std::fprintf(stderr, "skipped: this file system keeps no immutable folders\n");
                continue;
            }
        }
        {
            // The superuser passes over permission bits, and the read-only row depends on them, so
            // the run goes without that privilege.
            NoReadOverride asUser;
            std::optional<FileSizeLimit> full;
            if (QString(row.reason) == "File too large")
                full.emplace(0);
            ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
        }
        // Cleared before the checks: the hook is global and would make later writes fail, in this
        // test and in others.
        QPGlobals::AtomicWriteFault = nullptr;
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (frozen)
            frozen->release();

        // The alerts: none asks for a report; the one that names the volume
        // gives the reason first; the volume is named once in all of them.
        QString all;
        // All alerts are joined in one text, so that a name repeated in two of them is counted.
        // named ends up at the last alert that mentions the volume.
        const std::vector<Prompts::Alert> alerts = prompts.alerts();
        const Prompts::Alert* named = nullptr;
        for (const Prompts::Alert& alert : alerts) {
            EXPECT_FALSE(alert.explanation.contains("Please report")) << alert.explanation.toStdString();
            all += alert.message + '\n' + alert.explanation + '\n';
            if (alert.explanation.contains("Help.vv"))
                named = &alert;
        }
        EXPECT_EQ(all.count("Help.vv"), 1) << all.toStdString();
        EXPECT_TRUE(all.contains(folder)) << all.toStdString();
        ASSERT_NE(named, nullptr) << all.toStdString();
        EXPECT_EQ(named->message.toStdString(), row.headline);
        saveAlertShots(*named, QStringLiteral("tessera-volume-%1").arg(&row - rows));
        EXPECT_TRUE(named->explanation.startsWith(row.reason)) << named->explanation.toStdString();
        EXPECT_EQ(all.count("Code_for_Tessera.txt"), row.codeWritten ? 0 : 1) << all.toStdString();
        EXPECT_EQ(QFileInfo(code).isFile(), row.codeWritten);

        // Nothing of the failed volume is left; an old item stays as it was.
        if (!old.isEmpty()) {
            EXPECT_EQ(testfiles::read(path).toStdString(), old.toStdString());
        }
        EXPECT_EQ(QFileInfo(path).isDir(), oldFolder);
        // The code file may be new here and was checked above, so it is taken out of both lists.
        // What then differs is a leftover or a lost item; the listing shows hidden names too.
        QStringList after = everything(folder);
        after.removeAll("Code_for_Tessera.txt");
        QStringList expected = before;
        expected.removeAll("Code_for_Tessera.txt");
        EXPECT_EQ(after.join('\n').toStdString(), expected.join('\n').toStdString());

        // The finish: failed, and the guide names the code file only when
        // it was written.
        EXPECT_TRUE(QPGlobals::pubfinsuccess);
        EXPECT_EQ(QPGlobals::pubfintext1.toStdString(),
                  "Publication has ended, but parts of your Tessera help system could not be published.");
        EXPECT_TRUE(QPGlobals::pubfintext2.startsWith("These steps failed: creating the Virtual Volume"))
            << QPGlobals::pubfintext2.toStdString();
        EXPECT_FALSE(QPGlobals::pubfintext2.contains("Help.vv")) << QPGlobals::pubfintext2.toStdString();
        EXPECT_EQ(QPGlobals::pubfintext2.contains("See \"Code_for_Tessera.txt\""), row.codeWritten)
            << QPGlobals::pubfintext2.toStdString();
    }
}

// The parent folder is missing, so the volume cannot be written, but the run still ends as
// Finished: a failed step is reported and recorded, and does not stop the run.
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
    // The source attribute is a link, not a file name, so & and spaces are percent-coded. The
    // generator has to decode it to find the file on disk; otherwise the run would stop at a
    // broken link.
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
    // Well-formed is not enough, since a name escaped twice would pass xmllint as well. Reading it
    // back shows that the values are the original ones, with the quotes around q taken off as in
    // other keywords.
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

// A source page torn by a save killed inside its write in place, whatever
// its path holds, is put back by the run's walk, published whole (in a help
// folder and in a volume) and named.
TEST_F(TesseraGeneratorTest, TornPagesAtAnyNameArePutBackPublishedWholeAndNamed) {
    for (const bool volume : {false, true}) {
        SCOPED_TRACE(volume ? "volume" : "help folder");
        QTemporaryDir run;
        const QString src = run.filePath("Source");
        sourcenames::TornPages torn;
        // plant builds the source folder with its damaged pages and keeps their whole content in
        // torn.old, keyed by the full path. The second folder lies outside the source.
        ASSERT_TRUE(torn.plant(src, run.filePath("twins")));
        const QString out = run.filePath(volume ? "Out/Help.vv" : "Out/Help");
        QDir().mkpath(run.filePath(volume ? "Out" : "Out/Help"));
        TesseraPublishJob j = job(out, volume);
        j.sourceFolder = src;
        auto shared = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(shared->load_string(sourcenames::helpbook().toUtf8().constData()));
        j.helpbook = XmlRef(shared, shared->child("helpbook"));
        ScriptedPrompts prompts;
        TesseraGenerator generator(j);
        ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
        if (!volume) {
            sourcenames::expectPutBackAndCopied(torn, out, QPGlobals::pubfintext2);
            continue;
        }
        const auto entries = readVolume(out);
        for (const sourcenames::Row& row : sourcenames::rows()) {
            const QString page = src + '/' + row.path;
            // Three places have to agree: the page in the source folder holds the old bytes again,
            // the finish text names it, and the archive has the repaired content, not the torn
            // one.
            EXPECT_EQ(testfiles::read(page).toStdString(), torn.old[page].toStdString()) << row.label;
            EXPECT_TRUE(QPGlobals::pubfintext2.contains(page + " was put back as it was before a save that did not finish."))
                << row.label << '\n' << QPGlobals::pubfintext2.toStdString();
            ASSERT_TRUE(entries.count(row.path)) << row.label;
            EXPECT_EQ(entries.at(row.path).toStdString(), torn.old[page].toStdString()) << row.label;
        }
    }
}

// The fixture's source folder is used with a page that it does not hold. The check of links comes
// before the first write, so stopping leaves the help folder as empty as it was made.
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

TEST_F(TesseraGeneratorTest, PipesSocketsAndUnreadableItemsAreLeftOutOfAVolumeAndNamed) {
    const QString src = tmp.path() + "/Source";
    testfiles::write(src + "/index.html", "index");
    testfiles::write(src + "/sub/page.html", "page");
    testfiles::write(src + "/locked/inside.html", "inside");
    testfiles::write(src + "/secret.html", "secret");
    ASSERT_EQ(mkfifo(QFile::encodeName(src + "/pipe.html").constData(), 0644), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(src + "/sub/deep pipe").constData(), 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(src + "/socket");
    // bind is what makes the socket appear as an item on disk. Its path has to fit into sun_path;
    // the strict comparison leaves room for the ending zero of the zeroed structure.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With no permissions at all the folder cannot be listed and the file cannot be opened. The
    // folder still gets its empty entry "locked/" in the archive.
    QFile::setPermissions(src + "/locked", {});
    QFile::setPermissions(src + "/secret.html", {});
    QDir().mkpath(tmp.path() + "/Out");
    TesseraPublishJob j = job(tmp.path() + "/Out/Help.vv", true);
    j.sourceFolder = src;
    j.helpbook = onePageBook();
    ScriptedPrompts prompts;
    prompts.answer(1);
    // A run that waits on a pipe would never end: it runs beside the test,
    // and a writer frees it when the bound passes.
    auto run = std::async(std::launch::async, [&] {
        // Made inside the new thread, because Linux keeps these rights per thread; made outside,
        // it would not cover the run.
        NoReadOverride plainUser;
        TesseraGenerator generator(j);
        const auto outcome = generator.run();
        return std::make_pair(outcome, generator.failures().failed());
    });
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Opening for writing lets a reader that waits in open go on, and closing at once gives it
        // the end of the file. O_NONBLOCK makes the open fail instead of waiting when no reader is
        // there. Without this, run.get() below could hang for good.
        for (const QString& pipe : {src + "/pipe.html", src + "/sub/deep pipe"})
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the run waited on a pipe";
    }
    const auto [outcome, failed] = run.get();
    ::close(sock);
    // Given back so that the temporary folder can be removed at the end; a folder that cannot be
    // read cannot be emptied.
    QFile::setPermissions(src + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(outcome, PublishGenerator::Outcome::Finished);
    EXPECT_EQ(failed, QStringList{"AddFileToTSVV"});
    ASSERT_EQ(prompts.alerts().size(), 1u);
    // The volume was written: the headline says so.
    EXPECT_EQ(prompts.alerts()[0].message,
              "Your Virtual Volume was created, but some items were left out of it.");
    const QString detail = prompts.alerts()[0].explanation;
    EXPECT_TRUE(detail.startsWith("These items were left out:\n")) << detail.toStdString();
    const QStringList named{
        src + "/locked could not be read.",
        src + "/pipe.html is not a file or folder and was not added.",
        src + "/secret.html could not be read: Permission denied",
        src + "/socket is not a file or folder and was not added.",
        src + "/sub/deep pipe is not a file or folder and was not added.",
    };
    for (const QString& line : named)
        EXPECT_TRUE(detail.contains(line)) << line.toStdString() << "\n" << detail.toStdString();
    QStringList names;
    for (const auto& e : readVolume(tmp.path() + "/Out/Help.vv"))
        names.append(e.first);
    EXPECT_EQ(names, (QStringList{"index.html", "locked/", "sub/", "sub/page.html", "tsindex.xml", "tstoc.xml"}));
}

TEST_F(TesseraGeneratorTest, AVolumeReadsItsFilesFromDiskAsItIsWritten) {
    // A large (sparse) file must not be held in memory while the volume is
    // written: the peak resident size grows by far less than the file.
    if (!QFile("/proc/self/clear_refs").open(QIODevice::WriteOnly))
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    const QString src = tmp.path() + "/Source";
    testfiles::write(src + "/index.html", "index");
    QFile big(src + "/media.bin");
    // 384 << 20 is 384 MiB. resize only sets the length, so the file takes hardly any disk space,
    // yet reading it gives that many zeros.
    constexpr qint64 size = qint64(384) << 20;
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(size));
    big.close();
    QDir().mkpath(tmp.path() + "/Out");
    TesseraPublishJob j = job(tmp.path() + "/Out/Help.vv", true);
    j.sourceFolder = src;
    j.helpbook = onePageBook();
    {
        // Writing 5 to clear_refs sets the peak back to the present size. QFile buffers the write,
        // so the block matters: its end closes the file and sends the 5 before the peak is read.
        QFile reset("/proc/self/clear_refs");
        ASSERT_TRUE(reset.open(QIODevice::WriteOnly));
        reset.write("5");
    }
    const long before = peakResidentKb();
    TesseraGenerator generator(j);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    const long grown = peakResidentKb() - before;
    EXPECT_FALSE(generator.failures().any());
    // 96 * 1024 kB is 96 MiB, a quarter of the file: room for buffers, but far too little for a
    // copy of the content.
    EXPECT_LT(grown, 96 * 1024) << "peak grew by " << grown << " kB";
    zip_t* z = zip_open(QFile::encodeName(tmp.path() + "/Out/Help.vv").constData(), ZIP_RDONLY, nullptr);
    ASSERT_TRUE(z);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "media.bin", 0, &st), 0);
    EXPECT_EQ(qint64(st.size), size);
    zip_close(z);
}

TEST_F(TesseraGeneratorTest, OverwriteTrashesTheOldVolumeOnlyOnceTheNewOneIsComplete) {
    const QString out = tmp.path() + "/Out";
    const QString path = out + "/Help.vv";
    QDir().mkpath(QDir::homePath() + "/.local/share");
    const QString trash = QDir::homePath() + "/.local/share/Trash/files";
    struct Case {
        const char* what;
        bool replace;
        bool oldHoldsTheSource;  // the old item is a folder holding the source folder
        bool replaced;
    } cases[] = {
        {"not asked to replace", false, false, false},
        {"the old item holds the source folder", true, true, false},
        {"replaced", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(out).removeRecursively();
        QDir(trash).removeRecursively();
        // In the second case Help.vv is a folder with the source inside, so the thing to be
        // replaced is the user's own work; in the others the source is beside Out and the old item
        // is a file.
        const QString src = c.oldHoldsTheSource ? path + "/Source" : tmp.path() + "/Source";
        testfiles::write(src + "/index.html", "index");
        if (!c.oldHoldsTheSource)
            testfiles::write(path, "old volume");
        TesseraPublishJob j = job(path, true);
        j.sourceFolder = src;
        j.helpbook = onePageBook();
        j.replaceExisting = c.replace;
        ScriptedPrompts prompts;
        prompts.answer(1);
        TesseraGenerator generator(j);
        ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
        EXPECT_EQ(generator.failures().failed().contains("CreateTSVV"), !c.replaced);
        // The new volume is built under a hidden name in the same folder, so a leading dot is what
        // a forgotten one would show.
        EXPECT_EQ(everything(out).filter(QRegularExpression("^\\.")), QStringList()) << "no hidden leftovers";
        if (c.replaced) {
            EXPECT_EQ(readVolume(path).count("index.html"), 1u);
            const QStringList trashed = everything(trash);
            ASSERT_EQ(trashed.size(), 1);
            // The name in the Trash starts with a space and a time stamp, followed at once by the
            // old name, so two volumes of one name trashed at different seconds do not collide.
            EXPECT_TRUE(QRegularExpression("^ \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\dHelp\\.vv$")
                            .match(trashed[0])
                            .hasMatch())
                << trashed[0].toStdString();
            EXPECT_EQ(testfiles::read(trash + "/" + trashed[0]), "old volume");
        } else {
            EXPECT_TRUE(everything(trash).isEmpty());
            if (c.oldHoldsTheSource)
                EXPECT_EQ(testfiles::read(src + "/index.html"), "index");
            else
                EXPECT_EQ(testfiles::read(path), "old volume");
        }
    }
}

// Each block gives up at another point of create, add, finish and place. Only place gives the
// volume its real name; until then it lives under hiddenPath, and nothing of it may remain once
// the object is destroyed at the end of the block. The listing after each block includes hidden
// names.
TEST(ZipVolumeTest, AFailedOrAbandonedVolumeLeavesNothing) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/Out";
    QDir().mkpath(folder);
    testfiles::write(tmp.path() + "/page.html", "page");
    QString error;
    {
        // Abandoned before it was written.
        ZipVolume volume;
        ASSERT_TRUE(volume.create(folder + "/Help.vv", error));
        ASSERT_TRUE(volume.addDiskFile("page.html", tmp.path() + "/page.html", error));
    }
    EXPECT_TRUE(everything(folder).isEmpty());
    {
        // A file gone before it was read: the writing fails and names it.
        ZipVolume volume;
        testfiles::write(tmp.path() + "/gone.html", "gone");
        ASSERT_TRUE(volume.create(folder + "/Help.vv", error));
        // The bytes are read in finish, not here. So a file removed in between is accepted by this
        // call and makes the later one fail.
        ASSERT_TRUE(volume.addDiskFile("gone.html", tmp.path() + "/gone.html", error));
        QFile::remove(tmp.path() + "/gone.html");
        EXPECT_FALSE(volume.finish(error));
        EXPECT_TRUE(error.startsWith(tmp.path() + "/gone.html could not be read")) << error.toStdString();
        // Situation is for a cause that lies in the state of the disk. Refused, further down, is
        // for an error of the system, whose number refused() returns; for the item in the way at
        // the end it is 0.
        EXPECT_EQ(volume.failure(), ZipVolume::Failure::Situation);
    }
    EXPECT_TRUE(everything(folder).isEmpty());
    {
        // Finished, but the way is not cleared.
        ZipVolume volume;
        ASSERT_TRUE(volume.create(folder + "/Help.vv", error));
        ASSERT_TRUE(volume.addDiskFile("page.html", tmp.path() + "/page.html", error));
        ASSERT_TRUE(volume.finish(error));
        // The optional second argument is called to clear the way for the real name. At that point
        // the archive is complete and readable under its hidden name. Returning false gives up,
        // and the text it set becomes the error.
        EXPECT_FALSE(volume.place(error, [&](QString& e) {
            EXPECT_TRUE(TempFiles::isTemporaryName(QFileInfo(volume.hiddenPath()).fileName()));
            EXPECT_TRUE(volume.hiddenPath().endsWith("~Help.vv"));
            EXPECT_EQ(readVolume(volume.hiddenPath()).at("page.html"), "page");
            e = "in the way";
            return false;
        }));
        EXPECT_EQ(error, "in the way");
        EXPECT_EQ(volume.failure(), ZipVolume::Failure::Situation);
    }
    EXPECT_TRUE(everything(folder).isEmpty());
    {
        // Bytes that do not reach the disk are never named.
        ZipVolume volume;
        ASSERT_TRUE(volume.create(folder + "/Help.vv", error));
        ASSERT_TRUE(volume.addFile("a.html", "a", error));
        ASSERT_TRUE(volume.finish(error));
        QPGlobals::AtomicWriteFault = [](QPGlobals::AtomicWriteStep step) {
            return step == QPGlobals::AtomicWriteStep::Sync ? EIO : 0;
        };
        EXPECT_FALSE(volume.place(error));
        QPGlobals::AtomicWriteFault = nullptr;
        EXPECT_TRUE(error.endsWith(QString::fromLocal8Bit(std::strerror(EIO)))) << error.toStdString();
        EXPECT_EQ(volume.failure(), ZipVolume::Failure::Refused);
        EXPECT_EQ(volume.refused(), EIO);
    }
    EXPECT_TRUE(everything(folder).isEmpty());
    // An item at the path is never replaced.
    testfiles::write(folder + "/Help.vv", "mine");
    // Not in a block of its own, so it is still alive when the folder is listed: the failed place
    // has already removed the hidden file and did not leave that to the destructor.
    ZipVolume volume;
    ASSERT_TRUE(volume.create(folder + "/Help.vv", error));
    ASSERT_TRUE(volume.addFile("a.html", "a", error));
    ASSERT_TRUE(volume.finish(error));
    EXPECT_FALSE(volume.place(error));
    EXPECT_EQ(volume.failure(), ZipVolume::Failure::Situation);
    EXPECT_EQ(volume.refused(), 0);
    EXPECT_EQ(everything(folder), QStringList{"Help.vv"});
    EXPECT_EQ(testfiles::read(folder + "/Help.vv"), "mine");
}

// A file of the source folder that something else takes the place of
// after it was added and before the volume is written is left out and
// named; the rest of the volume is written.
TEST(ZipVolumeTest, AFileTakenOverBeforeItIsWrittenIsLeftOutAndNamed) {
    // takeOver changes b.html after it was added; reason is how the note about it has to go on
    // after the path.
    struct Row {
        const char* what;
        std::function<void(const QString& path)> takeOver;
        const char* reason;
    };
    const Row rows[] = {
        {"removed", [](const QString& path) { QFile::remove(path); }, " could not be read: "},
        {"a pipe",
         [](const QString& path) {
             QFile::remove(path);
             ::mkfifo(QFile::encodeName(path).constData(), 0644);
         },
         " is not a file or folder and was not added."},
        {"a link out",
         [](const QString& path) {
             QFile::remove(path);
             // From Source, .. leads to the folder above, so the link points out of the tree to a
             // real file. Following it would bring OUTSIDE into the volume.
             QFile::link(QFileInfo(path).absolutePath() + "/../outside.html", path);
         },
         " is not a file or folder and was not added."},
        {"a folder",
         [](const QString& path) {
             QFile::remove(path);
             QDir().mkpath(path);
         },
         " is not a file or folder and was not added."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/Source";
        testfiles::write(tmp.path() + "/outside.html", "OUTSIDE");
        testfiles::write(src + "/a.html", "a");
        testfiles::write(src + "/b.html", "b");
        testfiles::write(src + "/c.html", "c");
        QDir().mkpath(tmp.path() + "/Out");
        // addTreeFile takes this tree and a name relative to it, plus the full path, which is the
        // one the notes show. The tree is shared because the files are read later, in finish.
        const auto tree = std::make_shared<const SourceTree>(src);
        QString error;
        ZipVolume volume;
        ASSERT_TRUE(volume.create(tmp.path() + "/Out/Help.vv", error));
        for (const char* name : {"a.html", "b.html", "c.html"})
            ASSERT_TRUE(volume.addTreeFile(name, tree, name, src + "/" + name, error)) << error.toStdString();
        row.takeOver(src + "/b.html");
        // Unlike addDiskFile, where a file that has gone makes finish fail, a tree file is dropped
        // with a note and the rest is written.
        ASSERT_TRUE(volume.finish(error)) << error.toStdString();
        ASSERT_EQ(volume.leftOut().size(), 1);
        EXPECT_TRUE(volume.leftOut()[0].startsWith(src + "/b.html" + row.reason)) << volume.leftOut()[0].toStdString();
        ASSERT_TRUE(volume.place(error)) << error.toStdString();
        const std::map<QString, QByteArray> written = readVolume(tmp.path() + "/Out/Help.vv");
        EXPECT_EQ(written, (std::map<QString, QByteArray>{{"a.html", "a"}, {"c.html", "c"}}));
    }
}

// Run by the next test in a process of its own, which it kills while the
// volume is being written.
TEST(ZipVolumeTest, KilledWriter) {
    const QString folder = qEnvironmentVariable("QP_VOLUME_KILL_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by KillWhileWritingLeavesNothing";
    ZipVolume volume;
    QString error;
    ASSERT_TRUE(volume.create(folder + "/Out/Help.vv", error));
    ASSERT_TRUE(volume.addDiskFile("media.bin", folder + "/media.bin", error));
    // A share above 0 means that the writing is under way. The child then tells its parent and
    // waits on its input, so the kill meets it in the middle of the work. The flush is needed
    // because output to a pipe is held back in a buffer. read gives 0 if the parent closes the
    // pipe, which ends the wait.
    volume.setProgress([](double share) {
        if (share <= 0)
            return;
        std::fputs("writing\n", stdout);
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) != 0) {
        }  // until killed
    });
    volume.finish(error);
}

TEST(ZipVolumeTest, KillWhileWritingLeavesNothing) {
    if (qEnvironmentVariableIsSet("QP_VOLUME_KILL_FOLDER"))
        GTEST_SKIP();
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/Out");
    QFile big(tmp.path() + "/media.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(qint64(64) << 20));
    big.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QP_VOLUME_KILL_FOLDER", tmp.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ZipVolumeTest.KilledWriter"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    // The word arrives among the test framework's own output and maybe in pieces, so the text is
    // collected until it is complete. Each wait has a bound of 60000 ms, and a child that ends
    // early breaks the loop too.
    while (!said.contains("writing\n") && child.waitForReadyRead(60000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("writing\n")) << said.toStdString();
    // On Unix this is SIGKILL: no destructor runs in the child, so an empty folder shows that a
    // half-written volume needs no tidying up by the program.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(everything(tmp.path() + "/Out"), QStringList());
}

TEST_F(TesseraGeneratorTest, GeneratedNamesIgnoreLetterCase) {
    const QString src = tmp.path() + "/Source";
    testfiles::write(src + "/index.html", "index");
    // On a file system that ignores letter case these names and the generator's own are the same
    // file, so they have to count as taken everywhere.
    testfiles::write(src + "/TSTOC.XML", "mine");
    testfiles::write(src + "/code_for_tessera.TXT", "my code");
    for (const bool volume : {false, true}) {
        SCOPED_TRACE(volume);
        const QString parent = tmp.path() + (volume ? "/OutV" : "/OutF");
        const QString out = parent + (volume ? "/Help.vv" : "/Help");
        QDir().mkpath(volume ? parent : out);
        if (volume)
            testfiles::write(parent + "/CODE_FOR_TESSERA.txt", "another project's code");
        TesseraPublishJob j = job(out, volume);
        j.sourceFolder = src;
        j.helpbook = onePageBook();
        ScriptedPrompts prompts;
        prompts.answer(1).answer(1);
        TesseraGenerator generator(j);
        ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
        EXPECT_TRUE(generator.failures().failed().contains("SaveTOCData"));
        if (volume) {
            const auto entries = readVolume(out);
            EXPECT_EQ(entries.count("tstoc.xml"), 0u);
            EXPECT_EQ(entries.at("TSTOC.XML"), "mine");
            // The file beside the volume differs from the wanted name only in letter case, yet it
            // counts as taken, so the first number is used.
            EXPECT_EQ(generator.codeFile, parent + "/Code_for_Tessera 1.txt");
            EXPECT_EQ(testfiles::read(parent + "/CODE_FOR_TESSERA.txt"), "another project's code");
            EXPECT_FALSE(generator.failures().failed().contains("SaveKilnCode"));
        } else {
            // In a help folder there is no other name to take: the generated files are left out
            // and the user's stay.
            EXPECT_FALSE(QFileInfo::exists(out + "/tstoc.xml"));
            EXPECT_FALSE(QFileInfo::exists(out + "/Code_for_Tessera.txt"));
            EXPECT_EQ(testfiles::read(out + "/code_for_tessera.TXT"), "my code");
            EXPECT_TRUE(generator.failures().failed().contains("SaveKilnCode"));
        }
    }
}

TEST_F(TesseraGeneratorTest, AFailedCopyNamesOnlyTheSourceFiles) {
    // A help folder copies the source files only: no images, no logo.
    StepFailures failures("PubTesWin");
    failures.record("CopyStaticItems");
    const QString detail = TesseraGenerator::finishDetail(failures, false);
    EXPECT_TRUE(detail.startsWith("These steps failed: copying the source files.")) << detail.toStdString();
    EXPECT_FALSE(detail.contains("images"));
}

// In a help folder and in a volume alike, a link is followed only to a file
// inside the source folder: a link out, relative or absolute, is left out
// and named, and no report is asked for.
TEST_F(TesseraGeneratorTest, LinksAreFollowedOnlyToFilesInsideTheSourceFolder) {
    for (const bool volume : {false, true}) {
        SCOPED_TRACE(volume ? "volume" : "folder");
        const QString base = tmp.path() + (volume ? "/v" : "/f");
        const QString src = base + "/Source";
        linksout::plant(src);
        const QString out = base + (volume ? "/Out/Help.vv" : "/Help");
        QDir().mkpath(volume ? base + "/Out" : out);
        TesseraPublishJob j = job(out, volume);
        j.sourceFolder = src;
        auto shared = std::make_shared<pugi::xml_document>();
        shared->load_string("<helpbook name=\"V\"><page name=\"P\" source=\"page.html\"/></helpbook>");
        j.helpbook = XmlRef(shared, shared->child("helpbook"));
        ScriptedPrompts prompts;
        prompts.answer(1);
        TesseraGenerator generator(j);
        ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
        EXPECT_TRUE(prompts.allAnswered());
        // The rule is one, but it is kept by different steps: adding to the archive in a volume,
        // copying in a help folder.
        EXPECT_EQ(generator.failures().failed(),
                  QStringList{volume ? "AddFileToTSVV" : "CopyStaticItems"});
        // Both forms are turned into the same kind of listing, so one check serves both.
        linksout::expectOnlyInside(volume ? readVolume(out) : linksout::filesBelow(out), prompts.alerts(), src);
    }
}
