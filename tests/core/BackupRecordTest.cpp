/*
 * Checks the byte layout of a backup, which is old text, new text, a record describing both, then
 * an optional put-back mark. The first test builds one good backup, damages copies of it in
 * different ways and parses each. The second gives the put-back function two short texts and
 * compares its result at several offsets.
 */
#include "core/BackupRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

BackupRecord::Record recordFor(const QByteArray& old, const QByteArray& fresh) {
    BackupRecord::Record r;
    r.device = 2049;
    r.inode = 131077;
    r.path = "/home/user/pages/a page & notes.htm";
    r.oldSize = old.size();
    r.newSize = fresh.size();
    r.newHash = BackupRecord::sha256(fresh);
    // Must stay 2, since the tampering case below searches the record's bytes for "links 2".
    r.links = 2;
    return r;
}

// What a backup's bytes read back as: the texts, the record and the
// put-back mark, or nothing at all for bytes no whole record stands behind.
TEST(BackupRecord, ReadsBackWhatTheWriterLaidDownAndNothingElse) {
    const QByteArray old = "<p>old text</p>\n";
    const QByteArray fresh = "<p>the new, longer text</p>\n";
    const BackupRecord::Record r = recordFor(old, fresh);
    const QByteArray whole = old + fresh + BackupRecord::recordBytes(r);
    const QByteArray mark = BackupRecord::markBytes(5);

    BackupRecord::Record longer = r;
    longer.oldSize = 4096;  // more than the file holds
    BackupRecord::Record shifted = r;
    // The sum is still 17 + 27 = 44, but the split moves one byte, so the 27 bytes taken as new
    // text are not the 28 that were hashed.
    shifted.oldSize = r.oldSize + 1;  // the two lengths no longer add up
    shifted.newSize = r.newSize - 1;
    QByteArray otherFresh = whole;
    // Overwrites the "t" of "the" in the new text; the lengths stay right, so only the hash can
    // tell.
    otherFresh[old.size() + 3] = 'X';
    QByteArray tamperedRecord = whole;
    tamperedRecord.replace("links 2", "links 9");

    struct Case {
        std::string what;
        QByteArray bytes;
        bool read;
        std::optional<qint64> putBackFrom;
    };
    // A bad mark costs only the offset, while a bad record loses the whole read. The new text is
    // 28 bytes, so a mark of 29 is dropped.
    const Case cases[] = {
        {"as written", whole, true, std::nullopt},
        {"with a put-back mark", whole + mark, true, 5},
        {"with a mark cut short", whole + mark.left(7), true, std::nullopt},
        {"with a mark past the new text", whole + BackupRecord::markBytes(fresh.size() + 1), true, std::nullopt},
        {"a length past the file's start", old + fresh + BackupRecord::recordBytes(longer), false, std::nullopt},
        {"lengths that do not add up", old + fresh + BackupRecord::recordBytes(shifted), false, std::nullopt},
        {"new text not the one hashed", otherFresh, false, std::nullopt},
        {"a record changed after its check", tamperedRecord, false, std::nullopt},
        {"the record cut short", whole.chopped(1), false, std::nullopt},
        {"the texts alone", old + fresh, false, std::nullopt},
        {"nothing", QByteArray(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<BackupRecord::Contents> read = BackupRecord::parse(c.bytes);
        // Has to be an ASSERT: it ends the test on a mismatch, before a result is compared.
        ASSERT_EQ(read.has_value(), c.read) << c.what;
        if (!read)
            continue;
        EXPECT_EQ(read->old, old) << c.what;
        EXPECT_EQ(read->fresh, fresh) << c.what;
        EXPECT_EQ(read->record.device, r.device) << c.what;
        EXPECT_EQ(read->record.inode, r.inode) << c.what;
        EXPECT_EQ(read->record.path, r.path) << c.what;
        EXPECT_EQ(read->record.links, r.links) << c.what;
        EXPECT_EQ(read->putBackFrom, c.putBackFrom) << c.what;
    }
}

// A put-back that began at an offset started from the new text up to it,
// then the old text past it.
TEST(BackupRecord, APutBackStartsFromTheNewTextUpToItsOffset) {
    BackupRecord::Contents c;
    c.old = "abcdef";
    c.fresh = "ABCDEFGHIJ";
    EXPECT_EQ(BackupRecord::putBackStart(c, 0), "abcdef");
    EXPECT_EQ(BackupRecord::putBackStart(c, 3), "ABCdef");
    EXPECT_EQ(BackupRecord::putBackStart(c, 6), "ABCDEF");
    // Offset 8 is past the 6 old bytes, so nothing of the old text follows.
    EXPECT_EQ(BackupRecord::putBackStart(c, 8), "ABCDEFGH");
}

}  // namespace
