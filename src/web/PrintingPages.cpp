/*
 * Delays the deletion of web pages and profiles until the prints that use them have returned.
 * printStarted() and printReturned() keep a count per page; release() detaches a holder and either
 * deletes it soon or parks it until the count reaches zero. A holder's destroyed signal clears its
 * entries in the shared tables and may in turn free its profile. The tables are static and
 * unlocked, so the calls belong on one thread.
 */
#include "web/PrintingPages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

namespace {

struct Holder {
    QWebEngineProfile* profile = nullptr;
    bool hung = false;
};

// Pages being printed, by the number of their prints under way.
QHash<const QWebEnginePage*, int>& printingPages() {
    static QHash<const QWebEnginePage*, int> pages;
    return pages;
}
// Released pages waiting for their print to return, with their holders.
QHash<const QWebEnginePage*, QPointer<QObject>>& waitingPages() {
    static QHash<const QWebEnginePage*, QPointer<QObject>> pages;
    return pages;
}
// Released holders not yet deleted.
QHash<const QObject*, Holder>& holders() {
    static QHash<const QObject*, Holder> held;
    return held;
}
// Profiles by their released holders still alive; released profiles.
QHash<QWebEngineProfile*, int>& profilePages() {
    static QHash<QWebEngineProfile*, int> counts;
    return counts;
}
QSet<QWebEngineProfile*>& releasedProfiles() {
    static QSet<QWebEngineProfile*> profiles;
    return profiles;
}

void deleteProfileIfDone(QWebEngineProfile* profile) {
    // The property marks a profile whose deletion is already posted, so a second call that finds
    // no pages left does not post it again.
    if (releasedProfiles().contains(profile) && profilePages().value(profile) == 0 && !profile->property("qpGoing").toBool()) {
        profile->setProperty("qpGoing", true);
        profile->deleteLater();
    }
}

}  // namespace

namespace PrintingPages {

void printStarted(QWebEnginePage* page) {
    ++printingPages()[page];
}

void printReturned(QWebEnginePage* page) {
    auto it = printingPages().find(page);
    // A page with two prints under way stays listed after the first return; a return for an
    // unlisted page changes nothing.
    if (it == printingPages().end() || --it.value() > 0)
        return;
    printingPages().erase(it);
    // The QPointer is null if the holder was deleted while it waited.
    const QPointer<QObject> holder = waitingPages().take(page);
    if (holder)
        holder->deleteLater();
}

bool printing(const QWebEnginePage* page) {
    return printingPages().contains(page);
}

void release(QWebEnginePage* page, QObject* holder, bool hung) {
    QWebEngineProfile* profile = page->profile();
    // Its owner may go first.
    if (holder->isWidgetType())
        static_cast<QWidget*>(holder)->setParent(nullptr);
    else
        holder->setParent(nullptr);
    holders().insert(holder, Holder{profile, hung});
    ++profilePages()[profile];
    // The page may be gone when this runs, so its pointer serves here as a key and is not
    // followed.
    QObject::connect(holder, &QObject::destroyed, [page, holder, profile] {
        holders().remove(holder);
        printingPages().remove(page);
        waitingPages().remove(page);
        if (--profilePages()[profile] == 0)
            profilePages().remove(profile);
        deleteProfileIfDone(profile);
    });
    if (printing(page))
        waitingPages().insert(page, holder);
    else
        holder->deleteLater();
}

void releaseProfile(QWebEngineProfile* profile) {
    profile->setParent(nullptr);
    releasedProfiles().insert(profile);
    QObject::connect(profile, &QObject::destroyed, [profile] { releasedProfiles().remove(profile); });
    deleteProfileIfDone(profile);
}

void waitForReleased(int ms) {
    const auto waiting = [] {
        for (const Holder& h : std::as_const(holders()))
            if (!h.hung)
                return true;
        // A released profile without pages is about to be deleted, so it is waited for too.
        for (QWebEngineProfile* profile : std::as_const(releasedProfiles()))
            if (profilePages().value(profile) == 0)
                return true;
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The nested loop below does not run deletions posted at this outer loop level, so they
        // are sent here by type. Coming before the time check, this happens once even when ms is
        // 0.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!waiting() || clock.elapsed() >= ms)
            return;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool finish(int ms) {
    waitForReleased(ms);
    // printingPages() also lists pages that were not released, so a print still running on a held
    // page gives true.
    return !printingPages().isEmpty() || !waitingPages().isEmpty();
}

}  // namespace PrintingPages
