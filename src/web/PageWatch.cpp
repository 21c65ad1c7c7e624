/*
 * Keeps one deadline for the load and one for the ping as absolute clock times, with -1 for not
 * running. Events move these deadlines, and tick() compares them with the clock: an expired load
 * deadline becomes a ping, an expired ping deadline becomes SetAside. The first box opened turns
 * both into times left, and the last one closed turns them back into deadlines.
 */
#include "web/PageWatch.h"

#include <algorithm>
#include <climits>
#include <utility>

PageWatch::PageWatch(Clock clock) : m_clock(std::move(clock)) {}

PageWatch::Limits PageWatch::current() const {
    Limits l = limits ? limits() : Limits();
    l.loadMs = std::max(1, l.loadMs);
    l.pingMs = std::max(1, l.pingMs);
    l.boxesBeforeStopOffer = std::max(1, l.boxesBeforeStopOffer);
    return l;
}

void PageWatch::stopPing() {
    // A new number makes a late answer to the earlier ping stale, since pingAnswered() compares it
    // with m_ping.
    ++m_ping;
    m_pingKind = PingKind::None;
    m_pingDue = -1;
    m_pingLeft = -1;
}

PageWatch::Action PageWatch::startPing(PingKind kind, int limitMs, int hungAfterMs) {
    m_pingKind = kind;
    m_pingArrived = m_arrived;
    m_hungAfterMs = hungAfterMs;
    m_pingDue = now() + limitMs;
    Action a;
    a.kind = Action::Kind::Ping;
    a.ping = ++m_ping;
    return a;
}

void PageWatch::loadStarted() {
    if (m_quit)
        return;
    stopPing();
    m_arrived = false;
    const int limit = current().loadMs;
    // With a box open the whole limit is stored as time left, and boxClosed() sets it running.
    if (m_open > 0)
        m_loadLeft = limit;
    else
        m_loadDue = now() + limit;
}

void PageWatch::loadEnded() {
    if (m_quit)
        return;
    stopPing();
    m_loadDue = -1;
    m_loadLeft = -1;
}

void PageWatch::arrived() {
    m_arrived = true;
}

PageWatch::Action PageWatch::printRequested() {
    if (m_quit || m_open > 0 || m_loadDue >= 0 || m_pingDue >= 0)
        return {};
    const int limit = current().loadMs;
    return startPing(PingKind::Box, limit, limit);
}

PageWatch::BoxAnswer PageWatch::boxAsked(Box box) const {
    BoxAnswer answer;
    if (m_quit || m_stopped) {
        // Leaving is never refused for boxes that are not shown.
        answer.answer = box == Box::Leave;
        return answer;
    }
    answer.show = true;
    // m_row holds the boxes already opened: with a limit of 3 the offer first comes when m_row is
    // 2.
    answer.offerStop = m_row + 1 >= current().boxesBeforeStopOffer;
    return answer;
}

void PageWatch::boxOpened() {
    ++m_row;
    if (m_open++ > 0)
        return;
    // The renderer answers nothing until the box closes: its limits wait
    // where they are.
    const qint64 t = now();
    // A deadline already past must not turn negative, which would read as not running: due at 100,
    // opened at 130, it keeps 1 and not -30.
    m_loadLeft = m_loadDue >= 0 ? std::max<qint64>(1, m_loadDue - t) : -1;
    m_pingLeft = m_pingDue >= 0 ? std::max<qint64>(1, m_pingDue - t) : -1;
    m_loadDue = m_pingDue = -1;
}

PageWatch::Action PageWatch::boxClosed(bool stop) {
    if (stop)
        m_stopped = true;
    if (m_open == 0 || --m_open > 0 || m_quit)
        return {};
    const bool waited = m_loadLeft >= 0 || m_pingLeft >= 0;
    const qint64 t = now();
    if (m_loadLeft >= 0)
        m_loadDue = t + m_loadLeft;
    if (m_pingLeft >= 0)
        m_pingDue = t + m_pingLeft;
    m_loadLeft = m_pingLeft = -1;
    if (waited)
        return {};
    const int limit = current().loadMs;
    return startPing(PingKind::Box, limit, limit);
}

PageWatch::Action PageWatch::pingAnswered(quint64 ping) {
    if (m_quit || ping != m_ping || m_pingKind == PingKind::None)
        return {};
    const PingKind kind = m_pingKind;
    stopPing();
    Action a;
    if (kind == PingKind::Load) {
        // Judged by what had arrived when the ping was sent, so a document that comes between ping
        // and answer still gives NotArrived.
        a.kind = m_pingArrived ? Action::Kind::StopLoad : Action::Kind::NotArrived;
        a.arrived = m_pingArrived;
    }
    return a;
}

PageWatch::Action PageWatch::tick() {
    if (m_quit)
        return {};
    const qint64 t = now();
    if (m_loadDue >= 0 && t >= m_loadDue) {
        m_loadDue = -1;
        const Limits l = current();
        // The renderer's silence is counted from the load's start: 20000 + 3000 gives 23000 ms by
        // default.
        return startPing(PingKind::Load, l.pingMs, l.loadMs + l.pingMs);
    }
    if (m_pingDue >= 0 && t >= m_pingDue) {
        const int hungAfter = m_hungAfterMs;
        stopPing();
        Action a;
        a.kind = Action::Kind::SetAside;
        a.arrived = m_arrived;
        a.hungAfterMs = hungAfter;
        return a;
    }
    return {};
}

int PageWatch::wakeInMs() const {
    if (m_quit)
        return -1;
    qint64 due = -1;
    for (const qint64 d : {m_loadDue, m_pingDue})
        if (d >= 0 && (due < 0 || d < due))
            due = d;
    if (due < 0)
        return -1;
    // An overdue deadline gives 0, not a negative number that would read as nothing running.
    return int(std::clamp<qint64>(due - now(), 0, INT_MAX));
}

void PageWatch::pageShown() {
    m_row = 0;
    m_stopped = false;
}

// m_ping keeps rising and is not zeroed, so an answer meant for the former page cannot match a new
// ping.
void PageWatch::reset() {
    stopPing();
    m_arrived = false;
    m_loadDue = m_loadLeft = -1;
    m_open = 0;
    m_row = 0;
    m_stopped = false;
}

void PageWatch::quit() {
    stopPing();
    m_quit = true;
    m_loadDue = m_loadLeft = -1;
}
