// The page server under the engine: pages show in the set the engine reads
// them in from disk, and fetch() of the folder's files answers as a server
// would, in pages, frames and workers.
#include "web/PageServer.h"
#include "support/CharsetPages.h"
#include "support/EnginePages.h"
#include "support/EventLoops.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

using enginepages::js;
using enginepages::open;
using enginepages::waitFor;

// Runs the page's asynchronous `window.test()` and waits for what it resolves to.
QString awaited(QWebEnginePage& page) {
    // Clears the result first, so a poll cannot pick up the answer of an earlier run. A rejected
    // promise becomes an "error: ..." string, which ends the wait too and then shows in the
    // comparison. The closing "true" gives the call a plain value instead of the promise.
    js(page, "window.result = undefined; window.test().then(function (r) { window.result = String(r); },"
             " function (e) { window.result = 'error: ' + e; }); true");
    QString out;
    waitFor([&] {
        // U+0001 means "not settled yet", so an empty string still counts as an answer. String()
        // above turns even a resolved undefined into the text "undefined", which keeps the two
        // cases apart.
        out = js(page, "window.result === undefined ? '\\u0001' : window.result");
        return out != QStringLiteral("\x01");
    });
    return out;
}

// Gives a test its own folder, profile and page server. Files written to `folder` are what the
// server finds when a page is opened in `served` at address(). `refusals` fills while the engine
// asks for files, so read it after the page has finished its requests.
class PageServerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // canonicalFilePath() gives an empty string for a path that does not exist, so it is taken
        // of the temporary folder and "/Help" is added afterwards.
        folder = QFileInfo(tmp.path()).canonicalFilePath() + "/Help";
        QDir().mkpath(folder);
        server = PageServer::install(&served);
        server->setRoot("help", folder);
        // Refusals are kept as the sentences refusalText() makes of them, so a test can compare
        // the whole wording.
        QObject::connect(server, &PageServer::refused, [this](const QUrl&, const QString& path, PageServer::Refusal why) {
            refusals << PageServer::refusalText(path, why);
        });
    }
    // The host "help" has to match the name given to setRoot() in SetUp().
    QUrl address(const QString& name) const { return QUrl("qppage://help/" + name); }

    // Declared before the profile and so destroyed after it: the folder is still there while the
    // profile shuts down.
    QTemporaryDir tmp;
    QString folder;
    QWebEngineProfile served;
    PageServer* server = nullptr;
    QStringList refusals;
};

// What a page shows: its set, its text, a style sheet's generated text.
const QString kShown = QStringLiteral(
    "JSON.stringify([document.characterSet, document.documentElement.textContent,"
    " (function () { var e = document.getElementById('c'); return e ? getComputedStyle(e, '::before').content : ''; })()])");

// One page of the table a test: each loads the page twice.
class PageServerEngineRowTest : public PageServerEngineTest,
                                public ::testing::WithParamInterface<charsetpages::Page> {};

// Loads the same bytes twice, by file address in a profile without the server and by server
// address. What the engine makes of the file from disk is the expected value; no set is written
// down here.
TEST_P(PageServerEngineRowTest, PagesShowInTheSetTheEngineReadsThemInFromDisk) {
    const charsetpages::Page& p = GetParam();
    testfiles::write(folder + "/" + p.name, p.bytes);
    for (const auto& [name, bytes] : p.others)
        testfiles::write(folder + "/" + name, bytes);
    QWebEngineProfile plain;
    auto fromDisk = open(&plain, QUrl::fromLocalFile(folder + "/" + p.name));
    auto fromServer = open(&served, address(p.name));
    ASSERT_TRUE(fromDisk && fromServer);
    const QJsonArray disk = QJsonDocument::fromJson(js(*fromDisk, kShown).toUtf8()).array();
    const QJsonArray shown = QJsonDocument::fromJson(js(*fromServer, kShown).toUtf8()).array();
    // An answer that is not a JSON array parses to an empty one, so these checks end the test
    // before an index is used.
    ASSERT_EQ(disk.size(), 3);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].toString(), disk[0].toString());
    const QString a = disk[1].toString(), b = shown[1].toString();
    // Walks to the first difference so that a failure prints the texts from there, not two whole
    // pages. "abXd" and "abcd" part at 2. Where one text is the start of the other, as "abc" and
    // "abcd", the walk stops at 3 and the rests, "" and "d", still differ.
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(b.mid(at, 40).toStdString(), a.mid(at, 40).toStdString()) << "texts part at " << at;
    EXPECT_EQ(shown[2].toString(), disk[2].toString());
    if (p.name.startsWith("parts")) {
        // The script's text and the sheet's are the page's own.
        EXPECT_FALSE(b.contains(QChar(0xFFFD)));
        EXPECT_EQ(js(*fromServer, "document.getElementById('s').textContent"),
                  js(*fromServer, "document.getElementById('c').textContent"));
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageServerEngineRowTest, ::testing::ValuesIn(charsetpages::pages()),
                         [](const ::testing::TestParamInfo<charsetpages::Page>& info) {
                             // gtest takes only letters, digits and underscores in a test's name,
                             // so "a-b.html" becomes "a_b_html". Two pages whose names differ only
                             // in such characters would collide, and gtest refuses duplicates.
                             std::string name = info.param.name.toStdString();
                             for (char& c : name)
                                 if (!std::isalnum(uchar(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(PageServerEngineTest, FetchAnswersAsAServerWould) {
    const QString outside = QFileInfo(tmp.path()).canonicalFilePath() + "/outside.txt";
    testfiles::write(outside, "SECRET");
    testfiles::write(folder + "/docs/data.txt", "DATA");
    // Asserted, because without the link the request for out.txt would be answered 404 and not
    // 403.
    ASSERT_TRUE(QFile::link(outside, folder + "/docs/out.txt"));
    // row() lists status, ok, status text, type, length and body in the order the expected strings
    // below use. The page lies in docs, so the relative names mean files there. A fetch() that
    // rejects outside the abort case would end test() early and leave only an "error: ..." string.
    testfiles::write(folder + "/docs/page.html", R"js(<html><body><p>page</p><script>
async function row(r) { return [r.status, r.ok, r.statusText, r.type, r.headers.get('Content-Length'), await r.text()]; }
function xhr(method) {
  return new Promise(function (resolve) {
    var x = new XMLHttpRequest();
    x.open(method, 'data.txt');
    x.onload = function () { resolve([x.status, x.responseText]); };
    x.onerror = function () { resolve('error'); };
    x.send(method === 'POST' ? 'a=1' : null);
  });
}
window.test = async function () {
  var out = {};
  out.get = await row(await fetch('data.txt'));
  out.type = (await fetch('data.txt')).headers.get('Content-Type');
  out.url = (await fetch('data.txt?x=1')).url;
  out.missing = await row(await fetch('missing.txt'));
  out.outside = await row(await fetch('out.txt'));
  out.head = await row(await fetch('data.txt', {method: 'HEAD'}));
  out.post = await row(await fetch('data.txt', {method: 'POST', body: 'a=1'}));
  out.put = await row(await fetch('data.txt', {method: 'PUT', body: 'a=1'}));
  out.xhrPost = await xhr('POST');
  out.xhrHead = await xhr('HEAD');
  out.aborted = await fetch('data.txt', {signal: AbortSignal.abort()}).then(function () { return 'answered'; },
                                                                             function (e) { return e.name; });
  return JSON.stringify(out);
};
</script></body></html>)js");
    auto page = open(&served, address("docs/page.html"));
    ASSERT_TRUE(page);
    const QJsonObject out = QJsonDocument::fromJson(awaited(*page).toUtf8()).object();
    // Compact JSON makes a whole answer one string to compare; a header that is not there appears
    // as null.
    const auto row = [&](const char* key) { return QJsonDocument(out[key].toArray()).toJson(QJsonDocument::Compact); };
    EXPECT_EQ(row("get"), R"([200,true,"OK","basic","4","DATA"])");
    EXPECT_EQ(out["type"].toString(), "text/plain");
    // The query stays in the address the page sees, though the file is found without it.
    EXPECT_EQ(out["url"].toString(), "qppage://help/docs/data.txt?x=1");
    EXPECT_EQ(row("missing"), R"([404,false,"Not Found","basic",null,""])");
    EXPECT_EQ(row("outside"), R"([403,false,"Forbidden","basic",null,""])");
    // HEAD tells the length of "DATA", 4 bytes, and still has an empty body.
    EXPECT_EQ(row("head"), R"([200,true,"OK","basic","4",""])");
    // A POST is answered with the file, as a GET is; PUT below gets 405 instead.
    EXPECT_EQ(row("post"), R"([200,true,"OK","basic","4","DATA"])");
    EXPECT_EQ(row("put"), R"([405,false,"Method Not Allowed","basic",null,""])");
    EXPECT_EQ(row("xhrPost"), R"([200,"DATA"])");
    EXPECT_EQ(row("xhrHead"), R"([200,""])");
    // The signal is aborted before the call, so the promise has to reject even though the file
    // exists.
    EXPECT_EQ(out["aborted"].toString(), "AbortError");
    // The status line names the missing file and the link, never the file read.
    EXPECT_TRUE(refusals.contains("\"docs/missing.txt\" was not found and was left out.")) << refusals.join('\n').toStdString();
    EXPECT_TRUE(refusals.contains("\"docs/out.txt\" leads outside the folder and was left out."));
    // data.txt was asked for by several methods and refused for PUT, but a refused method is not a
    // file left out, so no line may name it.
    for (const QString& line : refusals)
        EXPECT_FALSE(line.contains("data.txt")) << line.toStdString();
}

// Workers of every kind read their own scripts as they are; only the
// script a worker runs gets the fetch() script first.
TEST_F(PageServerEngineTest, OnlyAWorkersOwnScriptIsServedWithTheFetchScript) {
    // Its name ends in .js like the workers' scripts, but the workers only read it as data. A
    // prefix put before it would show in the comparison with `libText`.
    const QByteArray lib = "var lib = 'LIB';\n";
    testfiles::write(folder + "/lib.js", lib);
    testfiles::write(folder + "/data.txt", "DATA");
    // Answers with four items: lib.js by fetch(), lib.js by a synchronous XMLHttpRequest, data.txt
    // by fetch(), and whether the script runs strict. The last works because `this` in a plain
    // function call is undefined only in strict code.
    const QByteArray reads = R"js(
function reads() {
  var x = new XMLHttpRequest();
  x.open('GET', 'lib.js', false);
  x.send();
  return fetch('lib.js').then(function (r) { return r.text(); }).then(function (t) {
    return fetch('data.txt').then(function (r) { return r.text(); }).then(function (d) {
      return JSON.stringify([t, x.responseText, d, (function () { return this === undefined; })()]);
    });
  });
}
)js";
    // Pushes the directive past the first 1,100 bytes, so a look at the first 1,024 would miss it.
    // The quoted x and y inside the comment must not be taken for directives.
    const QByteArray licence = "/*!\n * A library. Licensed under the terms below; quote 'x' and \"y\".\n" +
                               QByteArray(1100, '*') + "\n */\n";
    testfiles::write(folder + "/dedicated.js", licence + "'use strict';\n" + reads +
                                                   "reads().then(function (t) { postMessage(t); });\n");
    // Here the directive has no semicolon and is ended by the line break, as `function` cannot
    // continue the expression. A shared worker answers through the port of the connect event, not
    // by a global postMessage().
    testfiles::write(folder + "/shared.js", licence + "\"use strict\"\n" + reads +
                                                "onconnect = function (e) { reads().then(function (t) { e.ports[0].postMessage(t); }); };\n");
    // Has no directive, so whatever is served before it must not make it strict.
    testfiles::write(folder + "/sloppy.js", licence + reads + "reads().then(function (t) { postMessage(t); });\n");
    // A "#!" line may stand only first; the script runs with it there.
    testfiles::write(folder + "/hashbang.js", "#!/usr/bin/env node\r\n'use strict';\n" + reads +
                                                  "reads().then(function (t) { postMessage(t); });\n");
    // The shared worker's handler is set before its port is started, so the reply is not lost. The
    // array's order is the order of `kinds` below.
    testfiles::write(folder + "/page.html", R"js(<html><body><script>
function answer(w) { return new Promise(function (resolve) { w.onmessage = function (e) { resolve(e.data); }; }); }
window.test = async function () {
  var s = new SharedWorker('shared.js');
  var shared = answer(s.port);
  s.port.start();
  return JSON.stringify([await answer(new Worker('dedicated.js')), await shared, await answer(new Worker('sloppy.js')),
                         await answer(new Worker('hashbang.js'))]);
};
</script></body></html>)js");
    auto page = open(&served, address("page.html"));
    ASSERT_TRUE(page);
    const QJsonArray out = QJsonDocument::fromJson(awaited(*page).toUtf8()).array();
    ASSERT_EQ(out.size(), 4);
    const QString libText = QString::fromUtf8(lib);
    const QStringList kinds{"dedicated", "shared", "sloppy", "hashbang"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kinds[i].toStdString());
        const QJsonArray r = QJsonDocument::fromJson(out[i].toString().toUtf8()).array();
        ASSERT_EQ(r.size(), 4) << out[i].toString().toStdString();
        EXPECT_EQ(r[0].toString(), libText);  // by fetch()
        EXPECT_EQ(r[1].toString(), libText);  // by XMLHttpRequest
        EXPECT_EQ(r[2].toString(), "DATA");
        // Index 2 is the sloppy worker, the only one expected not to be strict.
        EXPECT_EQ(r[3].toBool(), i != 2);  // strict after the licence or the "#!" line, as written
    }
}

TEST_F(PageServerEngineTest, FetchWorksInSrcdocFramesAndBlobWorkers) {
    testfiles::write(folder + "/docs/data.txt", "DATA");
    // Same name, other text: "DATA" shows that a name was resolved against the page's folder docs,
    // "TOP" that it was resolved against the root.
    testfiles::write(folder + "/data.txt", "TOP");
    // The frame and both blob workers run the same `read` code, though neither has an address of
    // its own in the folder. The blob's address is revoked as soon as the worker is made, so
    // nothing can rely on reading it later. "<\/script>" keeps the HTML parser from ending the
    // page's own script there.
    testfiles::write(folder + "/docs/page.html", R"js(<html><body><script>
var read = "fetch('data.txt').then(function (r) { return r.text(); }).then(function (t) { return t; }, function (e) { return 'error: ' + e; })";
function blobWorker(options) {
  var u = URL.createObjectURL(new Blob([read + ".then(function (t) { postMessage(t); });"], {type: 'text/javascript'}));
  var w = new Worker(u, options);
  URL.revokeObjectURL(u);
  return new Promise(function (resolve) { w.onmessage = function (e) { resolve(e.data); }; w.onerror = function (e) { resolve('error: ' + e.message); }; });
}
window.test = async function () {
  var frame = new Promise(function (resolve) { window.onmessage = function (e) { resolve(e.data); }; });
  var f = document.createElement('iframe');
  f.srcdoc = '<script>' + read + '.then(function (t) { parent.postMessage(t, "*"); });<\/script>';
  document.body.appendChild(f);
  return JSON.stringify([await frame, await blobWorker(), await blobWorker({type: 'module'}),
                         await (await fetch('/data.txt')).text()]);
};
</script></body></html>)js");
    auto page = open(&served, address("docs/page.html"));
    ASSERT_TRUE(page);
    EXPECT_EQ(awaited(*page), R"(["DATA","DATA","DATA","TOP"])");
}

// A large body comes a range at a time as it is read: the first range is
// small and no range holds much of the body.
TEST_F(PageServerEngineTest, ALargeBodyIsStreamed) {
    constexpr qint64 kSize = 100 * 1000 * 1000;
    {
        // The inner scope closes the file, so its last buffered bytes are on disk before the page
        // asks for it.
        QFile big(folder + "/big.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 at = 0; at < kSize; at += block.size()) {
            // The size is no multiple of the block: 95 full blocks make 99,614,720 bytes, and the
            // last one writes the remaining 385,280.
            const qint64 n = std::min<qint64>(block.size(), kSize - at);
            // A byte tells its position modulo 251. As 251 divides no power of two, a piece
            // repeated or shifted by such a size is noticed: the byte at 65,536 is 25, while the
            // one at 0 is 0.
            for (qint64 i = 0; i < n; ++i)
                block[i] = char((at + i) % 251);
            ASSERT_EQ(big.write(block.constData(), n), n);
        }
    }
    // Checks a sample at steps of 997 bytes and the last byte of a chunk against their position in
    // the whole body, so lost or reordered chunks show without a test of 100 million bytes.
    testfiles::write(folder + "/page.html", R"js(<html><body><script>
window.test = async function () {
  var r = await fetch('big.bin');
  var reader = r.body.getReader();
  var total = 0, chunks = 0, first = 0, largest = 0, ok = true;
  for (;;) {
    var step = await reader.read();
    if (step.done) break;
    var v = step.value;
    if (!chunks) first = v.length;
    for (var i = 0; i < v.length; i += 997) ok = ok && v[i] === (total + i) % 251;
    ok = ok && v[v.length - 1] === (total + v.length - 1) % 251;
    total += v.length; chunks += 1; largest = Math.max(largest, v.length);
  }
  return JSON.stringify([r.headers.get('Content-Length'), total, first, largest, chunks > 1, ok]);
};
</script></body></html>)js");
    auto page = open(&served, address("page.html"));
    ASSERT_TRUE(page);
    const QJsonArray out = QJsonDocument::fromJson(awaited(*page).toUtf8()).array();
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(out[0].toString(), QString::number(kSize));
    EXPECT_EQ(out[1].toDouble(), double(kSize));
    EXPECT_LE(out[2].toInt(), 64 * 1024);
    // With at most 4,194,304 bytes in a chunk, the body needs 24 chunks or more.
    EXPECT_LE(out[3].toInt(), 4 * 1024 * 1024);
    EXPECT_TRUE(out[4].toBool());
    EXPECT_TRUE(out[5].toBool());
}

}  // namespace
