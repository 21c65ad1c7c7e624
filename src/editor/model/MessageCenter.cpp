/*
 * Hands messages to the receivers registered for their type, a pointer compared by address.
 * sendMessage delivers at once; queueMessage appends to a queue from which a 50 ms timer takes one
 * message per tick and passes it to sendMessage. Receivers of a queued message are therefore
 * looked up at delivery, not when it is queued. The timer runs only while messages wait.
 */
#include "MessageCenter.h"

#include <QTimer>
#include <QVarLengthArray>
#include <QtGlobal>
#include <exception>
#include <algorithm>
#include <deque>
#include <vector>

namespace {

struct Registry {
    // Type to its receivers in registration order.
    std::vector<std::pair<const void*, std::vector<MessageReceiver*>>> entries;

    // The pointer leads into entries, so adding a type or calling dropEmpty can invalidate it.
    std::vector<MessageReceiver*>* find(const void* type) {
        for (auto& entry : entries)
            if (entry.first == type)
                return &entry.second;
        return nullptr;
    }
    // Run after receivers leave, so that a type with an entry has a receiver; hasReceivers relies
    // on this.
    void dropEmpty() {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const auto& e) { return e.second.empty(); }),
                      entries.end());
    }
};

class MessageQueue {
public:
    MessageQueue() {
        timer.setInterval(50);
        timer.setSingleShot(false);
        // No exception may leave the timer's handler into the event loop:
        // a receiver that fails loses only that message.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            try {
                Action();
            } catch (const std::exception& e) {
                qWarning("A queued editor message failed: %s", e.what());
            } catch (...) {
                qWarning("A queued editor message failed.");
            }
        });
    }

    void addMessage(std::shared_ptr<Message> m) {
        queue.push_back(std::move(m));
        // Starting a running timer would restart its interval, and a steady stream of messages
        // could then hold off delivery.
        if (!timer.isActive())
            timer.start();
    }

    void Action() {
        if (queue.empty()) {
            timer.stop();
            return;
        }
        std::shared_ptr<Message> m = queue.front();
        // The message leaves the queue, and the timer stops if it was the last, before delivery. A
        // receiver may thus queue more, which starts the timer again, and a message whose receiver
        // throws is not sent twice.
        queue.pop_front();
        if (queue.empty())
            timer.stop();
        MessageCenter::sendMessage(*m);
    }

    QTimer timer;
    std::deque<std::shared_ptr<Message>> queue;
};

std::unique_ptr<Registry>& registry() {
    static std::unique_ptr<Registry> r;
    return r;
}

// Kept until the program ends and never destroyed, so that no timer
// outlives the event loop's teardown.
MessageQueue*& messageQueue() {
    static MessageQueue* q = nullptr;
    return q;
}

}  // namespace

namespace MessageCenter {

void registerForMessage(MessageReceiver* receiver, const void* type) {
    if (!receiver)
        return;
    if (!registry())
        registry() = std::make_unique<Registry>();
    auto* set = registry()->find(type);
    if (!set) {
        registry()->entries.push_back({type, {}});
        // Taken after push_back, which may have moved the entries.
        set = &registry()->entries.back().second;
    }
    // Registering twice has no effect: the receiver keeps its place and gets each message once.
    if (std::find(set->begin(), set->end(), receiver) == set->end())
        set->push_back(receiver);
}

void unregisterForMessage(MessageReceiver* receiver, const void* type) {
    if (!registry())
        return;
    auto* set = registry()->find(type);
    if (!set)
        return;
    set->erase(std::remove(set->begin(), set->end(), receiver), set->end());
    // Comes last, since it can destroy the list that set points to.
    registry()->dropEmpty();
}

void unregisterReceiver(MessageReceiver* receiver) {
    if (!registry())
        return;
    // Queued messages stay, as they hold a type and not their receivers.
    for (auto& entry : registry()->entries)
        entry.second.erase(std::remove(entry.second.begin(), entry.second.end(), receiver),
                           entry.second.end());
    registry()->dropEmpty();
}

void sendMessage(Message& m) {
    if (!registry())
        return;
    const auto* set = registry()->find(m.MessageType());
    if (!set)
        return;
    // The receivers as they stand now, even if one leaves meanwhile.
    const QVarLengthArray<MessageReceiver*, 8> snapshot(set->begin(), set->end());
    // Receivers share the one message, so a value added by one is seen by those after it and by
    // the sender. An exception ends the round and reaches the caller.
    for (MessageReceiver* receiver : snapshot)
        receiver->receiveMessage(m);
}

void queueMessage(std::shared_ptr<Message> m) {
    // Before the first registration there is no registry, and the message is dropped.
    if (!registry() || !m)
        return;
    if (!messageQueue())
        messageQueue() = new MessageQueue;
    messageQueue()->addMessage(std::move(m));
}

void discardQueued(const void* type) {
    if (!messageQueue())
        return;
    auto& q = messageQueue()->queue;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [type](const auto& m) { return m->MessageType() == type; }),
            q.end());
    if (q.empty())
        messageQueue()->timer.stop();
}

bool hasReceivers(const void* type) {
    return registry() && registry()->find(type) != nullptr;
}

int queuedCount() {
    return messageQueue() ? int(messageQueue()->queue.size()) : 0;
}

bool queueTimerActive() {
    return messageQueue() && messageQueue()->timer.isActive();
}

// Does one tick's work directly; unlike in the timer's handler, an exception from a receiver
// reaches the caller.
void deliverQueuedTick() {
    if (messageQueue())
        messageQueue()->Action();
}

}  // namespace MessageCenter
