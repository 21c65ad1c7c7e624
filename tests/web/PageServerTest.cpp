/*
 * Checks, without a running engine, how an address becomes either an open file descriptor or a
 * reason for refusing it. The fixture builds a new folder with pages, links leading inside and
 * outside, and a FIFO, and most tests pass an address to PageServer::answer() and look at the
 * descriptor, refusal, path or type that comes back. A descriptor of 0 or more belongs to the
 * caller, so the tests close it. The rest cover turning file names into addresses and back, the
 * block on file addresses, the set named for a text, and the code put before a worker's script.
 * The last test serves files while a second thread keeps swapping a folder for a link.
 */
#include "web/PageServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Refusal = PageServer::Refusal;

class PageServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Later tests compare paths as strings, so links in the temporary path are resolved once,
        // here.
        base = QFileInfo(tmp.path()).canonicalFilePath();
        help = base + "/Help";
        testfiles::write(help + "/index.htm", "<p>index</p>");
        // A blank, a percent sign and a letter past ASCII have to be encoded in an address, so
        // these names show whether decoding happens exactly once.
        testfiles::write(help + "/my page.htm", "<p>blank</p>");
        testfiles::write(help + "/100%.htm", "<p>full</p>");
        testfiles::write(help + QString::fromUtf8("/caf\xc3\xa9.htm"), "<p>cafe</p>");
        testfiles::write(help + "/pics/logo.png", "png");
        testfiles::write(help + "/code/worker.js", "x");
        testfiles::write(base + "/outside.txt", "secret");
        // "Help2" starts with the letters of "Help": a plain comparison of prefixes without the
        // slash would take this file for one inside the folder.
        testfiles::write(base + "/Help2/page.htm", "neighbour");
        testfiles::write(base + "/Elsewhere/secret.txt", "secret");
        // QFile::link() takes the target first. `away` and `outside-link.txt` lead out of the
        // folder; `pictures` leads to a folder inside and has to keep working.
        QFile::link(base + "/Elsewhere", help + "/away");
        QFile::link(base + "/outside.txt", help + "/outside-link.txt");
        QFile::link(help + "/pics", help + "/pictures");
        // A second way to the same folder, used as a root to show that the root itself may be a
        // link.
        QFile::link(help, base + "/HelpLink");
        // A link whose name is not text, to the root of the file system.
        const QByteArray odd = QFile::encodeName(help) + "/\xff";
        ::symlink("/", odd.constData());
        ::mkfifo(QFile::encodeName(help + "/pics/fifo.png").constData(), 0600);
    }
    // The folder's own removal does not see a name that is not text.
    void TearDown() override { ::unlink((QFile::encodeName(help) + "/\xff").constData()); }

    // The refusal for `url` from a root serving the help folder (None: served).
    Refusal ask(const QString& url, const QString& folder = QString()) const {
        // An empty `folder` means the help folder here, so a test of an empty root has to call
        // answer() itself.
        const PageServer::Answer a = PageServer::answer(folder.isEmpty() ? help : folder, QUrl(url));
        // A descriptor must come with Refusal::None; it is closed at once, as only the reason
        // matters to the callers.
        if (a.fd >= 0) {
            EXPECT_EQ(a.refusal, Refusal::None);
            ::close(a.fd);
        }
        return a.refusal;
    }

    QTemporaryDir tmp;
    QString base, help;
};

TEST_F(PageServerTest, ServesRegularFilesUnderTheFolderOnly) {
    struct Case {
        const char* what;
        const char* url;
        Refusal refusal;
    };
    // A path with ".." is refused even where it would end inside the folder, as
    // "pics/../index.htm" does, and encoded dots and slashes count like plain ones. The FIFO has
    // to be refused without waiting on it: a plain blocking open for reading would hang until a
    // writer came. "%FF" is the name of the link to the root of the file system, so
    // "%FF/etc/hostname" would lead out if it were followed.
    const Case cases[] = {
        {"a page", "qppage://help/index.htm", Refusal::None},
        {"a picture in a sub-folder", "qppage://help/pics/logo.png", Refusal::None},
        {"query and fragment", "qppage://help/index.htm?q=1#top", Refusal::None},
        {"a name with a blank, encoded", "qppage://help/my%20page.htm", Refusal::None},
        {"a name with a percent sign", "qppage://help/100%25.htm", Refusal::None},
        {"a name in UTF-8", "qppage://help/caf%C3%A9.htm", Refusal::None},
        {"a link to a folder inside", "qppage://help/pictures/logo.png", Refusal::None},
        {"doubled slashes", "qppage://help//pics//logo.png", Refusal::None},
        {"a page not there", "qppage://help/later/new.htm", Refusal::Missing},
        {"the folder itself", "qppage://help/", Refusal::NotAFile},
        {"a folder", "qppage://help/pics", Refusal::NotAFile},
        {"a FIFO", "qppage://help/pics/fifo.png", Refusal::NotAFile},
        {"up and out", "qppage://help/pics/../../outside.txt", Refusal::BadAddress},
        {"up and back in", "qppage://help/pics/../index.htm", Refusal::BadAddress},
        {"encoded dots", "qppage://help/%2e%2e/outside.txt", Refusal::BadAddress},
        {"encoded dots and slashes", "qppage://help/pics%2F..%2F..%2Foutside.txt", Refusal::BadAddress},
        {"an encoded NUL", "qppage://help/index.htm%00.png", Refusal::BadAddress},
        {"a name that is not UTF-8", "qppage://help/%FF/etc/hostname", Refusal::NotText},
        {"a name that is not UTF-8, alone", "qppage://help/%FE", Refusal::NotText},
        {"a link to a folder outside", "qppage://help/away/secret.txt", Refusal::Outside},
        {"a link to a file outside", "qppage://help/outside-link.txt", Refusal::Outside},
        {"a file: address", "file:///etc/hostname", Refusal::BadAddress},
        {"a web address", "https://example.com/index.htm", Refusal::BadAddress},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.url), c.refusal) << c.what << ": " << c.url;
}

TEST_F(PageServerTest, TheFolderIsComparedByItsCanonicalPath) {
    // Given through a link, with a trailing slash, or with "..": same folder.
    for (const QString& root : {base + "/HelpLink", help + "/", help + "/pics/.."}) {
        EXPECT_EQ(ask("qppage://help/index.htm", root), Refusal::None) << root.toStdString();
        // A root spelled differently must not loosen the check either: the link out of the folder
        // stays refused.
        EXPECT_EQ(ask("qppage://help/away/secret.txt", root), Refusal::Outside) << root.toStdString();
    }
}

// An empty root is asked through answer(), since ask() would put the help folder in its place. A
// root that is not there and a root that is a file both give Missing.
TEST_F(PageServerTest, NoFolderServesNothing) {
    EXPECT_EQ(PageServer::answer(QString(), QUrl("qppage://help/index.htm")).fd, -1);
    EXPECT_EQ(ask("qppage://help/index.htm", base + "/missing"), Refusal::Missing);
    EXPECT_EQ(ask("qppage://help/index.htm", help + "/index.htm"), Refusal::Missing);
}

TEST_F(PageServerTest, ARootOfNamedFilesServesThoseOnly) {
    // Names are relative to the root, without a leading slash. "./index.htm" is served as well, so
    // the dot segment is dropped before the name is looked up.
    const QSet<QString> names = {"index.htm", "pics/logo.png"};
    for (const char* url : {"qppage://work/index.htm", "qppage://work/pics/logo.png", "qppage://work/./index.htm"}) {
        const PageServer::Answer a = PageServer::answer(help, QUrl(url), &names);
        EXPECT_GE(a.fd, 0) << url;
        ::close(a.fd);
    }
    // Both exist in the folder. The FIFO gives NotListed here and NotAFile in a root without a
    // list, so the list decides before the kind of file does.
    for (const char* url : {"qppage://work/my%20page.htm", "qppage://work/pics/fifo.png"})
        EXPECT_EQ(PageServer::answer(help, QUrl(url), &names).refusal, Refusal::NotListed) << url;
}

TEST_F(PageServerTest, TypesFollowTheNameAndTheFileIsTheOneAsked) {
    const PageServer::Answer page = PageServer::answer(help, QUrl("qppage://help/my%20page.htm"));
    ASSERT_GE(page.fd, 0);
    char buffer[32] = {};
    // "<p>blank</p>" has 12 bytes. One byte of the zeroed buffer is held back, so the text is
    // terminated for the comparison below.
    EXPECT_EQ(::read(page.fd, buffer, sizeof buffer - 1), 12);
    EXPECT_STREQ(buffer, "<p>blank</p>");
    ::close(page.fd);
    EXPECT_EQ(page.mimeType, "text/html");
    // The path comes back decoded and relative to the root: "%20" is a blank again.
    EXPECT_EQ(page.path, "my page.htm");
    for (const auto& [url, type] : {std::pair{"qppage://help/pics/logo.png", "image/png"},
                                    std::pair{"qppage://help/code/worker.js", "application/javascript"}}) {
        const PageServer::Answer a = PageServer::answer(help, QUrl(url));
        EXPECT_EQ(a.mimeType, type) << url;
        ::close(a.fd);
    }
}

TEST_F(PageServerTest, AddressesOfFilesRoundTrip) {
    for (const QString& name : {QString("index.htm"), QString("my page.htm"), QString("100%.htm"),
                                QString::fromUtf8("caf\xc3\xa9.htm"), QString("pics/logo.png")}) {
        // Goes from file to address and back, then has the server open that address, so that
        // urlOf(), fileOf() and answer() must agree on the encoding.
        const QUrl url = PageServer::urlOf("help", help, help + "/" + name);
        ASSERT_FALSE(url.isEmpty()) << name.toStdString();
        EXPECT_EQ(PageServer::fileOf("help", help, url), help + "/" + name);
        // Fully encoded, "100%.htm" travels as "100%25.htm"; with a bare percent sign the text
        // could be parsed as something else.
        EXPECT_EQ(ask(url.toString(QUrl::FullyEncoded)), Refusal::None) << url.toString().toStdString();
    }
    EXPECT_TRUE(PageServer::urlOf("help", help, base + "/outside.txt").isEmpty());
    // The neighbour whose path begins with the same letters as the folder's is not inside it.
    EXPECT_TRUE(PageServer::urlOf("help", help, base + "/Help2/page.htm").isEmpty());
    EXPECT_TRUE(PageServer::fileOf("help", help, QUrl("qppage://other/index.htm")).isEmpty());
    // The file is in the folder, but an address of another scheme or root name gives no path.
    EXPECT_TRUE(PageServer::fileOf("help", help, QUrl::fromLocalFile(help + "/index.htm")).isEmpty());
}

// The scheme is matched whatever its case, and a host such as localhost makes no difference.
// Addresses of other schemes pass, since this block concerns file addresses only.
TEST_F(PageServerTest, EveryFileAddressIsBlocked) {
    for (const char* url : {"file:///etc/hostname", "FILE:///tmp/x", "file://localhost/etc/passwd"})
        EXPECT_FALSE(FileUrlBlock::allows(QUrl(url))) << url;
    for (const char* url : {"qppage://help/index.htm", "http://example.com/x.js", "https://example.com/",
                            "data:text/plain,hi", "about:blank"})
        EXPECT_TRUE(FileUrlBlock::allows(QUrl(url))) << url;
}

TEST_F(PageServerTest, OnlyUndeclaredUtf8PagesAndTextFilesNameASet) {
    // Six letters of two bytes each, 12 bytes in all; the counts below rest on this.
    const QByteArray privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // "Привет"
    // UTF-8 text with a character across byte 65,536, and a flaw past it:
    // the engine's detector decides on the 64 KiB piece that holds the first
    // byte past ASCII, so a flaw after that piece does not undo UTF-8.
    const QByteArray large = QByteArray(64 * 1024 - 1, 'a') + privet + QByteArray(1000, 'b');
    // The first byte past ASCII is at 65,535, the last of the first piece; the flaw comes at
    // 373,747, well after it.
    const QByteArray laterFlaw = large + QByteArray(300 * 1024, 'c') + "\xff";
    const QByteArray early = "<p>" + privet + "</p>";
    // `early` has 19 bytes, so 65,516 letters put the flaw at 65,535, the last byte of the piece.
    // The next line adds one letter and moves it to 65,536, the first byte after the piece.
    const QByteArray flawInPiece = early + QByteArray(64 * 1024 - early.size() - 1, 'a') + "\xff" + privet;
    const QByteArray flawAfterPiece = early + QByteArray(64 * 1024 - early.size(), 'a') + "\xff" + privet;
    // The lead byte ends the piece and the next piece starts with a flaw instead of its second
    // byte, so the character is never completed and no set is named.
    const QByteArray cutAcrossPiece = QByteArray(64 * 1024 - 1, 'a') + privet.left(1) + "\xff" + privet;
    // Flaws among UTF-8: read as UTF-8 with six characters past ASCII for
    // each, as the engine's detector reads such a file from disk.
    const QByteArray fewLetters = "<p>" + privet.left(10) + "\xff</p>";
    const QByteArray sixLetters = "<p>" + privet + "\xff</p>";
    // Six letters for two flaws make three for each, so no set is named; the twelve letters of the
    // next line make six for each.
    const QByteArray twoFlaws = "<p>" + privet + "\xff\x80</p>";
    const QByteArray twoFlawsTwelve = "<p>" + privet + privet + "\xff\x80</p>";
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray contentType;
    };
    // A type without a charset leaves the choice to the engine: the page declares a set or has a
    // byte order mark, the bytes are plain ASCII or not good enough UTF-8, or the file is no page
    // or text. A tag in the head counts even after 2,000 blanks, while one that far into the body
    // does not. In a .txt file a tag is mere text. The label iso-8859-16 is treated as no
    // declaration at all.
    const Case cases[] = {
        {"untagged.html", "<html><body><p>" + privet + "</p></body></html>", "text/html; charset=UTF-8"},
        {"notes.txt", privet + "\n", "text/plain; charset=UTF-8"},
        {"large.txt", large, "text/plain; charset=UTF-8"},
        {"later-flaw.txt", laterFlaw, "text/plain; charset=UTF-8"},
        {"flaw-in-piece.html", flawInPiece, "text/html; charset=UTF-8"},
        {"five-letters-a-flaw.html", fewLetters, "text/html"},
        {"six-letters-a-flaw.html", sixLetters, "text/html; charset=UTF-8"},
        {"six-letters-two-flaws.html", twoFlaws, "text/html"},
        {"twelve-letters-two-flaws.txt", twoFlawsTwelve, "text/plain; charset=UTF-8"},
        {"flaw-after-piece.html", flawAfterPiece, "text/html; charset=UTF-8"},
        {"cut-across-piece.html", cutAcrossPiece, "text/html"},
        {"8859-16-label.html", "<meta charset=\"iso-8859-16\"><p>" + privet + "</p>", "text/html; charset=UTF-8"},
        {"replacement-label.html", "<meta charset=\"hz-gb-2312\"><p>" + privet + "</p>", "text/html"},
        {"ascii.html", "<p>plain</p>", "text/html"},
        {"western.htm", "<p>caf\xe9 cr\xe8me br\xfbl\xe9" "e</p>", "text/html"},
        {"tagged.html", "<meta charset=\"windows-1251\"><p>\xcf\xf0\xe8\xe2\xe5\xf2</p>", "text/html"},
        {"tagged-utf8.html", "<meta charset=\"windows-1251\"><p>" + privet + "</p>", "text/html"},
        {"late-tag.html", "<head><title>t</title><style>" + QByteArray(2000, ' ') +
                              "</style><meta charset=\"koi8-r\"></head><p>" + privet + "</p>", "text/html"},
        {"body-tag.html", "<body><p>" + QByteArray(2000, 'x') + "</p><meta charset=\"koi8-r\"><p>" + privet + "</p>",
         "text/html; charset=UTF-8"},
        {"xml.html", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><p>" + privet + "</p>", "text/html"},
        {"xml-plain.html", "<?xml version=\"1.0\"?><p>" + privet + "</p>", "text/html; charset=UTF-8"},
        {"marked.html", "\xef\xbb\xbf<p>" + privet + "</p>", "text/html"},
        {"marked.txt", "\xef\xbb\xbfplain", "text/plain"},
        {"utf16.txt", "\xff\xfeh\0i\0", "text/plain"},
        {"tag-in-text.txt", "<meta charset=\"koi8-r\">" + privet, "text/plain; charset=UTF-8"},
        {"overlong.html", "<p>\xc0\xaf</p>", "text/html"},
        {"surrogate.html", "<p>\xed\xa0\x80</p>", "text/html"},
        {"cut-at-end.txt", privet.chopped(1), "text/plain"},
        {"data.json", "{\"w\": \"" + privet + "\"}", "application/json"},
        {"logo.png", "\x89PNG", "image/png"},
    };
    for (const Case& c : cases) {
        testfiles::write(help + "/sets/" + c.name, c.bytes);
        const PageServer::Answer a = PageServer::answer(help, QUrl(QString("qppage://help/sets/") + c.name));
        ASSERT_GE(a.fd, 0) << c.name;
        // The descriptor still reads the file from its start.
        char first = 0;
        // Finding the set means reading the file, so the descriptor has to be back at its start
        // before it is handed out, or the reply would lack its first bytes.
        EXPECT_EQ(::read(a.fd, &first, 1), 1);
        EXPECT_EQ(first, c.bytes[0]) << c.name;
        ::close(a.fd);
        EXPECT_EQ(a.contentType(), c.contentType) << c.name;
        // The rule on the bytes alone gives the same set.
        const bool page = QByteArray(c.name).endsWith("html") || QByteArray(c.name).endsWith("htm");
        // replySet() is compared for pages and text files only; its second argument tells the two
        // apart, as a tag counts in a page alone.
        if (page || QByteArray(c.name).endsWith(".txt")) {
            EXPECT_EQ(PageServer::replySet(c.bytes, page), a.charset) << c.name;
        }
    }
}

TEST_F(PageServerTest, AScriptIsStrictByItsWholePrologue) {
    // Longer than 1,200 bytes, with quoted words inside the comment that must not be read as
    // directives.
    const QByteArray licence = "/*\n" + QByteArray(1200, '*') + "\n * Licensed under the terms of 'a' \"b\".\n */\n";
    struct Case {
        QByteArray script;
        bool strict;
    };
    // A directive is a string that forms a whole statement, spelled exactly: ".length" or a "+ 1"
    // on the next line makes it part of a longer expression, and an escape such as \x20 spoils it.
    // Other strings may stand before it, but no other code. A "#!" line is skipped only at the
    // very start or right after a byte order mark, not after a blank.
    const Case cases[] = {
        {"'use strict'; x = 1;", true},
        {"\"use strict\"\nx = 1;", true},
        {licence + "'use strict';\nx = 1;", true},
        {"// " + QByteArray(3000, 'c') + "\n\"use strict\";", true},
        {"'a string'; 'use strict';", true},
        {"'it\\'s'; 'use strict';", true},
        {"\xef\xbb\xbf  'use strict'", true},
        {"'use strict'}", true},
        {"x = 1; 'use strict';", false},
        {"'use\\x20strict';", false},
        {"'use strict'.length;", false},
        {"'use strict'\n+ 1;", false},
        {"'a' + 'b'; 'use strict';", false},
        {"'unended\n'use strict';", false},
        {"/* never closed 'use strict';", false},
        {"", false},
        {"#!/usr/bin/env node\n'use strict';", true},
        {"\xef\xbb\xbf#!/usr/bin/env node\r\n\"use strict\"", true},
        {"#!" + QByteArray(5000, 'x') + "\n'use strict';", true},
        {"#!/usr/bin/env node\nx = 1; 'use strict';", false},
        {" #!/usr/bin/env node\n'use strict';", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageServer::startsStrict(c.script), c.strict) << c.script.left(80).constData();
        // Read from a file, a piece at a time, it is the same.
        testfiles::write(help + "/code/w.js", c.script);
        const int fd = ::open(QFile::encodeName(help + "/code/w.js").constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // Starts at -1, which is no valid position, so a value that was never set fails the
        // comparison below.
        qint64 at = -1;
        const QByteArray prefix = PageServer::workerPrefix(fd, &at);
        ::close(fd);
        // After the "#!" line and its line end, else first.
        const qsizetype start = c.script.startsWith("\xef\xbb\xbf") ? 3 : 0;
        // Found in the whole script, so it counts the three bytes of a mark. "#!/usr/bin/env
        // node\n" has its line end at 19 and gives 20; with a mark and "\r\n" the line end is at
        // 23 and gives 24.
        const qsizetype lineEnd = c.script.indexOf('\n');
        EXPECT_EQ(at, c.script.mid(start).startsWith("#!") ? lineEnd + 1 : 0) << c.script.left(80).constData();
        // Code put before the script pushes its own directive out of the prologue, so a strict
        // script needs the directive repeated at the front of the prefix, and a sloppy one must
        // not get it.
        EXPECT_EQ(prefix.startsWith("'use strict';"), c.strict) << c.script.left(80).constData();
        EXPECT_TRUE(prefix.endsWith(PageServer::fetchScript()));
        // A line break in the prefix would shift the line numbers of the worker's own script in
        // error messages.
        EXPECT_FALSE(prefix.contains('\n'));
    }
}

TEST_F(PageServerTest, ARefusedNameIsShownWithTheBytesThatAreNotText) {
    struct Case {
        const char* url;
        Refusal refusal;
        const char* path;
    };
    // Bytes that form UTF-8 are decoded for display and the others stay as escapes:
    // "caf%C3%A9%FF.htm" shows the accented letter followed by "%FF". A path refused for its ".."
    // is shown as it was asked, not shortened.
    const Case cases[] = {
        {"qppage://help/pics/caf%E9.png", Refusal::NotText, "pics/caf%E9.png"},
        {"qppage://help/caf%C3%A9%FF.htm", Refusal::NotText, "caf\xc3\xa9%FF.htm"},
        {"qppage://help/pics/../../outside.txt", Refusal::BadAddress, "pics/../../outside.txt"},
        {"qppage://help/away/secret.txt", Refusal::Outside, "away/secret.txt"},
        {"qppage://help/caf%C3%A9.htm", Refusal::None, "caf\xc3\xa9.htm"},
    };
    for (const Case& c : cases) {
        const PageServer::Answer a = PageServer::answer(help, QUrl(c.url));
        if (a.fd >= 0)
            ::close(a.fd);
        EXPECT_EQ(a.refusal, c.refusal) << c.url;
        EXPECT_EQ(a.path, QString::fromUtf8(c.path)) << c.url;
    }
}

TEST_F(PageServerTest, AFolderSwappedForALinkIsNeverReadThrough) {
    // Another process swaps a folder of the help folder for a link to a
    // folder outside, and back, while pages are served from it.
    testfiles::write(help + "/swap/page.txt", "INSIDE");
    // The two files have the same name and differ in text, so the bytes read tell which folder the
    // descriptor came from.
    testfiles::write(base + "/Elsewhere/page.txt", "SECRET");
    QFile::link(base + "/Elsewhere", help + "/swaplink");
    // The names are encoded before the thread starts, and they outlive it because it is joined
    // before the test ends.
    const QByteArray folder = QFile::encodeName(help + "/swap");
    const QByteArray link = QFile::encodeName(help + "/swaplink");
    const QByteArray parked = QFile::encodeName(help + "/swap.real");
    std::atomic<bool> stop{false};
    // In one round "swap" is the real folder, is missing, is the link, is missing and is the real
    // folder again. The loop tests `stop` only between rounds, so the folder is back in place when
    // the thread ends.
    std::thread swapper([&] {
        while (!stop.load()) {
            ::rename(folder.constData(), parked.constData());
            ::rename(link.constData(), folder.constData());  // "swap" is the link now
            ::rename(folder.constData(), link.constData());
            ::rename(parked.constData(), folder.constData());
        }
    });
    int inside = 0, secret = 0;
    for (int i = 0; i < 4000; ++i) {
        const PageServer::Answer a = PageServer::answer(help, QUrl("qppage://help/swap/page.txt"));
        // Expected often: the name is missing between two renames, and while it is the link the
        // request has to be refused.
        if (a.fd < 0)
            continue;
        char bytes[16] = {};
        // Read through the descriptor, which stays with the file opened even if the name has moved
        // on since. A text other than "INSIDE", a failed or empty read included, counts against
        // the test.
        const ssize_t n = ::read(a.fd, bytes, sizeof bytes - 1);
        ::close(a.fd);
        (QByteArray(bytes, n > 0 ? n : 0) == "INSIDE" ? inside : secret)++;
    }
    // Set before join(), which would otherwise wait for ever. No ASSERT stands between the start
    // of the thread and this point, as leaving early would destroy a running std::thread and end
    // the program.
    stop = true;
    swapper.join();
    EXPECT_EQ(secret, 0);
    // Without this the test would pass if all 4,000 requests had been refused.
    EXPECT_GT(inside, 0);
}

}  // namespace
