// The live feed: native FDM packets (one captured from JSBSim's own
// output), the feed source's reception, and a JSBSim take-off fed to
// `gaugehost run --fdm fgnet:PORT` end to end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "host/dynamics/fgnet_feed.h"
#include "host/dynamics/jsbsim_dynamics.h"
#include "host/dynamics/native_fdm.h"
#include "host/model/aircraft.h"
#include "tests/support/support.h"

using namespace gaugehost;
using namespace gaugehost::dynamics;
namespace fs = std::filesystem;

namespace {

// A packet JSBSim sent of our aircraft idling on the runway: engine
// running, brakes on, flaps starting down.
std::vector<uint8_t> captured()
{
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/tests/dynamics/fixtures/jsbsim_native_fdm.bin",
                     std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void put_be32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

void put_float(std::vector<uint8_t>& d, size_t at, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_be32(d, at, bits);
}

TEST(NativeFdm, ACapturedJsbsimPacketInTheHostsUnits)
{
    const auto packet = captured();
    ASSERT_EQ(packet.size(), kNativeFdmSize);
    auto p = decode_native_fdm(packet);
    ASSERT_TRUE(p.has_value());
    FlightState s;
    s.tank_capacity[0] = 80, s.tank_capacity[1] = 60, s.tank_capacity[2] = 30;
    apply_native_fdm(*p, 6.02, s);
    struct Case {
        const char* what;
        double got, expected, tolerance;
    } cases[] = {
        {"altitude, ft (1.615 m)", s.pressure_altitude_ft, 5.30, 0.01},
        {"pitch, deg (0.1923 rad: tail down)", s.pitch_deg, 11.02, 0.01},
        {"heading, deg", s.heading_deg, 90.0, 0.01},
        {"calibrated airspeed, kt", s.airspeed_kt, 0.0156, 1e-3},
        {"engine speed, RPM", s.rpm, 718.52, 0.01},
        {"manifold pressure, inHg", s.manifold_inhg, 18.672, 0.001},
        {"oil temperature, C (59.27 F)", s.oil_c, 15.15, 0.01},
        {"oil pressure, psi", s.oil_psi, 29.70, 0.01},
        // JSBSim sends tank contents in pounds: 361.19 + 120.4 lb of the
        // left wing and its reserve, at 6.02 lb/gal.
        {"left tank, gal", s.tank_gallons[0], 79.998, 0.001},
        {"right tank, gal (361.2 lb)", s.tank_gallons[1], 60.0, 1e-9},
        {"auxiliary tank, gal (180.6 lb)", s.tank_gallons[2], 30.0, 1e-9},
        {"gear, down", s.gear[1], 1.0, 0},
        {"outside air at 5.3 ft, standard atmosphere, C", s.outside_air_c, 14.99, 0.001},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.what;
    EXPECT_TRUE(s.engine_running);
    EXPECT_TRUE(s.on_ground);
}

TEST(NativeFdm, MalformedPacketsAreRefusedAbsurdValuesClamped)
{
    auto nan_field = captured();
    put_float(nan_field, 68, std::nanf(""));  // airspeed
    auto wrong_version = captured();
    put_be32(wrong_version, 0, 23);
    auto longer = captured();
    longer.push_back(0);
    auto shorter = captured();
    shorter.pop_back();
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        const char* why;
    } refused[] = {
        {"a field that is no number", nan_field, "not a number"},
        {"version 23", wrong_version, "version 23"},
        {"409 bytes", longer, "409 bytes"},
        {"407 bytes", shorter, "407 bytes"},
        {"nothing", {}, "0 bytes"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(decode_native_fdm(c.packet, &why).has_value()) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    // Out of any aircraft's range: clamped, never a wild needle.
    auto absurd = captured();
    put_float(absurd, 68, 1e30f);   // airspeed
    put_float(absurd, 140, -5e9f);  // engine speed
    put_float(absurd, 36, 1e9f);    // bank angle
    auto p = decode_native_fdm(absurd);
    ASSERT_TRUE(p.has_value());
    FlightState s;
    apply_native_fdm(*p, 6.02, s);
    EXPECT_EQ(s.airspeed_kt, 1000);
    EXPECT_EQ(s.rpm, 0);
    EXPECT_GE(s.bank_deg, -180);
    EXPECT_LE(s.bank_deg, 180);
}

// The packet's wheels come in the order the aircraft lists its contacts:
// the feed maps each to its leg by that order, which must be our
// aircraft's own.
TEST(NativeFdm, TheFeedsOrderOfLegsIsTheAircraftsOrderOfContacts)
{
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/fdm/jsbsim/aircraft/Orvane/Orvane.xml");
    const std::string xml(std::istreambuf_iterator<char>(in), {});
    const std::regex bogey(R"re(<contact\s+type="BOGEY"\s+name="([A-Z_]+)")re");
    std::vector<std::string> contacts;
    for (std::sregex_iterator m(xml.begin(), xml.end(), bogey), end; m != end; ++m)
        contacts.push_back((*m)[1]);
    const std::map<std::string, GearLeg> leg_named = {
        {"LEFT_MAIN", GearLeg::left}, {"RIGHT_MAIN", GearLeg::right}, {"TAIL", GearLeg::tail}};
    ASSERT_EQ(contacts.size(), kPacketGearLegs.size());
    for (size_t i = 0; i < contacts.size(); ++i) {
        ASSERT_TRUE(leg_named.count(contacts[i])) << contacts[i];
        EXPECT_EQ(leg_named.at(contacts[i]), kPacketGearLegs[i]) << "contact " << i << ": " << contacts[i];
    }
}

// Sends datagrams to the feed's port on this machine's loopback, from
// 127.0.0.1 or another loopback address.
struct Sender {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    explicit Sender(int port, const char* from = nullptr)
    {
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            bind(s, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { close(s); }
    void send(const std::vector<uint8_t>& d)
    {
        sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
};

TEST(FgNetFeed, TakesGoodPacketsCountsBadOnesAndTellsWhenTheFeedIsLost)
{
    FgNetFeed feed("127.0.0.1", 0);  // any free port
    ASSERT_GT(feed.port(), 0);
    EXPECT_FALSE(feed.status().ok);
    EXPECT_NE(feed.status().message.find("waiting for the feed"), std::string::npos);
    Sender sender(feed.port());
    const auto good = captured();
    auto garbage = captured();
    put_be32(garbage, 0, 7);
    // A burst, with garbage among it: the good packets count, the latest stands.
    for (int i = 0; i < 5; ++i) sender.send(good);
    sender.send(garbage);
    sender.send({1, 2, 3});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Controls c;
    feed.advance(1.0 / 18, c, nullptr);
    EXPECT_EQ(feed.status().packets, 5u);
    EXPECT_EQ(feed.status().ignored, 2u);
    EXPECT_TRUE(feed.status().ok);
    EXPECT_NEAR(feed.state().rpm, 718.52, 0.01);
    // Garbage alone changes nothing.
    const double rpm = feed.state().rpm;
    sender.send(garbage);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    feed.advance(1.0 / 18, c, nullptr);
    EXPECT_EQ(feed.state().rpm, rpm);
    EXPECT_EQ(feed.status().ignored, 3u);
    // Silence: lost after a second, the values held; back with the next packet.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    feed.advance(1.0 / 18, c, nullptr);
    EXPECT_FALSE(feed.status().ok);
    EXPECT_NE(feed.status().message.find("feed lost"), std::string::npos) << feed.status().message;
    EXPECT_EQ(feed.state().rpm, rpm);
    sender.send(good);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    feed.advance(1.0 / 18, c, nullptr);
    EXPECT_TRUE(feed.status().ok);
}

// In the air with the gear coming up, the left leg already up and the right
// one still down; the tail wheel is fixed (always down). Each leg's token
// shows its own leg, whatever place the packet gives it.
TEST(FgNetFeed, EachGearLegsTokenShowsThatLeg)
{
    auto feed = std::make_unique<FgNetFeed>("127.0.0.1", 0);
    Sender sender(feed->port());
    Aircraft aircraft(std::move(feed));
    auto packet = captured();
    put_be32(packet, 304, 3);                       // wheels
    const float positions[3] = {0.0f, 1.0f, 1.0f};  // left main, right main, tail
    for (size_t i = 0; i < 3; ++i) {
        put_be32(packet, 308 + 4 * i, 0);  // no weight on any wheel
        put_float(packet, 320 + 4 * i, positions[i]);
    }
    sender.send(packet);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    aircraft.advance(1.0 / 18);
    EXPECT_EQ(aircraft.value(TOKEN_LEFT_GEAR), 0) << "left main leg up";
    EXPECT_EQ(aircraft.value(TOKEN_RIGHT_GEAR), EXTENSION_FULL) << "right main leg down";
    EXPECT_EQ(aircraft.value(TOKEN_NOSE_GEAR), EXTENSION_FULL) << "fixed tail wheel down";
}

// Named, the one sender is taken; packets from any other address on the
// way are counted as ignored and change nothing.
TEST(FgNetFeed, ANamedSenderIsTheOnlyOneTaken)
{
    std::string address, sender;
    int port = 0;
    parse_feed_address("5503,from=127.0.0.2", address, port, sender);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, 5503);
    EXPECT_EQ(sender, "127.0.0.2");
    EXPECT_THROW(parse_feed_address("5503,from=somewhere", address, port, sender), std::invalid_argument);
    EXPECT_THROW(parse_feed_address("5503,to=127.0.0.2", address, port, sender), std::invalid_argument);

    FgNetFeed feed("127.0.0.1", 0, "127.0.0.2");
    auto send_from = [&](const char* from, const std::vector<uint8_t>& d) {
        Sender(feed.port(), from).send(d);
    };
    auto other = captured();
    put_float(other, 140, 2222.0f);  // engine speed
    send_from("127.0.0.3", other);
    send_from("127.0.0.1", other);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Controls c;
    feed.advance(1.0 / 18, c, nullptr);
    EXPECT_EQ(feed.status().packets, 0u);
    EXPECT_EQ(feed.status().ignored, 2u);
    EXPECT_FALSE(feed.status().ok);
    send_from("127.0.0.2", captured());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    feed.advance(1.0 / 18, c, nullptr);
    EXPECT_EQ(feed.status().packets, 1u);
    EXPECT_NEAR(feed.state().rpm, 718.52, 0.01);
}

TEST(FgNetFeed, ThePortIsRefusedWhenTakenAndTheAddressMustBeOne)
{
    FgNetFeed first("127.0.0.1", 0);
    EXPECT_THROW(FgNetFeed("127.0.0.1", first.port()), std::runtime_error);
    std::string address;
    int port = 0;
    parse_feed_address("5503", address, port);
    EXPECT_EQ(address, "127.0.0.1");  // loopback unless the user names another
    EXPECT_EQ(port, 5503);
    EXPECT_THROW(parse_feed_address("localhost:5503", address, port), std::invalid_argument);
    EXPECT_THROW(parse_feed_address("5503x", address, port), std::invalid_argument);
}

std::vector<std::map<std::string, double>> read_log(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> header;
    std::istringstream h(line);
    for (std::string cell; std::getline(h, cell, ',');) header.push_back(cell);
    std::vector<std::map<std::string, double>> rows;
    while (std::getline(in, line)) {
        std::istringstream r(line);
        std::map<std::string, double> row;
        size_t i = 0;
        for (std::string cell; std::getline(r, cell, ',') && i < header.size(); ++i)
            row[header[i]] = std::stod(cell);
        rows.push_back(row);
    }
    return rows;
}

// JSBSim flies the take-off script in real time and sends its packets; the
// host records them with `run --fdm fgnet:PORT --log`. Both run in a private
// network of their own (JSBSim's command port listens on every interface).
TEST(FgNetFeed, AJsbsimTakeOffFedLiveIsLoggedAndItsEndNoticed)
{
    if (find_jsbsim().empty()) GTEST_SKIP() << "JSBSim is not installed here";
    if (system("command -v unshare >/dev/null && command -v ip >/dev/null") != 0)
        GTEST_SKIP() << "no unshare or ip here";
    const fs::path folder = fs::path(ORVANE_BINARY_DIR) / ("fgnet-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "packets.xml") << "<?xml version=\"1.0\"?>\n<output name=\"localhost\" "
                                             "type=\"FLIGHTGEAR\" protocol=\"UDP\" port=\"5503\" "
                                             "rate=\"30\"/>\n";
    const std::string root = ORVANE_SOURCE_DIR "/fdm/jsbsim";
    const std::string jsbsim = find_jsbsim() + " --root=" + root +
                               " --script=scripts/takeoff.xml --realtime --nice" +
                               " --end=40 --logdirectivefile=" + (folder / "packets.xml").string();
    const std::string run = std::string(GAUGEHOST_BIN) +
                            " run --fdm fgnet:5503 --seconds 42 --fps 0.1 --gif-width 0" + " --log " +
                            (folder / "log.csv").string() + " --out " + folder.string();
    const std::string unshare = getuid() == 0 ? "unshare -n" : "unshare -rn";
    auto r = orvane_test::run_command(unshare + " sh -c 'ip link set lo up && (" + jsbsim +
                                      " >/dev/null 2>&1 &) && " + run + "'");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("the live feed on 127.0.0.1:5503 flies the aircraft"), std::string::npos)
        << r.output;
    // JSBSim stops at 40 s of its time: the run says the feed is lost.
    EXPECT_NE(r.output.find("feed lost"), std::string::npos) << r.output;

    const auto rows = read_log((folder / "log.csv").string());
    ASSERT_GT(rows.size(), 700u);
    double max_ias = 0, max_rpm = 0, max_map = 0, max_alt = 0, min_alt = 1e9, max_pitch = 0;
    for (const auto& row : rows) {
        max_ias = std::max(max_ias, row.at("61"));
        max_rpm = std::max(max_rpm, row.at("390"));
        max_map = std::max(max_map, orvane_test::in_unit(TOKEN_MANIFOLD_PRESSURE, row.at("152")));
        max_alt = std::max(max_alt, row.at("74"));
        min_alt = std::min(min_alt, row.at("74"));
        max_pitch = std::max(max_pitch, row.at("78"));
    }
    EXPECT_GT(max_ias, 110) << "the take-off run";
    EXPECT_GT(max_rpm, 2900) << "take-off power";
    EXPECT_GT(max_map, 60) << "take-off boost, inHg";
    EXPECT_GT(max_alt - min_alt, 20) << "it left the ground";
    EXPECT_GT(max_pitch, 5) << "rotation";
    const auto& late = rows[rows.size() * 3 / 4];
    EXPECT_NEAR(late.at("329"), EXTENSION_FULL / 3, 200) << "flaps at a third (15 deg)";
    EXPECT_EQ(late.at("333"), EXTENSION_FULL) << "gear down";
    // Before the first packet the gauges have nothing to show; from it on
    // the left tank goes down.
    auto first = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.at("291") > 0; });
    ASSERT_NE(first, rows.end());
    EXPECT_LT(rows.back().at("291"), first->at("291")) << "fuel burnt";
    fs::remove_all(folder);
}

}  // namespace
