/*
 * Turns the items a look at backups produced into text for the user, and shows that text as
 * alerts. An outcome's items can be worded one by one or grouped by kind in a fixed order, with
 * busy pages left out of the wording. Results that no window shows at once are merged into one
 * process-wide store under a mutex, and taking them empties it. Presenting an outcome first drops
 * what this session has already told, then shows the plain reports, and asks about changed pages
 * last, acting on each answer before the next question.
 */
#include "core/BackupNotices.h"

#include "core/PageBackup.h"
#include "core/Prompts.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <utility>

namespace PageBackup {

QString Item::notice() const {
    switch (kind) {
    case Kind::PutBack:
        return QStringLiteral("%1 was put back as it was before a save that did not finish.").arg(page);
    case Kind::Changed:
        return QStringLiteral("%1 was changed after a save that did not finish; its text from before that save is "
                              "kept in %2.")
            .arg(page, backup);
    // Page and backup go into one arg call, which fills both places in a single pass. With chained
    // calls, a "%2" inside a page's name would be taken for a placeholder.
    case Kind::Gone:
        return QStringLiteral("%1 is gone since a save that did not finish; its text from before that save is kept "
                              "in %2.")
            .arg(page, backup);
    case Kind::OldForm:
        return QStringLiteral("%1: a copy from before a save that did not finish, left by an earlier version of "
                              "Quillpath, is kept in %2; it was not put back.")
            .arg(page, backup);
    case Kind::Failed:
        // The order of arguments differs from the other kinds: the reason is %2 and the backup %3.
        return QStringLiteral("%1 was left damaged by a save that did not finish and could not be put back (%2); "
                              "its old content is kept in %3.")
            .arg(page, reason, backup);
    case Kind::Busy:
        // Whoever makes a Busy item must set `ours`, since its default of false blames another
        // program.
        return ours ? QStringLiteral("%1 is being written by a run of Quillpath under way.").arg(page)
                    : QStringLiteral("%1 is being written by another program.").arg(page);
    case Kind::Elsewhere:
        return QStringLiteral("The file a save of %1 was writing has other names, none of them here; under them it "
                              "may still hold what that save left, which Quillpath puts back when it meets the file "
                              "there. Its text from before that save is kept in %2.")
            .arg(page, backup);
    }
    // Every kind returns above. With no default case, a compiler that checks switches can point
    // out a kind added without its text.
    return {};
}

QString headline(Item::Kind kind) {
    switch (kind) {
    case Item::Kind::PutBack:
        return QStringLiteral("Some pages were put back as they were before a save that did not finish.");
    case Item::Kind::Changed:
        return QStringLiteral("Some pages were changed after a save that did not finish; their text from before "
                              "that save is kept.");
    case Item::Kind::Gone:
        return QStringLiteral("Some pages are gone since a save that did not finish; their text from before that "
                              "save is kept.");
    case Item::Kind::OldForm:
        return QStringLiteral("Copies from before a save that did not finish, left by an earlier version of "
                              "Quillpath, were set aside; they were not put back.");
    case Item::Kind::Failed:
        return QStringLiteral("Some pages left damaged by a save that did not finish could not be put back.");
    case Item::Kind::Busy:
        return QStringLiteral("Some pages are being written.");
    case Item::Kind::Elsewhere:
        return QStringLiteral("Some files that a save which did not finish was writing have other names, none of "
                              "them here; their text from before that save is kept.");
    }
    return {};
}

namespace {
// The kinds the user is told of, in the order told.
constexpr Item::Kind kTold[] = {Item::Kind::PutBack,   Item::Kind::Changed, Item::Kind::Gone,
                                Item::Kind::Elsewhere, Item::Kind::OldForm, Item::Kind::Failed};
}  // namespace

// The order comes from kTold, not from the items, and a kind appears once however many items have
// it.
QStringList Outcome::headlines() const {
    QStringList out;
    for (const Item::Kind kind : kTold)
        if (std::any_of(items.begin(), items.end(), [kind](const Item& item) { return item.kind == kind; }))
            out << headline(kind);
    return out;
}

// One pass over the items for each told kind. Two Changed items followed by one PutBack give two
// reports: first the PutBack notice as a headline with no lines, then the Changed headline with
// its two notices in item order.
QList<Report> Outcome::reports() const {
    QList<Report> out;
    for (const Item::Kind kind : kTold) {
        QStringList lines;
        for (const Item& item : items)
            if (item.kind == kind)
                lines << item.notice();
        if (lines.size() == 1)
            out << Report{lines[0], {}};
        else if (!lines.isEmpty())
            out << Report{headline(kind), lines};
    }
    return out;
}

// Unlike reports(), this keeps the order of the items and does not group them.
QStringList Outcome::notices() const {
    QStringList lines;
    for (const Item& item : items)
        if (item.kind != Item::Kind::Busy)
            lines << item.notice();
    return lines;
}

// The texts above leave Busy items out, so a caller has to ask here whether a page was held by a
// writer.
bool Outcome::busy() const {
    return std::any_of(items.begin(), items.end(), [](const Item& i) { return i.kind == Item::Kind::Busy; });
}

namespace {

QMutex& restoredLock() {
    static QMutex lock;
    return lock;
}

// Use this only while holding restoredLock(), and do not keep the reference once the lock is
// released.
Outcome& restoredNotes() {
    static Outcome notes;
    return notes;
}

// A backup met again by another look of the same walk is told of once.
void noteRestored(const Outcome& settled) {
    // Held over the whole merge, so that two threads noting the same backup cannot both find it
    // missing and add it twice.
    QMutexLocker hold(&restoredLock());
    QList<Item>& kept = restoredNotes().items;
    for (const Item& item : settled.items) {
        // The kind is part of the match, so a backup first noted as Failed and later as PutBack is
        // kept under both. Items of one kind are told apart by device and inode alone, so these
        // must be filled in.
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const Item& k) {
            return k.kind == item.kind && k.backupDevice == item.backupDevice && k.backupInode == item.backupInode;
        });
        if (!known)
            kept << item;
    }
}

}  // namespace

void keepRestored(const Outcome& settled) {
    noteRestored(settled);
}

Outcome takeSettled() {
    QMutexLocker hold(&restoredLock());
    // Taking and emptying happen under one lock, so an item noted meanwhile by another thread
    // lands in this result or the next, never in both.
    return std::exchange(restoredNotes(), {});
}

// This empties the same store as takeSettled(), so a run should call one or the other.
QStringList takeRestored() {
    return takeSettled().notices();
}

namespace {

// The answer of the question about a page changed since that puts the
// earlier text back (its alternate button); any other keeps the current text.
constexpr int kPutBackEarlierText = 3;

}  // namespace

// The set of items already asked about lasts as long as the process and has no lock, so calls must
// come from one thread.
void present(const Outcome& outcome) {
    static QSet<QByteArray> asked;
    const auto once = [](const Item& item) {
        // The hash of the page is part of the key, so a page that changes again after it was asked
        // about brings a new question.
        const QByteArray key = QFile::encodeName(item.backup) + '\n' + QByteArray::number(int(item.kind)) + '\n' +
                               item.seen;
        if (asked.contains(key))
            return false;
        asked.insert(key);
        return true;
    };
    Outcome told;
    QList<Item> questions;
    for (const Item& item : outcome.items) {
        // What was put back or set aside is not met again; what stays is told once a session.
        const bool stays = item.kind == Item::Kind::Changed || item.kind == Item::Kind::Failed || item.stays;
        // The order of the tests matters: once() records the item as it checks it, so it must run
        // only for an item that stays and is not Busy.
        if (item.kind == Item::Kind::Busy || (stays && !once(item)))
            continue;
        if (item.kind == Item::Kind::Changed)
            questions << item;
        else
            told.items << item;
    }
    for (const Report& report : told.reports()) {
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = report.headline;
        alert.explanation = report.lines.join(QLatin1Char('\n'));
        Prompts::current().alert(alert);
    }
    QStringList setAside;
    for (const Item& item : questions) {
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = QStringLiteral("%1 was changed after a save that did not finish.").arg(item.page);
        alert.explanation = QStringLiteral("Its text from before that save is kept in\n%1\n\nKeep the current text "
                                           "(the earlier text is then set aside in %2), or put the earlier text back "
                                           "over it?")
                                .arg(item.backup, QFile::decodeName(keptFolder(false)));
        alert.action = QStringLiteral("Keep Current");
        alert.alternate = QStringLiteral("Put Back Earlier Text");
        QString error;
        if (Prompts::current().alert(alert) != kPutBackEarlierText) {
            QString kept;
            if (keepCurrent(item, &kept, &error)) {
                // Successes are gathered for one alert after the last question, while a failure is
                // shown at once.
                setAside << QStringLiteral("The earlier text of %1 is kept in %2.").arg(item.page, kept);
            } else {
                Prompts::Alert failed;
                failed.icon = Prompts::Alert::Icon::Caution;
                failed.message = QStringLiteral("The earlier text of %1 could not be set aside.").arg(item.page);
                failed.explanation = error;
                Prompts::current().alert(failed);
            }
            // Needed even when setting aside failed: going on would put the earlier text over the
            // one the user chose to keep.
            continue;
        }
        // Success is silent. After a failure the item is already marked as asked, so the same page
        // state brings no second question this session.
        if (!putBack(item, &error)) {
            Prompts::Alert failed;
            failed.icon = Prompts::Alert::Icon::Caution;
            failed.message = QStringLiteral("The earlier text of %1 could not be put back.").arg(item.page);
            failed.explanation = error;
            Prompts::current().alert(failed);
        }
    }
    // One text set aside is its own message; with two or more, a general message heads the joined
    // lines.
    if (!setAside.isEmpty()) {
        Prompts::Alert alert;
        alert.message = setAside.size() == 1 ? setAside[0]
                                             : QStringLiteral("The earlier texts of the pages kept as they are were "
                                                              "set aside.");
        if (setAside.size() > 1)
            alert.explanation = setAside.join(QLatin1Char('\n'));
        Prompts::current().alert(alert);
    }
}

}  // namespace PageBackup
