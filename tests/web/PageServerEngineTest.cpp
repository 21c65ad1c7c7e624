// The page server under the engine: pages show in the set the engine reads
// them in from disk, and fetch() of the folder's files answers as a server
// would, in pages, frames and workers.
#include "web/PageServer.h"
#include "support/CharsetPages.h"
#include "support/EventLoops.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Loads `url` in a fresh page of `profile`; false when it did not load.
std::unique_ptr<QWebEnginePage> open(QWebEngineProfile* profile, const QUrl& url) {
    auto page = std::make_unique<QWebEnginePage>(profile);
    bool done = false, ok = false;
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&](bool loaded) {
        done = true;
        ok = loaded;
    });
    page->load(url);
    pumpUntil([&] { return done; }, 60000);
    return ok ? std::move(page) : nullptr;
}

// The value of a script in the page, as text.
QString js(QWebEnginePage& page, const QString& script) {
    QString out;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& v) {
        out = v.toString();
        done = true;
    });
    pumpUntil([&] { return done; }, 30000);
    return out;
}

// Runs the page's asynchronous `window.test()` and waits for what it resolves to.
QString awaited(QWebEnginePage& page, int ms = 60000) {
    js(page, "window.result = undefined; window.test().then(function (r) { window.result = String(r); },"
             " function (e) { window.result = 'error: ' + e; }); true");
    QString out;
    pumpUntil([&] {
        out = js(page, "window.result === undefined ? '\\u0001' : window.result");
        return out != QStringLiteral("\x01");
    }, ms);
    return out;
}

class PageServerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = QFileInfo(tmp.path()).canonicalFilePath() + "/Help";
        QDir().mkpath(folder);
        server = PageServer::install(&served);
        server->setRoot("help", folder);
        QObject::connect(server, &PageServer::refused, [this](const QUrl&, const QString& path, PageServer::Refusal why) {
            refusals << PageServer::refusalText(path, why);
        });
    }
    QUrl address(const QString& name) const { return QUrl("qppage://help/" + name); }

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

TEST_F(PageServerEngineTest, PagesShowInTheSetTheEngineReadsThemInFromDisk) {
    const QList<charsetpages::Page> pages = charsetpages::pages();
    ASSERT_GE(pages.size(), 40);
    for (const charsetpages::Page& p : pages) {
        testfiles::write(folder + "/" + p.name, p.bytes);
        for (const auto& [name, bytes] : p.others)
            testfiles::write(folder + "/" + name, bytes);
    }
    QWebEngineProfile plain;
    for (const charsetpages::Page& p : pages) {
        SCOPED_TRACE(p.name.toStdString());
        auto fromDisk = open(&plain, QUrl::fromLocalFile(folder + "/" + p.name));
        auto fromServer = open(&served, address(p.name));
        ASSERT_TRUE(fromDisk && fromServer);
        const QJsonArray disk = QJsonDocument::fromJson(js(*fromDisk, kShown).toUtf8()).array();
        const QJsonArray shown = QJsonDocument::fromJson(js(*fromServer, kShown).toUtf8()).array();
        ASSERT_EQ(disk.size(), 3);
        ASSERT_EQ(shown.size(), 3);
        const bool same = disk == shown;
        if (p.difference) {
            EXPECT_FALSE(same) << "a known difference no longer shows: " << p.difference;
            continue;
        }
        EXPECT_EQ(shown[0].toString(), disk[0].toString());
        const QString a = disk[1].toString(), b = shown[1].toString();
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
}

}  // namespace
