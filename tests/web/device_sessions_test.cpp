// Pairing devices and their sessions, without sockets: a pairing pairs one
// device once, wrong tries are bounded per address and in all, a revoked
// device's session is gone, and nothing grows without bound.
#include "host/web/device_sessions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/base/limits.h"

namespace {

using gaugehost::web::DeviceSessions;
using gaugehost::web::Role;
namespace limits = gaugehost::limits;

// Runs once pairing by the six-character code and once by the 32-character token. A second pair
// with the same secret from another address must be refused.
TEST(DeviceSessions, APairingPairsOneDeviceOnceByTokenOrCode)
{
    for (bool by_code : {false, true}) {
        DeviceSessions d;
        auto p = d.open_pairing(Role::pilot, 100);
        EXPECT_EQ(p.code.size(), 6u);
        EXPECT_EQ(p.token.size(), 32u);
        auto first = d.pair(by_code ? p.code : p.token, "10.0.0.5", "tablet", 101);
        ASSERT_EQ(first.status, 200) << first.message;
        EXPECT_EQ(first.session.size(), 64u);
        EXPECT_EQ(first.device->role, Role::pilot);
        EXPECT_EQ(first.device->name, "tablet");
        auto again = d.pair(by_code ? p.code : p.token, "10.0.0.6", "other", 102);
        EXPECT_EQ(again.status, 403) << "a pairing pairs one device";
        // use returns the device and sets last_seen to the given time. An empty session, or one
        // with its last character changed, finds nothing.
        auto device = d.use(first.session, 150);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->last_seen, 150);
        EXPECT_FALSE(d.use("", 150));
        EXPECT_FALSE(d.use(first.session.substr(0, 63) + "x", 150));
    }
}

// Opening a new pairing withdraws the old one at once. The new one is refused kPairingSeconds
// after it opened, and pairing() then reports none.
TEST(DeviceSessions, APairingExpiresAndANewOneWithdrawsTheOld)
{
    DeviceSessions d;
    auto old = d.open_pairing(Role::viewer, 0);
    auto fresh = d.open_pairing(Role::viewer, 1);
    EXPECT_EQ(d.pair(old.token, "10.0.0.5", "", 2).status, 403);
    EXPECT_EQ(d.pair(fresh.token, "10.0.0.6", "", 1 + limits::kPairingSeconds).status, 403) << "expired";
    EXPECT_FALSE(d.pairing(1 + limits::kPairingSeconds));
}

TEST(DeviceSessions, WrongTriesLockAnAddressOutForAWhileAndOthersStillPair)
{
    DeviceSessions d;
    auto p = d.open_pairing(Role::viewer, 0);
    // kPairingTriesPerMinute wrong codes arrive from one address at times 1, 2 and so on. The next
    // try answers 429 even with the right code.
    for (int i = 0; i < limits::kPairingTriesPerMinute; ++i)
        EXPECT_EQ(d.pair("000000", "10.0.0.9", "", 1 + i).status, 403);
    EXPECT_EQ(d.pair(p.code, "10.0.0.9", "", 10).status, 429) << "locked even with the right code";
    ASSERT_EQ(d.lockouts(10).size(), 1u);
    EXPECT_EQ(d.lockouts(10)[0].address, "10.0.0.9");
    EXPECT_EQ(d.pair(p.code, "10.0.0.10", "", 11).status, 200) << "another address is not locked";
    // By time 6 + kPairingLockoutSeconds the lockout has lapsed.
    EXPECT_TRUE(d.lockouts(6 + limits::kPairingLockoutSeconds).empty());
    // Wrong tries spread over more than a minute do not lock.
    auto q = d.open_pairing(Role::viewer, 1000);
    // Tries are spaced 61 / (kPairingTriesPerMinute - 1) seconds apart. Any kPairingTriesPerMinute
    // consecutive tries therefore span 61 seconds, just over a minute.
    for (int i = 0; i < 3 * limits::kPairingTriesPerMinute; ++i)
        EXPECT_EQ(
            d.pair("000000", "10.0.0.11", "", 1000 + 61.0 * i / (limits::kPairingTriesPerMinute - 1)).status,
            403);
    EXPECT_EQ(d.pair(q.code, "10.0.0.11", "", 1300).status, 200);
}

TEST(DeviceSessions, TooManyWrongTriesInAllWithdrawTheCode)
{
    DeviceSessions d;
    auto p = d.open_pairing(Role::viewer, 0);
    // Each wrong try comes from its own address, so no per-address lockout steps in. The total
    // alone withdraws the pairing, and the right code then gets 403, not 429.
    for (int i = 0; i < limits::kPairingTriesInAll; ++i)
        d.pair("000000", "10.0.1." + std::to_string(i), "", 1);  // one address each
    EXPECT_FALSE(d.pairing(2));
    EXPECT_EQ(d.pair(p.code, "10.0.2.1", "", 2).status, 403);
}

TEST(DeviceSessions, RevokedDevicesLoseTheirSessionAndRolesChange)
{
    DeviceSessions d;
    // Each pairing is opened only after the previous one was used, so opening the second withdraws
    // nothing.
    auto a = d.pair(d.open_pairing(Role::viewer, 0).token, "10.0.0.5", "a", 1);
    auto b = d.pair(d.open_pairing(Role::viewer, 0).token, "10.0.0.6", "b", 1);
    ASSERT_TRUE(d.set_role(a.device->id, Role::pilot));
    EXPECT_EQ(d.use(a.session, 2)->role, Role::pilot);
    ASSERT_TRUE(d.revoke(a.device->id));
    EXPECT_FALSE(d.valid(a.session));
    EXPECT_FALSE(d.use(a.session, 3));
    EXPECT_TRUE(d.valid(b.session));
    EXPECT_FALSE(d.revoke(a.device->id)) << "gone already";
    // set_role and revoke both return false for an unknown id, including one that was already
    // revoked.
    EXPECT_FALSE(d.set_role(999, Role::pilot));
}

TEST(DeviceSessions, DevicesNamesAndAddressesStayBounded)
{
    DeviceSessions d;
    std::string first;
    for (size_t i = 0; i < limits::kMaxDevices + 5; ++i) {
        // Each name is 502 bytes, ending with a control byte and 0xff. The stored name must be cut
        // to kMaxDeviceName and hold only printable ASCII.
        auto r = d.pair(d.open_pairing(Role::viewer, double(i)).code, "10.0.0.5",
                        std::string(500, 'n') + "\x01\xff", double(i));
        ASSERT_EQ(r.status, 200);
        if (i == 0) first = r.session;
        EXPECT_LE(r.device->name.size(), limits::kMaxDeviceName);
        for (char c : r.device->name) EXPECT_TRUE(c >= 0x20 && c < 0x7f);
    }
    EXPECT_EQ(d.devices().size(), limits::kMaxDevices);
    // The first device was last seen at time 0, earlier than all the others, so it is the one
    // evicted.
    EXPECT_FALSE(d.valid(first)) << "the longest idle device made room";
    // Wrong tries from many addresses are remembered for a bounded few.
    d.open_pairing(Role::viewer, 0);
    for (size_t i = 0; i < 4 * limits::kMaxTrackedAddresses; ++i)
        d.pair("x", "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), "", 1);
    EXPECT_LE(d.lockouts(1).size(), limits::kMaxTrackedAddresses);
}

TEST(DeviceSessions, SecretsAreNotRepeated)
{
    DeviceSessions d;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto p = d.open_pairing(Role::viewer, 0);
        // Tokens and sessions go into one set, so a session that equals any earlier token also
        // fails.
        EXPECT_TRUE(seen.insert(p.token).second);
        auto r = d.pair(p.token, "10.0.0.5", "", 0);
        EXPECT_TRUE(seen.insert(r.session).second);
    }
}

}  // namespace
