#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// What the user is told of the backups a look dealt with, and the one
// question asked about a page changed after a save that did not finish.
namespace PageBackup {

// One backup looked at that the user hears of.
struct Item {
    enum class Kind {
        PutBack,  // the torn page holds its old bytes again
        Changed,  // the page was changed since: the user chooses
        Gone,     // no page of that name or file remains
        OldForm,  // left by an earlier version: not put back
        Failed,   // could not be put back or checked
        Busy,     // a writer is writing the page
        Elsewhere,  // the file written has other names, none of them here
    };
    Kind kind = Kind::PutBack;
    QString page;    // the page as found (or as recorded)
    QString backup;  // where its earlier text is kept
    QString reason;  // the system's reason for Failed
    QByteArray seen; // for Changed: a hash of the page's bytes when looked at
    dev_t backupDevice = 0;
    ino_t backupInode = 0;
    bool ours = false;  // for Busy: the writer is this process
    bool stays = false; // the backup is left where it lies


    // The line that names it for the user.
    QString notice() const;
};

// The line that heads the notices of one kind.
QString headline(Item::Kind kind);

// One kind's notices under a headline; one notice alone is its own headline.
struct Report {
    QString headline;
    QStringList lines;
};

struct Outcome {
    QList<Item> items;

    QStringList notices() const;
    // The notices by kind, Busy left out.
    QList<Report> reports() const;
    // The headline of each kind reports() gives, one alone included.
    QStringList headlines() const;
    bool busy() const;
    Outcome& operator+=(const Outcome& other) {
        items += other.items;
        return *this;
    }
};

// Keeps what a folder listing or sweep did with backups, each backup once
// however often it was looked at; takeSettled gives what was kept since its
// last call, for the run that walked the folders to report, and
// takeRestored its notices.
void keepRestored(const Outcome& settled);
Outcome takeSettled();
QStringList takeRestored();

// For a window that listed or opened: names what was done and asks, for
// each page changed since, whether to keep the current text (the default)
// or put the earlier text back. Each backup is asked about once: keeping
// the current text sets the earlier text aside and names where.
void present(const Outcome& outcome);

}  // namespace PageBackup
