#include "core/AtomicWriteBatch.h"
#include "core/FileHelpers.h"
#include "core/FileStamp.h"
#include "support/OutsideEdit.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using testfiles::read;
using testfiles::write;

namespace {

const QByteArray kRead = "<p>the page as it was read</p>\n";
const QByteArray kOurs = "<p>the page as the program writes it, longer</p>\n";

// A margin of nothing: every file counts as settled where the clock is fine.
struct NoMargin {
    qint64 saved = FileStamps::MarginNs;
    NoMargin() { FileStamps::MarginNs = 0; }
    ~NoMargin() { FileStamps::MarginNs = saved; }
};

}  // namespace

// A stamp tells a later write by itself only where the times are fine; in
// whole seconds the bytes are read again to tell.
TEST(FileStamp, IsTrustedOnlyWhereTheTimesAreFine) {
    QTemporaryDir dir;
    const QString page = dir.path() + "/page.htm";
    ASSERT_TRUE(write(page, kRead));
    const NoMargin margin;
    int compared = 0;
    FileStamps::BytesCompared = [&](const QByteArray&) { ++compared; };
    for (const bool wholeSeconds : {false, true}) {
        std::optional<outside::WholeSecondClock> clock;
        if (wholeSeconds)
            clock.emplace();
        QByteArray bytes;
        FileStamp stamp;
        ASSERT_TRUE(FileStamps::read(page, &bytes, &stamp));
        EXPECT_EQ(bytes, kRead);
        EXPECT_EQ(stamp.settled, !wholeSeconds);
        if (wholeSeconds) {
            EXPECT_EQ(stamp.modified % 1'000'000'000, 0);
        }
        stamp = FileStamps::withHash(stamp, bytes);
        compared = 0;
        EXPECT_TRUE(FileStamps::unchanged(page, stamp));
        EXPECT_EQ(compared, wholeSeconds ? 1 : 0);
        QByteArray edited = kRead;
        edited.replace("was", "WAS");
        ASSERT_TRUE(outside::editInPlace(page, edited));
        EXPECT_FALSE(FileStamps::unchanged(page, stamp));
        ASSERT_TRUE(outside::editInPlace(page, kRead));
    }
    FileStamps::BytesCompared = {};
}

// Every writer of bytes made from a read leaves a file that changed since as
// it is and says so: edited in place to the same size with its time put
// back, replaced by rename, deleted; a file only touched, or left alone, is
// written. On a fine clock and in whole seconds, for a file replaced by
// rename and for one with two links (written in place), alone and in a
// batch.
TEST(FileStamp, AWriteMadeFromAReadKeepsAnOutsideChange) {
    QByteArray edited = kRead;
    edited.replace("as it was read", "AS IT WAS READ");
    const struct Row {
        const char* what;
        std::function<void(const QString&)> act;
        bool kept;  // the outside change stays, the write is refused
    } rows[] = {
        {"nothing", [](const QString&) {}, false},
        {"edited in place", [&](const QString& p) { ASSERT_TRUE(outside::editInPlace(p, edited)); }, true},
        {"replaced by rename",
         [](const QString& p) {
             ASSERT_TRUE(write(p + ".new", kRead));
             ASSERT_EQ(::rename(QFile::encodeName(p + ".new").constData(), QFile::encodeName(p).constData()), 0);
         },
         true},
        {"deleted", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, true},
        {"touched",
         [](const QString& p) { ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), nullptr, 0), 0); },
         false},
    };
    for (const bool wholeSeconds : {false, true}) {
        for (const bool twoLinks : {false, true}) {
            for (const bool batch : {false, true}) {
                for (const Row& row : rows) {
                    const std::string where = std::string(row.what) + (wholeSeconds ? ", whole seconds" : "") +
                                              (twoLinks ? ", two links" : "") + (batch ? ", batch" : "");
                    std::optional<outside::WholeSecondClock> clock;
                    if (wholeSeconds)
                        clock.emplace();
                    QTemporaryDir dir;
                    const QString page = dir.path() + "/page.htm";
                    ASSERT_TRUE(write(page, kRead));
                    if (twoLinks) {
                        ASSERT_EQ(::link(QFile::encodeName(page).constData(),
                                         QFile::encodeName(dir.path() + "/other.htm").constData()),
                                  0);
                    }
                    QByteArray bytes;
                    FileStamp stamp;
                    ASSERT_TRUE(FileStamps::read(page, &bytes, &stamp));
                    stamp = FileStamps::withHash(stamp, bytes);
                    row.act(page);
                    const QByteArray after = read(page);
                    const bool existed = QFile::exists(page);
                    QString error;
                    bool changed = false;
                    if (batch) {
                        AtomicWriteBatch writes;
                        ASSERT_TRUE(writes.stage(page, kOurs, stamp, &error)) << where;
                        const std::vector<WriteFailure> failures = writes.commit();
                        if (row.kept) {
                            ASSERT_EQ(failures.size(), 1u) << where;
                            EXPECT_EQ(failures[0].path, page) << where;
                            EXPECT_TRUE(failures[0].changed) << where;
                            EXPECT_EQ(failures[0].reason, FileStamps::changedReason()) << where;
                        } else {
                            EXPECT_TRUE(failures.empty()) << where;
                        }
                    } else {
                        const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(page, kOurs, stamp);
                        error = written.error;
                        changed = written.changed();
                        EXPECT_EQ(written.written(), !row.kept) << where;
                        EXPECT_EQ(changed, row.kept) << where;
                        if (row.kept) {
                            EXPECT_EQ(error, FileStamps::changedReason()) << where;
                        }
                    }
                    EXPECT_EQ(QFile::exists(page), existed) << where;
                    EXPECT_EQ(read(page), row.kept ? after : kOurs) << where;
                    if (twoLinks && !row.kept) {
                        EXPECT_EQ(read(dir.path() + "/other.htm"), kOurs) << where;
                    }
                    // Nothing of the refused write is left beside the page.
                    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
                    names.removeAll("page.htm");
                    names.removeAll("other.htm");
                    EXPECT_TRUE(names.isEmpty()) << where << " " << names.join(' ').toStdString();
                }
            }
        }
    }
}
