#pragma once

#include "Message.h"

#include <memory>

// The process-wide message bus of the editor's model. Messages go to the
// receivers registered for their type: at once in the caller's thread
// (sendMessage), or later on the main thread, one per 50 ms tick
// (queueMessage). The registry does not own receivers: a receiver must
// unregister before it goes away.
namespace MessageCenter {

void registerForMessage(MessageReceiver* receiver, const void* type);
void unregisterForMessage(MessageReceiver* receiver, const void* type);
void unregisterReceiver(MessageReceiver* receiver);

// Delivers to a snapshot of the type's receivers taken when delivery
// begins. An exception from a receiver ends the delivery and passes on.
void sendMessage(Message& m);
// Dropped when no receiver has ever registered.
void queueMessage(std::shared_ptr<Message> m);

// Drops the queued messages of a type; a sender calls it when it goes away
// so that no late notice names an object that no longer exists.
void discardQueued(const void* type);

// For tests: whether the type has receivers, the number of queued
// messages, whether the queue's timer runs, and delivery of one tick.
bool hasReceivers(const void* type);
int queuedCount();
bool queueTimerActive();
void deliverQueuedTick();

}  // namespace MessageCenter
