#pragma once

#include <QString>
#include <QVarLengthArray>
#include <QVariant>
#include <utility>

// A notice on the message bus: a type (what receivers registered for; in
// this program the sending object), a sender and info values under integer
// keys. Key 1 holds the kind, keys 2 and 3 the payload or a reply.
class Message {
public:
    Message(const void* type, const void* sender) : mType(type), messageSender(sender) {}

    void addInfo(int key, QVariant value);
    // An empty value (reads as 0, empty text or false) when none is stored;
    // valid until the value is replaced or the message goes.
    const QVariant& Info(int key) const;
    int InfoCount() const { return int(info.size()); }
    bool HasKey(int key) const { return find(key) != nullptr; }
    const void* MessageType() const { return mType; }
    const void* Sender() const { return messageSender; }
    QString ToString() const;

private:
    const QVariant* find(int key) const;

    const void* mType;
    const void* messageSender;
    // In key order; a message holds a few values, kept without allocating.
    QVarLengthArray<std::pair<int, QVariant>, 4> info;
};

// Receives the messages of the types it registered for.
class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    virtual void receiveMessage(Message& m) = 0;
};
