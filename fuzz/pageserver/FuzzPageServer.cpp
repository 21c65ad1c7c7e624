// libFuzzer target: the page server's rule, without the engine. The input
// is an address path, a file name ending and the file's bytes
// ("<path>\n--8<--\n<ending>\n--8<--\n<bytes>"). The bytes are written into a
// help folder that also holds a sub-folder, links out of it and back into
// it, a FIFO and a name that is not text; then the path is asked for, the
// file is asked for by its own address, and its worker prefix is made.
// Checks: a descriptor handed out is a regular file inside the folder, and
// one of the names the root serves; the reply names UTF-8 for an undeclared
// page or text file valid UTF-8 throughout with a character past ASCII,
// never for one with flaws and fewer than six such characters; a worker prefix is strict as the whole script's
// prologue is, and ends with the fetch() script. The path is also read as
// an address the engine asks for (every file: address refused, a worker
// mark on exactly the page server's own requests) and as console text a
// page writes (only the engine's own words name a stopped file: address).
#include "core/PageCharSet.h"
#include "web/PageServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pageserver fuzz: %s\n", what);
    std::abort();
}

QTemporaryDir* top = nullptr;
QString help;      // the folder served
QByteArray inside; // its canonical path and "/"

// The path a descriptor stands for.
QByteArray pathOf(int fd) {
    char buf[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

// Every byte percent-encoded but letters, digits, "/" and ".".
QUrl addressOf(const QByteArray& path) {
    QByteArray encoded;
    for (const char c : path) {
        const uchar u = uchar(c);
        if (std::isalnum(u) || c == '/' || c == '.' || c == '-' || c == '_')
            encoded += c;
        else
            encoded += '%' + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return QUrl::fromEncoded("qppage://help/" + encoded);
}

// What the reply should name for the bytes, found by other means.
enum class Expect { Utf8, None, Either };
Expect expectedSet(const QByteArray& bytes, bool html) {
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return Expect::None;
    if (html && !PageCharSets::tagName(bytes.left(64 * 1024), PageCharSets::Labels::Engine).isEmpty())
        return Expect::None;
    // Valid UTF-8 through the 64 KiB piece holding the first byte past
    // ASCII, a character running past its end included.
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; });
    if (first == bytes.end())
        return Expect::None;
    constexpr qsizetype kPiece = 64 * 1024;
    const qsizetype decided = ((first - bytes.begin()) / kPiece + 1) * kPiece;
    const auto isUtf8 = [](const QByteArray& b) { return QString::fromUtf8(b).toUtf8() == b; };
    bool valid = false;
    for (qsizetype k = 0; k <= 3 && !valid; ++k) {
        if (decided + k >= bytes.size()) {
            valid = isUtf8(bytes);
            break;
        }
        valid = isUtf8(bytes.left(decided + k));
    }
    if (!valid) {
        // Flawed: UTF-8 needs six characters past ASCII in the piece (or
        // running past it) for each flaw, so fewer than six name none.
        const QByteArray piece = bytes.left(decided + 3);
        const QString text = QString::fromUtf8(piece);
        const qsizetype characters =
            std::count_if(text.begin(), text.end(),
                          [](QChar c) { return c.unicode() >= 0x80 && c != QChar(0xFFFD) && !c.isLowSurrogate(); }) +
            piece.count("\xEF\xBF\xBD");
        return characters < 6 ? Expect::None : Expect::Either;
    }
    // An XML declaration names its own set (in its own words, or by its
    // 16-bit bytes in either order).
    if (html && (bytes.startsWith("<?xml") || bytes.startsWith(QByteArrayView("<\0?\0x", 5)) ||
                 bytes.startsWith(QByteArrayView("\0<\0?\0x", 6))))
        return Expect::Either;
    return Expect::Utf8;
}

// Checks an answer; the descriptor stays open for the caller.
void checkAnswer(const PageServer::Answer& a, const QSet<QString>* names) {
    if (a.fd < 0) {
        if (a.refusal == PageServer::Refusal::None)
            fail("no descriptor, no refusal");
        return;
    }
    if (a.refusal != PageServer::Refusal::None)
        fail("a descriptor with a refusal");
    struct stat st;
    if (::fstat(a.fd, &st) != 0 || !S_ISREG(st.st_mode))
        fail("a descriptor of something other than a regular file");
    if (!pathOf(a.fd).startsWith(inside))
        fail("a descriptor of a file outside the folder");
    if (names && !names->contains(a.path))
        fail("a file the root does not list");
}

// The request rule on the address read every way the engine may give it.
void checkRequests(const QByteArray& path) {
    using Info = QWebEngineUrlRequestInfo;
    const Info::ResourceType types[] = {Info::ResourceTypeMainFrame, Info::ResourceTypeSubFrame,
                                        Info::ResourceTypeScript, Info::ResourceTypeWorker,
                                        Info::ResourceTypeSharedWorker, Info::ResourceTypeXhr,
                                        Info::ResourceTypeServiceWorker};
    for (const QUrl& url : {addressOf(path), QUrl::fromEncoded(path), QUrl(QString::fromUtf8(path)),
                            QUrl::fromEncoded("file:" + path)}) {
        const bool file = url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
        const bool own = url.scheme().compare(QLatin1String(PageServer::kScheme), Qt::CaseInsensitive) == 0;
        for (const Info::ResourceType type : types) {
            const FileUrlBlock::Ruling r = FileUrlBlock::rule(url, type);
            if (r.block != file || (url.isLocalFile() && !r.block))
                fail("a file: address is let through, or another refused");
            const bool worker = type == Info::ResourceTypeWorker || type == Info::ResourceTypeSharedWorker;
            if (r.workerMark != (own ? QByteArray(worker ? "1" : "0") : QByteArray()))
                fail("a worker mark on a request that is not the page server's, or the wrong one");
        }
    }
}

// Console text: an address comes out only of the engine's own words, and
// only a file: one, which the request rule refuses.
void checkConsole(const QString& message) {
    const QUrl url = PageServer::stoppedLocalLoad(message);
    if (url.isEmpty())
        return;
    if (!message.startsWith(QLatin1String("Not allowed to load local resource: ")))
        fail("an address read from a message that is not the engine's");
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0 || FileUrlBlock::allows(url))
        fail("a stopped load named by an address that is not a refused file: one");
    (void)PageServer::refusalText(url.toDisplayString(), PageServer::Refusal::BadAddress);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    top = new QTemporaryDir;
    const QString base = QDir(top->path()).canonicalPath();
    help = base + "/Help";
    QDir().mkpath(help + "/sub/deeper");
    QDir().mkpath(base + "/Outside");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            fail("the folder could not be made");
    };
    write(help + "/page.html", "<p>page</p>");
    write(help + "/sub/deeper/w.js", "'use strict';");
    write(base + "/Outside/secret.txt", "secret");
    write(base + "/outside.html", "outside");
    QFile::link(base + "/Outside", help + "/away");
    QFile::link(base + "/outside.html", help + "/out.html");
    QFile::link(help + "/sub", help + "/back");
    QFile::link(help + "/page.html", help + "/sub/up.html");
    ::symlink("/", (QFile::encodeName(help) + "/\xff").constData());
    ::mkfifo(QFile::encodeName(help + "/fifo.html").constData(), 0600);
    inside = QFile::encodeName(help) + "/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray cut = "\n--8<--\n";
    const qsizetype first = input.indexOf(cut);
    const qsizetype second = first < 0 ? -1 : input.indexOf(cut, first + cut.size());
    const QByteArray path = first < 0 ? input.left(256) : input.left(first);
    const QByteArray ending = second < 0 ? QByteArray("html") : input.mid(first + cut.size(), second - first - cut.size());
    const QByteArray given = second < 0 ? (first < 0 ? QByteArray() : input.mid(first + cut.size()))
                                        : input.mid(second + cut.size());

    // The fuzzed file, named by a plain ending of the input's choice.
    QByteArray suffix;
    for (const char c : ending.left(12))
        if (std::isalnum(uchar(c)))
            suffix += c;
    QByteArray letters, digits;
    for (const char c : suffix)
        (std::isdigit(uchar(c)) ? digits : letters) += c;
    const QString name = "f." + QString::fromLatin1(letters.isEmpty() ? QByteArray("html") : letters);
    QByteArray bytes = given;
    if (const int pad = std::min(digits.toInt(), 200); pad > 0)
        bytes.insert(bytes.size() / 2, QByteArray(pad * 1024, ' '));
    {
        QFile f(help + "/sub/" + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            fail("the file could not be written");
    }

    // The path rule, on every root kind.
    const QUrl url = addressOf(path);
    const QSet<QString> names{"page.html", "sub/" + name, "away/secret.txt", "out.html"};
    for (const QSet<QString>* only : {static_cast<const QSet<QString>*>(nullptr), &names}) {
        const PageServer::Answer asked = PageServer::answer(help, url, only);
        checkAnswer(asked, only);
        if (asked.fd >= 0)
            ::close(asked.fd);
    }

    // The file itself: always served, with the set the rule names.
    const PageServer::Answer a = PageServer::answer(help, addressOf("sub/" + QFile::encodeName(name)));
    checkAnswer(a, nullptr);
    if (a.fd < 0)
        fail("a regular file in the folder is refused");
    const bool html = a.mimeType == "text/html";
    if (html || a.mimeType == "text/plain") {
        const Expect want = expectedSet(bytes, html);
        if (want == Expect::Utf8 && a.charset != "UTF-8")
            fail("an undeclared valid UTF-8 page is not named UTF-8");
        if (want == Expect::None && !a.charset.isEmpty())
            fail("a set is named for a page that declares one or is not UTF-8");
        if (PageServer::replySet(bytes, html) != a.charset)
            fail("the bytes and the file name different sets");
    } else if (!a.charset.isEmpty()) {
        fail("a set is named for a file that is neither a page nor text");
    }

    // The worker prefix, read from the file a piece at a time.
    const QByteArray prefix = PageServer::workerPrefix(a.fd);
    ::close(a.fd);
    const bool strict = prefix.startsWith("'use strict';");
    if (strict != PageServer::startsStrict(bytes))
        fail("the prefix read from the file and the prologue of the bytes disagree");
    if (!prefix.endsWith(PageServer::fetchScript()) || prefix.contains('\n'))
        fail("the prefix is not the fetch() script on one line");
    QByteArray lead = bytes;
    if (lead.startsWith("\xEF\xBB\xBF"))
        lead.remove(0, 3);
    lead = lead.trimmed();
    if ((lead.startsWith("'use strict';") || lead.startsWith("\"use strict\";")) && !strict)
        fail("a script that starts with \"use strict\" is not kept strict");
    if (!bytes.contains("use strict") && strict)
        fail("a script without \"use strict\" is made strict");

    checkRequests(path);
    checkConsole(QString::fromUtf8(path));
    checkConsole(QStringLiteral("Not allowed to load local resource: ") + QString::fromUtf8(path));
    return 0;
}
