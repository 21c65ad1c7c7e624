#pragma once

#include <QtGlobal>
#include <functional>

// The rules that keep a shown page from holding the viewer: its load limit,
// the pings that tell a busy renderer from a hung one, the page's own boxes
// (alert, confirm, prompt) and the stop the user may tick on them. No
// engine, widget or timer inside: the owner reports what happens, with the
// time read from the injected clock, does what the returned Action says, and
// calls tick() when wakeInMs() has passed.
//
// - A load has the load limit to end. At the limit the renderer is pinged:
//   an answer within the ping limit stops what has not come of a page that
//   arrived (StopLoad), or ends the load of one that did not (NotArrived);
//   no answer sets the page aside (SetAside).
// - While a box of the page is open its renderer waits for the user: the
//   limits wait with it and go on where they were once the last box closes.
//   After a box (or a print() of the page's) with no limit running, the
//   renderer has the load limit to answer a ping, or is set aside.
// - Boxes in a row are the page's boxes since the viewer last showed a page
//   the user asked for (the time between them, the user's or the page's,
//   does not matter); from the row's BoxesBeforeStopOffer-th box the box
//   offers to stop the page's boxes. Once stopped a page shows none: its
//   boxes answer "no" at once, and the engine's "leave this page?"
//   question answers "leave", so stopped boxes never keep the user on the
//   page.
// - After quit() nothing runs, no box shows and every ping is stale.
class PageWatch {
public:
    using Clock = std::function<qint64()>;
    struct Limits {
        int loadMs = 20000;
        int pingMs = 3000;
        int boxesBeforeStopOffer = 3;
    };

    // What the owner does after an event.
    struct Action {
        enum class Kind {
            None,
            Ping,        // ask the renderer to answer, then pingAnswered(ping)
            StopLoad,    // the page arrived and answers: stop what has not come
            NotArrived,  // the document did not come in the load limit: end the load
            SetAside,    // the renderer did not answer: let the page go for a fresh one
        };
        Kind kind = Kind::None;
        quint64 ping = 0;     // Ping: the ping's number
        bool arrived = false; // NotArrived, SetAside: whether the document had arrived
        int hungAfterMs = 0;  // SetAside: how long the renderer had not answered
    };

    // A box the page asks for.
    enum class Box { Page, Leave };  // its own, or the engine's "leave this page?"
    struct BoxAnswer {
        bool show = false;       // false: answer at once with `answer`
        bool offerStop = false;  // the box offers to stop the page's boxes
        bool answer = false;
    };

    explicit PageWatch(Clock clock);

    // The limits in force, asked at each event (tests give one page short ones).
    std::function<Limits()> limits;

    // The main document's load starts, or ends (finished, failed or stopped).
    void loadStarted();
    void loadEnded();
    // The main document of the load under way has arrived.
    void arrived();
    bool hasArrived() const { return m_arrived; }
    // The page called print(): watched as a box.
    Action printRequested();

    // A box the page asks for: whether it shows, and the answer when not.
    // A shown box is bracketed by boxOpened() and boxClosed().
    BoxAnswer boxAsked(Box box) const;
    void boxOpened();
    // `stop`: the user ticked the box's stop.
    Action boxClosed(bool stop);
    bool boxesStopped() const { return m_stopped; }
    int boxesInRow() const { return m_row; }
    int boxesOpen() const { return m_open; }

    Action pingAnswered(quint64 ping);
    // Called when wakeInMs() has passed (early calls do nothing).
    Action tick();
    // Milliseconds until tick() is due (0: now), -1 when nothing runs.
    int wakeInMs() const;

    // The viewer shows a page the user asked for: a new row, boxes allowed.
    void pageShown();
    // A fresh page: everything starts again.
    void reset();
    // The viewer closes.
    void quit();
    bool quitting() const { return m_quit; }

private:
    enum class PingKind { None, Load, Box };
    Limits current() const;
    qint64 now() const { return m_clock(); }
    void stopPing();
    Action startPing(PingKind kind, int limitMs, int hungAfterMs);

    Clock m_clock;
    bool m_quit = false;
    bool m_arrived = false;
    // Deadlines (-1: not running), and what was left of them when the
    // first open box stopped them (-1: not running then).
    qint64 m_loadDue = -1;
    qint64 m_pingDue = -1;
    qint64 m_loadLeft = -1;
    qint64 m_pingLeft = -1;
    // The ping under way and what its answer means.
    quint64 m_ping = 0;
    PingKind m_pingKind = PingKind::None;
    bool m_pingArrived = false;
    int m_hungAfterMs = 0;
    int m_open = 0;
    int m_row = 0;
    bool m_stopped = false;
};
