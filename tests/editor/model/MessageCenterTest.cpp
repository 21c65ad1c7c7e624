/*
 * Checks a message class and a message centre that routes by the address of a type marker. A
 * direct send reaches the receivers before the call returns, while queued messages wait for a
 * tick, made by hand or driven by the Qt event loop. Registrations and the queue are reached
 * through static calls and shared between tests, so a test unregisters its stack receivers before
 * it returns; a pointer left registered would outlive its object.
 */
#include "ModelTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Counts before it runs the callback, so a delivery whose callback throws is still counted. It
// does not register itself: a test pairs the calls by hand.
class CallbackReceiver : public MessageReceiver {
public:
    std::function<void(Message&)> onMessage;
    int received = 0;
    void receiveMessage(Message& m) override {
        ++received;
        if (onMessage)
            onMessage(m);
    }
};

// Only the addresses matter: two objects give two distinct types, and their values are not read.
int typeA, typeB;

TEST(MessageTest, MissingInfoReadsAsEmpty) {
    Message m(&typeA, &typeA);
    m.addInfo(1, 2);
    // Adding under a key already in use replaces the value, so the count stays 1 and key 1 reads
    // 3.
    m.addInfo(1, 3);
    EXPECT_EQ(m.InfoCount(), 1);
    EXPECT_EQ(m.Info(1).toInt(), 3);
    EXPECT_EQ(m.Info(3).toInt(), 0);
    EXPECT_TRUE(m.Info(3).toString().isEmpty());
    EXPECT_FALSE(m.Info(3).toBool());
    EXPECT_EQ(m.MessageType(), &typeA);
    EXPECT_TRUE(m.ToString().contains(QStringLiteral("1: 3")));
}

TEST(MessageCenterTest, SnapshotTakenWhenDeliveryBegins) {
    CallbackReceiver first, second, late;
    MessageCenter::registerForMessage(&first, &typeA);
    MessageCenter::registerForMessage(&second, &typeA);
    // Changes the registrations in the middle of a delivery. The send works from the receivers as
    // they stood at its start, so second still gets the message and late does not.
    first.onMessage = [&](Message&) {
        MessageCenter::unregisterForMessage(&second, &typeA);
        MessageCenter::registerForMessage(&late, &typeA);
    };
    Message m(&typeA, &typeA);
    MessageCenter::sendMessage(m);
    EXPECT_EQ(first.received, 1);
    EXPECT_EQ(second.received, 1);  // registered when delivery began
    EXPECT_EQ(late.received, 0);
    // second already left inside the callback, so removing these two leaves the type without
    // receivers.
    MessageCenter::unregisterReceiver(&first);
    MessageCenter::unregisterReceiver(&late);
    EXPECT_FALSE(MessageCenter::hasReceivers(&typeA));
}

TEST(MessageCenterTest, DoubleRegistrationDeliversOnceAndOneUnregisterRemoves) {
    CallbackReceiver r;
    MessageCenter::registerForMessage(&r, &typeA);
    MessageCenter::registerForMessage(&r, &typeA);
    MessageCenter::registerForMessage(&r, &typeB);
    Message m(&typeA, &typeA);
    MessageCenter::sendMessage(m);
    EXPECT_EQ(r.received, 1);
    // One call undoes both registrations for this type and leaves the one for typeB in place.
    MessageCenter::unregisterForMessage(&r, &typeA);
    EXPECT_FALSE(MessageCenter::hasReceivers(&typeA));
    EXPECT_TRUE(MessageCenter::hasReceivers(&typeB));
    MessageCenter::unregisterReceiver(&r);
    EXPECT_FALSE(MessageCenter::hasReceivers(&typeB));
}

TEST(MessageCenterTest, ReplyAndNestedSendAndException) {
    CallbackReceiver r, b;
    MessageCenter::registerForMessage(&r, &typeA);
    MessageCenter::registerForMessage(&b, &typeB);
    QStringList order;
    b.onMessage = [&](Message&) { order << QStringLiteral("inner"); };
    // The nested send finishes inside this callback, which is why "inner" is logged before
    // "outer". The reply lands on the sender's own message, as receivers get it by reference.
    r.onMessage = [&](Message& m) {
        m.addInfo(3, QStringLiteral("reply"));
        Message inner(&typeB, &typeB);
        MessageCenter::sendMessage(inner);
        order << QStringLiteral("outer");
    };
    Message m(&typeA, &typeA);
    MessageCenter::sendMessage(m);
    EXPECT_EQ(m.Info(3).toString(), QStringLiteral("reply"));
    EXPECT_EQ(order, QStringList({"inner", "outer"}));

    // On a direct send an exception from a receiver travels out to the sender.
    r.onMessage = [](Message&) { throw std::runtime_error("boom"); };
    EXPECT_THROW(MessageCenter::sendMessage(m), std::runtime_error);
    MessageCenter::unregisterReceiver(&r);
    MessageCenter::unregisterReceiver(&b);
}

// Runs first in this process: nothing has registered yet.
TEST(MessageCenterQueueTest, QueuedInOrderOnePerTick) {
    CallbackReceiver r;
    QList<int> got;
    r.onMessage = [&](Message& m) { got << m.Info(2).toInt(); };
    MessageCenter::registerForMessage(&r, &typeA);
    for (int i = 1; i <= 3; ++i) {
        auto m = std::make_shared<Message>(&typeA, &typeA);
        m->addInfo(2, i);
        MessageCenter::queueMessage(m);
    }
    EXPECT_EQ(MessageCenter::queuedCount(), 3);
    EXPECT_TRUE(MessageCenter::queueTimerActive());
    // A tick by hand delivers exactly one message, here 1; the event loop below has to bring 2 and
    // 3.
    MessageCenter::deliverQueuedTick();
    EXPECT_EQ(got, QList<int>({1}));
    QElapsedTimer clock;
    clock.start();
    // The two-second limit makes a stalled queue fail the next check instead of hanging the run.
    while (got.size() < 3 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(got, QList<int>({1, 2, 3}));
    EXPECT_FALSE(MessageCenter::queueTimerActive());
    MessageCenter::unregisterReceiver(&r);
}

TEST(MessageCenterQueueTest, DiscardQueuedDropsOneTypeOnly) {
    CallbackReceiver r;
    MessageCenter::registerForMessage(&r, &typeA);
    MessageCenter::registerForMessage(&r, &typeB);
    MessageCenter::queueMessage(std::make_shared<Message>(&typeA, &typeA));
    MessageCenter::queueMessage(std::make_shared<Message>(&typeB, &typeB));
    // Only the typeB message is left, so the count is 1 and the one tick delivers it.
    MessageCenter::discardQueued(&typeA);
    EXPECT_EQ(MessageCenter::queuedCount(), 1);
    MessageCenter::deliverQueuedTick();
    EXPECT_EQ(r.received, 1);
    MessageCenter::unregisterReceiver(&r);
}

}  // namespace

namespace {

int typeC;

TEST(MessageCenterQueueTest, FailingReceiverDoesNotStopTheQueue) {
    CallbackReceiver r;
    QList<int> got;
    r.onMessage = [&](Message& m) {
        // Recorded before the throw, so the failed message 1 also shows in got.
        got << m.Info(2).toInt();
        if (m.Info(2).toInt() == 1)
            throw std::runtime_error("receiver failed");
    };
    MessageCenter::registerForMessage(&r, &typeC);
    for (int i = 1; i <= 2; ++i) {
        auto m = std::make_shared<Message>(&typeC, &typeC);
        m->addInfo(2, i);
        MessageCenter::queueMessage(m);
    }
    QElapsedTimer clock;
    clock.start();
    // Nothing here catches: an exception that escaped from processEvents would fail the test.
    while (got.size() < 2 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(got, QList<int>({1, 2}));
    MessageCenter::unregisterReceiver(&r);
}

}  // namespace
