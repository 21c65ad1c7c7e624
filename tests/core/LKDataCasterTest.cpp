/*
 * Checks how LKDataCaster hands a message, a code with a list of values, to the receivers
 * registered with it. Recorder objects stand in for real receivers and append what they get to the
 * fixture's log, so the order of entries across receivers is the order of delivery. A test
 * registers recorders, calls Send and then compares the log, which works because delivery has
 * finished when Send returns. The listener list is reached through static calls and shared between
 * tests, so the fixture empties it after each one.
 */
#include "core/LKDataCaster.h"
#include "core/QPError.h"
#include "core/XmlRef.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Delivery {
    QString who;
    int code;
    QVariantList values;
};

class Recorder : public LKDataReceiver {
public:
    Recorder(QString name, std::vector<Delivery>& log) : m_name(std::move(name)), m_log(log) {}
    void LKDataReceive(int code, const QVariantList& values) override {
        m_log.push_back({m_name, code, values});
        // The entry is logged before this call, so a receiver that throws still shows in the log.
        // The check is needed because calling an empty std::function throws
        // std::bad_function_call.
        if (onReceive)
            onReceive(code, values);
    }
    std::function<void(int, const QVariantList&)> onReceive;

private:
    QString m_name;
    std::vector<Delivery>& m_log;
};

class LKDataCasterTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Recorders live in the test bodies and are gone by now; one left registered would be
        // called by the next test's Send.
        for (LKDataReceiver* r : LKDataCaster::Listeners())
            LKDataCaster::RemoveListener(r);
    }
    std::vector<Delivery> log;
};

QStringList order(const std::vector<Delivery>& log) {
    QStringList names;
    for (const Delivery& d : log)
        names << d.who;
    return names;
}

}  // namespace

TEST_F(LKDataCasterTest, SendWithoutReceiversDoesNothing) {
    LKDataCaster::Send(LKDataCaster::MsgProjectReplaced, {QString()});
    EXPECT_TRUE(LKDataCaster::Listeners().isEmpty());
}

TEST_F(LKDataCasterTest, DeliversInRegistrationOrderWithTheSameMessage) {
    Recorder a("A", log), b("B", log);
    LKDataCaster::AddListener(&a);
    LKDataCaster::AddListener(&b);
    const QVariantList values{QString("old/a%20b.html"), QString("new/a%20b.html")};
    LKDataCaster::Send(LKDataCaster::MsgLinksUpdated, values);
    ASSERT_EQ(order(log), (QStringList{"A", "B"}));
    for (const Delivery& d : log) {
        // The literal pins the number behind MsgLinksUpdated, so renumbering the constant fails
        // here.
        EXPECT_EQ(d.code, 199);
        EXPECT_EQ(d.values, values);
    }
}

TEST_F(LKDataCasterTest, RegisteringTwiceKeepsOneEntry) {
    Recorder a("A", log);
    LKDataCaster::AddListener(&a);
    LKDataCaster::AddListener(&a);
    // A null receiver is ignored: the count below stays 1.
    LKDataCaster::AddListener(nullptr);
    EXPECT_EQ(LKDataCaster::Listeners().size(), 1);
    LKDataCaster::Send(500, {QString()});
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(LKDataCasterTest, RemovingAnUnregisteredReceiverChangesNothing) {
    Recorder a("A", log), b("B", log);
    LKDataCaster::AddListener(&a);
    LKDataCaster::RemoveListener(&b);
    EXPECT_EQ(LKDataCaster::Listeners(), (QList<LKDataReceiver*>{&a}));
    LKDataCaster::RemoveListener(&a);
    EXPECT_TRUE(LKDataCaster::Listeners().isEmpty());
    LKDataCaster::Send(500, {QString()});
    EXPECT_TRUE(log.empty());
}

TEST_F(LKDataCasterTest, AThrowingReceiverEndsTheDeliveryAndReachesTheSender) {
    Recorder a("A", log), b("B", log);
    a.onReceive = [](int, const QVariantList&) { throw QPError("receiver failed"); };
    LKDataCaster::AddListener(&a);
    LKDataCaster::AddListener(&b);
    EXPECT_THROW(LKDataCaster::Send(204, {QString()}), QPError);
    // A was logged before it threw; B, next in line, was never reached.
    EXPECT_EQ(order(log), (QStringList{"A"}));
}

TEST_F(LKDataCasterTest, ReceiversAddedOrRemovedDuringADelivery) {
    Recorder a("A", log), b("B", log), c("C", log);
    // A registers C (called in the same delivery) and removes B, whose turn
    // has not come yet.
    a.onReceive = [&](int, const QVariantList&) {
        // While A's call runs, the list goes from A, B to A, B, C and then to A, C, so Send has to
        // follow the live list rather than one taken at its start.
        LKDataCaster::AddListener(&c);
        LKDataCaster::RemoveListener(&b);
    };
    LKDataCaster::AddListener(&a);
    LKDataCaster::AddListener(&b);
    LKDataCaster::Send(201, {});
    EXPECT_EQ(order(log), (QStringList{"A", "C"}));
}

TEST_F(LKDataCasterTest, ElementValuesAreTheSendersElements) {
    auto doc = XmlRef::newDocument();
    pugi::xml_node root = doc->append_child("helpbook");
    pugi::xml_node page = root.append_child("page");
    page.append_attribute("name") = "Before";
    const XmlRef pageRef(doc, page);

    Recorder r("R", log);
    QString seen;
    r.onReceive = [&](int, const QVariantList& values) {
        const XmlRef element = values.at(0).value<XmlRef>();
        seen = element.attr("name");
        element.node().attribute("name") = "Changed by receiver";
    };
    LKDataCaster::AddListener(&r);
    // Edited after pageRef was made: a receiver given a snapshot would see "Before".
    page.attribute("name") = "Edited";
    LKDataCaster::Send(LKDataCaster::MsgTocEntryAdded,
                       {QVariant::fromValue(pageRef), QVariant::fromValue(XmlRef(doc, root))});
    EXPECT_EQ(seen, "Edited");
    // The receiver's write went through its XmlRef into the sender's own node.
    EXPECT_STREQ(page.attribute("name").value(), "Changed by receiver");
}
