/*
 * Drives PageWatch through scripted tables of events and checks what it asks for after each one,
 * be it a ping, a stopped load, a page set aside or nothing. A case is a list of steps made by
 * small builder functions, and run() feeds them in order to a new watch. Time is a plain number
 * that only wait steps advance, so limits of many seconds are tested to the millisecond without
 * sleeping. Order matters within a case, since the watch, the clock and the last ping carry over
 * from step to step.
 */
#include "web/PageWatch.h"

#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

using Kind = PageWatch::Action::Kind;

// Gives failures a readable word instead of a number. A kind added to the enum needs a case here:
// without one it reads as "?", and two such kinds would compare equal in run().
const char* name(Kind kind) {
    switch (kind) {
    case Kind::None:
        return "None";
    case Kind::Ping:
        return "Ping";
    case Kind::StopLoad:
        return "StopLoad";
    case Kind::NotArrived:
        return "NotArrived";
    case Kind::SetAside:
        return "SetAside";
    }
    return "?";
}

// What a box the page asks for comes to.
enum class Seen { Shown, ShownWithStop, No, Leave };

// Each value stands for one call on the watch in run(), except Wait, which moves the clock and
// calls tick() when the timer is due. A value without a case in that switch would do nothing and
// pass as a step that expects None.
enum class Op {
    Start,    // the main document's load starts
    End,      // it ends
    Arrive,   // its document arrives
    Wait,     // `ms` pass; the watch's timer fires if it is due
    Answer,   // the renderer answers the last ping sent
    Print,    // the page calls print()
    Ask,      // the page asks for a box of its own (Leave: the leave question)
    Open,     // the asked box opens
    Close,    // it closes
    CloseStop,  // it closes, its stop ticked
    Shown,    // the viewer shows a page the user asked for
    Fresh,    // a fresh page
    Quit,     // the viewer closes
};

// The builders below fill this by position, so a field moved or inserted in the middle shifts
// their arguments.
struct Step {
    Op op;
    int ms = 0;
    // Checked after every step, so the default is a claim too: the watch must ask for nothing
    // here.
    Kind expect = Kind::None;
    Seen seen = Seen::Shown;     // Ask
    bool leave = false;          // Ask: the leave question
    int hungAfterMs = -1;        // SetAside: checked when not -1
};

Step start() { return {Op::Start}; }
Step end() { return {Op::End}; }
Step arrive() { return {Op::Arrive}; }
// Passes the defaults of seen and leave only to reach hungAfterMs, the last field.
Step wait(int ms, Kind expect = Kind::None, int hungAfterMs = -1) { return {Op::Wait, ms, expect, Seen::Shown, false, hungAfterMs}; }
Step answer(Kind expect = Kind::None) { return {Op::Answer, 0, expect}; }
Step print(Kind expect) { return {Op::Print, 0, expect}; }
Step ask(Seen seen) { return {Op::Ask, 0, Kind::None, seen}; }
Step askLeave(Seen seen) { return {Op::Ask, 0, Kind::None, seen, true}; }
Step open() { return {Op::Open}; }
Step close(Kind expect = Kind::None) { return {Op::Close, 0, expect}; }
Step closeStop(Kind expect = Kind::None) { return {Op::CloseStop, 0, expect}; }
Step shown() { return {Op::Shown}; }
Step fresh() { return {Op::Fresh}; }
Step quit() { return {Op::Quit}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Runs the steps on a watch with the viewer's limits (load 20 s, ping 3 s,
// the stop from the third box) and a clock the steps move.
void run(const Case& c) {
    SCOPED_TRACE(c.name);
    // Declared before the watch, whose clock function holds a reference to it, so that it outlives
    // the watch.
    qint64 clock = 0;
    PageWatch watch([&] { return clock; });
    watch.limits = [] { return PageWatch::Limits{20000, 3000, 3}; };
    // Kept even after the watch has dropped the ping, which lets a later answer step play the late
    // reply of a renderer.
    quint64 lastPing = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        // Steps whose call returns nothing leave this as it was built, and the check at the end
        // then compares its default kind.
        PageWatch::Action a;
        switch (s.op) {
        case Op::Start:
            watch.loadStarted();
            break;
        case Op::End:
            watch.loadEnded();
            break;
        case Op::Arrive:
            watch.arrived();
            break;
        case Op::Wait: {
            // The owner's timer: it fires once its time has come, as often
            // as the watch asks within the wait.
            const qint64 until = clock + s.ms;
            // Cannot spin, even if the watch keeps asking for 0 ms: a tick without an action
            // leaves the loop, and a tick after an action fails the assertion.
            for (;;) {
                const int in = watch.wakeInMs();
                // A negative value means no timer is wanted. One due exactly at the end of the
                // wait still fires: with a load started at 0 and a limit of 20000, wait(19999)
                // stays silent and the next wait(1) fires.
                if (in < 0 || clock + in > until)
                    break;
                clock += in;
                const PageWatch::Action fired = watch.tick();
                // Looks at the action of an earlier tick in this wait, which a second one would
                // overwrite. A wait that reaches the limit must therefore be split from the wait
                // that outlasts the ping, 3000 ms later. The assertion returns from run(), which
                // is why run() must be void.
                ASSERT_EQ(a.kind, Kind::None) << "two actions in one wait";
                a = fired;
                if (a.kind == Kind::None)
                    break;
                if (a.kind == Kind::Ping)
                    lastPing = a.ping;
            }
            // The rest of the wait passes too, whether the timer fired early, late in it or not at
            // all.
            clock = until;
            break;
        }
        case Op::Answer:
            a = watch.pingAnswered(lastPing);
            break;
        case Op::Print:
            a = watch.printRequested();
            break;
        case Op::Ask: {
            const PageWatch::BoxAnswer b = watch.boxAsked(s.leave ? PageWatch::Box::Leave : PageWatch::Box::Page);
            // The stop only counts on a box that shows. For one that does not, the answer given in
            // the user's place decides: true is Leave, false is No.
            const Seen seen = b.show ? (b.offerStop ? Seen::ShownWithStop : Seen::Shown)
                                     : (b.answer ? Seen::Leave : Seen::No);
            // Cast so that a mismatch prints as the position in Seen, from 0 for Shown to 3 for
            // Leave.
            EXPECT_EQ(int(seen), int(s.seen));
            break;
        }
        case Op::Open:
            watch.boxOpened();
            break;
        case Op::Close:
        case Op::CloseStop:
            a = watch.boxClosed(s.op == Op::CloseStop);
            break;
        case Op::Shown:
            watch.pageShown();
            break;
        case Op::Fresh:
            watch.reset();
            break;
        case Op::Quit:
            watch.quit();
            break;
        }
        // Closing a box or print() can ping as well; a wait has already noted its ping in the
        // loop.
        if (a.kind == Kind::Ping && s.op != Op::Wait)
            lastPing = a.ping;
        EXPECT_STREQ(name(a.kind), name(s.expect));
        if (s.hungAfterMs >= 0) {
            EXPECT_EQ(a.hungAfterMs, s.hungAfterMs);
        }
    }
}

}  // namespace

// The load limit and the ping after it, with and without the page's boxes
// between them: a box holds the limits where they are, never restarts them.
TEST(PageWatchTest, LoadLimitPingAndBoxes) {
    // A silent wait followed by wait(1) pins a limit to the millisecond. Time under a box is left
    // out of the sum: 15000 before the box, then 4999 and 1 after it, make the 20000 of the load
    // limit, while the 600000 in between do not count. A set-aside after limit and ping reports
    // 20000 + 3000 = 23000; after a box of a loaded page the ping gets the load limit instead,
    // hence 20000. A closing wait(600000) shows that no timer is left running.
    const Case cases[] = {
        {"a load that ends in time", {start(), wait(19999), end(), wait(600000)}},
        {"an arrived page at its limit answers: what has not come stops",
         {start(), arrive(), wait(20000, Kind::Ping), answer(Kind::StopLoad), wait(600000)}},
        {"a page not arrived at its limit answers: its load ends",
         {start(), wait(20000, Kind::Ping), answer(Kind::NotArrived), wait(600000)}},
        {"a renderer that does not answer is set aside after limit and ping",
         {start(), wait(20000, Kind::Ping), wait(2999), wait(1, Kind::SetAside, 23000)}},
        {"a box during the load holds the limit; it goes on where it was",
         {start(), wait(15000), ask(Seen::Shown), open(), wait(600000), close(), wait(4999), wait(1, Kind::Ping)}},
        {"a box during the ping holds the ping",
         {start(), wait(20000, Kind::Ping), ask(Seen::Shown), open(), wait(600000), close(), wait(2999),
          wait(1, Kind::SetAside, 23000)}},
        {"boxes open in turn: the limit waits for the last",
         {start(), wait(10000), open(), open(), close(), wait(600000), close(), wait(9999), wait(1, Kind::Ping)}},
        {"a load started under a box waits for it",
         {open(), start(), wait(600000), close(), wait(19999), wait(1, Kind::Ping)}},
        {"a box of a loaded page: its renderer is pinged after, and answers",
         {start(), end(), open(), wait(100), close(Kind::Ping), answer(), wait(600000)}},
        {"a box of a loaded page whose renderer then hangs: set aside at the load limit",
         {start(), arrive(), end(), open(), close(Kind::Ping), wait(19999), wait(1, Kind::SetAside, 20000)}},
        {"a load end drops its ping; the late answer changes nothing",
         {start(), wait(20000, Kind::Ping), end(), answer(), wait(600000)}},
        {"a new load drops the ping after a box; its own limit runs",
         {start(), end(), open(), close(Kind::Ping), start(), answer(), wait(19999), wait(1, Kind::Ping)}},
        {"print() of a loaded page is watched as a box",
         {start(), end(), print(Kind::Ping), wait(19999), wait(1, Kind::SetAside, 20000)}},
        {"print() while the load limit runs changes nothing",
         {start(), print(Kind::None), wait(19999), wait(1, Kind::Ping)}},
        {"a fresh page drops what ran", {start(), wait(20000, Kind::Ping), fresh(), answer(), wait(600000)}},
        {"quit with a box open: nothing runs after",
         {start(), open(), quit(), close(), wait(600000), ask(Seen::No), askLeave(Seen::Leave), print(Kind::None)}},
        {"quit with a ping out: its answer and its limit do nothing",
         {start(), wait(20000, Kind::Ping), quit(), answer(), wait(600000)}},
        {"quit while loading", {start(), quit(), wait(600000), start(), wait(600000)}},
        {"a load that ends under a box: the renderer is pinged after it",
         {start(), open(), end(), wait(600000), close(Kind::Ping), answer(), wait(600000)}},
        {"a ping answered under a box: a fresh one after it",
         {start(), end(), print(Kind::Ping), open(), answer(), wait(600000), close(Kind::Ping), wait(19999),
          wait(1, Kind::SetAside, 20000)}},
    };
    // A failed assertion ends only its own case; the others still run, each on a watch of its own.
    for (const Case& c : cases)
        run(c);
}

// Boxes in a row: the page's own, whatever the time between them; the stop
// from the third; a stopped page shows none, and its leave question leaves.
TEST(PageWatchTest, BoxesInARowAndTheStop) {
    // One whole box, from the page's pause before it to the answered ping after it. The pause,
    // pageMs, comes first in time but last in the arguments. Closing must ping, so this fits only
    // a page whose load has ended.
    const auto box = [](Seen seen, int userMs, int pageMs) {
        return std::vector<Step>{wait(pageMs), ask(seen), open(), wait(userMs), close(Kind::Ping), answer()};
    };
    // Lays the parts end to end, so that single steps in braces can stand between whole boxes.
    const auto join = [](std::initializer_list<std::vector<Step>> parts) {
        std::vector<Step> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Ends the load so that its limit cannot fire during the long waits that follow.
    const std::vector<Step> loaded{shown(), start(), arrive(), end()};
    // Two plain boxes bring the row to the third, the first to offer the stop. The ping after it
    // is answered, so cases built on this start with none pending.
    const std::vector<Step> stopped =
        join({loaded, box(Seen::Shown, 0, 0), box(Seen::Shown, 0, 0),
              {ask(Seen::ShownWithStop), open(), closeStop(Kind::Ping), answer()}});
    // Only shown() and fresh() start the count again; a bare start() and end() between boxes do
    // not, so the third box still offers the stop. With one box over another, closing the upper
    // one yields nothing, as the lower is still open, and the ping comes with the last close. In
    // the looping case the refused box does not move the deadline: 19999 + 1 ms after the close
    // the page is set aside. After quit() even shown() brings no box back.
    const Case cases[] = {
        {"boxes answered at once", join({loaded, box(Seen::Shown, 0, 0), box(Seen::Shown, 0, 0),
                                         box(Seen::ShownWithStop, 0, 0), box(Seen::ShownWithStop, 0, 0)})},
        {"the page waits longer than the ping between boxes",
         join({loaded, box(Seen::Shown, 0, 10000), box(Seen::Shown, 0, 10000), box(Seen::ShownWithStop, 0, 10000)})},
        {"the user takes minutes on each box",
         join({loaded, box(Seen::Shown, 600000, 0), box(Seen::Shown, 600000, 0), box(Seen::ShownWithStop, 0, 0)})},
        {"the page reloads itself between boxes",
         join({loaded, box(Seen::Shown, 0, 0), {start(), end()}, box(Seen::Shown, 0, 0), {start(), end()},
               box(Seen::ShownWithStop, 0, 0)})},
        {"the leave question counts in the row and shows before a stop",
         join({loaded, box(Seen::Shown, 0, 0), {askLeave(Seen::Shown), open(), close(Kind::Ping), answer()},
               box(Seen::ShownWithStop, 0, 0)})},
        {"stopped: no box, confirm says no, the leave question leaves",
         join({stopped, {ask(Seen::No), askLeave(Seen::Leave), wait(600000), ask(Seen::No), askLeave(Seen::Leave)}})},
        {"stopped, then the page loops: set aside at the load limit",
         join({loaded, box(Seen::Shown, 0, 0), box(Seen::Shown, 0, 0),
               {ask(Seen::ShownWithStop), open(), closeStop(Kind::Ping), ask(Seen::No), wait(19999),
                wait(1, Kind::SetAside, 20000)}})},
        {"stopped, then the page loads itself: still stopped",
         join({stopped, {start(), arrive(), end(), ask(Seen::No), askLeave(Seen::Leave)}})},
        {"a page the user asks for starts a new row, boxes allowed",
         join({stopped, {shown(), start(), end()}, box(Seen::Shown, 0, 0), box(Seen::Shown, 0, 0),
               box(Seen::ShownWithStop, 0, 0)})},
        {"a fresh page starts a new row, boxes allowed",
         join({stopped, {fresh(), start(), end()}, box(Seen::Shown, 0, 0), box(Seen::Shown, 0, 0),
               box(Seen::ShownWithStop, 0, 0)})},
        {"the stop ticked on a box under another: stopped once both close",
         join({loaded, box(Seen::Shown, 0, 0), box(Seen::Shown, 0, 0),
               {ask(Seen::ShownWithStop), open(), ask(Seen::ShownWithStop), open(), closeStop(), close(Kind::Ping),
                ask(Seen::No), askLeave(Seen::Leave)}})},
        {"quit after a stop: nothing shows, leaving is not refused",
         join({stopped, {quit(), ask(Seen::No), askLeave(Seen::Leave), shown(), ask(Seen::No)}})},
        {"quit before a stop: nothing shows, leaving is not refused",
         join({loaded, box(Seen::Shown, 0, 0), {quit(), ask(Seen::No), askLeave(Seen::Leave)}})},
    };
    for (const Case& c : cases)
        run(c);
}
