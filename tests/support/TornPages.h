#pragma once

#include "core/FileHelpers.h"
#include "core/TempFiles.h"
#include "support/KilledWrite.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// A page with a second name (so it is written in place), a writer killed
// for real at one step of its write, and what another program did to the
// page before the program looks at it again.
namespace tornpages {

using QPGlobals::AtomicWriteStep;

// The pieces in which the writer in place puts the new bytes down.
constexpr qsizetype kPiece = 64 << 10;

struct Kill {
    const char* what;
    AtomicWriteStep step;
    int nth;           // the how-manieth time the step comes
    bool freshLonger;  // the new bytes are longer than the old
};

// Each step of a write in place, for new bytes shorter and longer than the
// old ones.
inline const std::vector<Kill>& kills() {
    static const std::vector<Kill> all = {
        {"after the backup", AtomicWriteStep::Write, 1, false},
        {"inside the overwrite", AtomicWriteStep::Overwrite, 1, false},
        {"before the cut", AtomicWriteStep::Cut, 1, false},
        {"before the sync", AtomicWriteStep::Sync, 1, false},
        {"inside the overwrite, new longer", AtomicWriteStep::Overwrite, 1, true},
        {"inside the overwrite past the old end", AtomicWriteStep::Overwrite, 3, true},
        {"before the cut, new longer", AtomicWriteStep::Cut, 1, true},
    };
    return all;
}

// What the page holds once the writer was killed at `kill`, as its code
// leaves it: it puts the new bytes over the old from the start, a piece at
// a time, cuts the old tail once all are down, then syncs. So: the old
// bytes; new[0:k] + old[k:]; a prefix of the new bytes longer than the old
// ones; the new bytes.
inline QByteArray leftBy(const Kill& kill, const QByteArray& old, const QByteArray& fresh) {
    switch (kill.step) {
    case AtomicWriteStep::Write:
        return old;  // the backup is down, no byte of the page yet
    case AtomicWriteStep::Overwrite: {
        const qsizetype k = kill.nth * kPiece;
        return fresh.left(k) + (k < old.size() ? old.mid(k) : QByteArray());
    }
    case AtomicWriteStep::Cut:
        return fresh + (fresh.size() < old.size() ? old.mid(fresh.size()) : QByteArray());
    default:
        return fresh;
    }
}

// What another program does next.
enum class Then { Nothing, Shortened, Appended, Rewritten, Renamed, Deleted };

inline const std::vector<Then>& thens() {
    static const std::vector<Then> all = {Then::Nothing,   Then::Shortened, Then::Appended,
                                          Then::Rewritten, Then::Renamed,   Then::Deleted};
    return all;
}

inline const char* nameOf(Then then) {
    switch (then) {
    case Then::Nothing:
        return "nothing";
    case Then::Shortened:
        return "shortened in place";
    case Then::Appended:
        return "appended to";
    case Then::Rewritten:
        return "rewritten";
    case Then::Renamed:
        return "replaced by rename";
    case Then::Deleted:
        break;
    }
    return "deleted";
}

// What the user hears of.
enum class Heard { Nothing, PutBack, Changed, Elsewhere };

struct Scene {
    QTemporaryDir root;
    QString folder = root.filePath("pages");
    QString page = folder + "/page.htm";
    QString twin = folder + "/twin.htm";
    QByteArray old;
    QByteArray fresh;
    QByteArray left;  // what the kill left
    QByteArray user;  // what the other program left at the page's name

    // The page after `kill`, then `then`. False (with `why`) when a step of
    // the scene failed.
    // A backup a scene set aside by its file's inode alone must not meet a
    // file of a later scene or test that was given the same inode.
    static void clearOwnFolder() {
        QDir own(QFile::decodeName(TempFiles::backupFolder(false)));
        for (const QString& name : own.entryList({".~qp*"}, QDir::Files | QDir::Hidden | QDir::System))
            own.remove(name);
    }
    ~Scene() { clearOwnFolder(); }

    bool setUp(const Kill& kill, Then then, std::string* why) {
        clearOwnFolder();
        for (int i = 0; old.size() < 150 << 10; ++i)
            old += "<p>old line " + QByteArray::number(i) + "</p>\n";
        const qsizetype freshSize = kill.freshLonger ? 300 << 10 : 100 << 10;
        for (int i = 0; fresh.size() < freshSize; ++i)
            fresh += "<p>the new text, line " + QByteArray::number(i) + "</p>\n";
        if (!testfiles::write(page, old) ||
            ::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()) != 0)
            return *why = "no page", false;
        if (!testfiles::killInsideWriteInPlace(page, fresh, kill.step, kill.nth))
            return *why = "the writer was not killed there", false;
        left = testfiles::read(page);
        if (left != leftBy(kill, old, fresh))
            return *why = "the kill left another state", false;
        switch (then) {
        case Then::Nothing:
            user = left;
            break;
        case Then::Shortened:  // the second half deleted
            user = left.left(old.size() / 2);
            if (::truncate(QFile::encodeName(page).constData(), off_t(user.size())) != 0)
                return *why = "not shortened", false;
            break;
        case Then::Appended: {
            user = left + "<p>added by another program</p>\n";
            QFile file(page);
            if (!file.open(QIODevice::Append) || file.write(user.mid(left.size())) != user.size() - left.size())
                return *why = "not appended", false;
            break;
        }
        case Then::Rewritten: {
            user = "<p>written since by another program</p>\n";
            QFile file(page);
            if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate) || file.write(user) != user.size())
                return *why = "not rewritten", false;
            break;
        }
        case Then::Renamed: {
            user = "<p>saved by another program</p>\n";
            const QString made = folder + "/made.tmp";
            if (!testfiles::write(made, user) ||
                ::rename(QFile::encodeName(made).constData(), QFile::encodeName(page).constData()) != 0)
                return *why = "not replaced", false;
            break;
        }
        case Then::Deleted:
            if (::unlink(QFile::encodeName(page).constData()) != 0 ||
                ::unlink(QFile::encodeName(twin).constData()) != 0)
                return *why = "not deleted", false;
            break;
        }
        return true;
    }

    // Whether the kill left a whole version: the old bytes or the new.
    bool whole() const { return left == old || left == fresh; }

    // What the page's name must hold after the next look; empty: no file.
    std::optional<QByteArray> pageAfter(Then then) const {
        if (then == Then::Deleted)
            return std::nullopt;
        if (then == Then::Nothing)
            return whole() ? left : old;
        return user;
    }
    // What its other name must hold.
    std::optional<QByteArray> twinAfter(Then then) const {
        if (then == Then::Deleted)
            return std::nullopt;
        if (then == Then::Nothing || then == Then::Renamed)
            return whole() ? left : old;
        return user;
    }
    // A state the writer could not have left is the user's: kept and named.
    Heard heard(Then then) const {
        switch (then) {
        case Then::Nothing:
        case Then::Renamed:
            return whole() ? Heard::Nothing : Heard::PutBack;
        case Then::Deleted:
            // Both its names went, and its record counts two: its text is
            // set aside for a name this look cannot see.
            return Heard::Elsewhere;
        default:
            return Heard::Changed;
        }
    }
    // The name the notice gives.
    QString named(Then then) const { return then == Then::Renamed ? twin : page; }
    // Whether its backup stays beside it until the user chooses.
    bool backupKept(Then then) const { return heard(then) == Heard::Changed; }
    // The notice's start for what is heard.
    QString noticeStart(Then then) const {
        const QString name = named(then);
        switch (heard(then)) {
        case Heard::PutBack:
            return name + " was put back as it was before a save that did not finish.";
        case Heard::Changed:
            return name + " was changed after a save that did not finish";
        case Heard::Elsewhere:
            return "The file a save of " + name + " was writing has other names, none of them here";
        case Heard::Nothing:
            break;
        }
        return {};
    }
    // The backups left in the page's folder.
    int backupsBeside() const {
        return QDir(folder).entryList({".~qpk*"}, QDir::Files | QDir::Hidden | QDir::System).size();
    }
};

}  // namespace tornpages
