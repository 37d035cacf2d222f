// Flight tapes: a flight recorded and played again into the gauges gives
// the very pictures of the live run; a torn tape plays up to its last whole
// chunk; a hostile tape is refused with a message, never a crash.
#include "host/panel/flight_tape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "host/model/builtin_dynamics.h"
#include "host/panel/panel_draw.h"
#include "host/panel/session.h"
#include "host/panel/tape_player.h"
#include "tests/support/support.h"

using namespace gaugehost;

namespace {

const std::string kPanel = ORVANE_SOURCE_DIR "/panels/orvane.cfg";

uint64_t picture_hash(const Image& picture)
{
    // FNV-1a over the pixels: equal hashes for equal pictures, and a
    // different picture all but surely differs.
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const uint8_t*>(picture.pixels.data());
    for (size_t i = 0; i < picture.pixels.size() * sizeof(Rgba); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Every record of a tape, as text, to compare two tapes call by call.
std::vector<std::string> records_of(TapeReader& tape)
{
    std::vector<std::string> out;
    while (auto r = tape.next()) {
        char line[160];
        std::snprintf(line, sizeof line, "%d %d %u %.17g %.17g %u | %u %u %llx %.17g %d", r->kind,
                      r->call.kind, r->call.gauge, r->call.x, r->call.y, r->call.flags_or_area, r->code,
                      r->value, static_cast<unsigned long long>(r->bits), r->seconds, r->on);
        out.push_back(line);
    }
    return out;
}

// What the pilot does in the recorded flight: every kind of call the host
// makes into its gauges from outside them.
const char* kScenario =
    "wait 0.5\n"
    "click Switch_box 172,90\n"
    "click Ignition 260,80\n"
    "click Fuel_selector 60,140\n"
    "click Icon_Throttle_Quadrant 9,9\n"
    "drag Throttle_quadrant 180,412 180,8 1\n"
    "hold Starter 110,160 1.5\n"
    "fail 6\n"
    "wait 1\n"
    "repair 6\n"
    "units metric\n"
    "window 10 toggle\n"
    "wait 1\n"
    "click Icon_Throttle_Quadrant 9,9\n"
    "wait 0.5\n";

struct Recorded {
    std::string tape;
    std::vector<uint64_t> pictures;  // the whole panel after each host update
};

// Flies the scenario with the built-in model, recording a tape, and keeps
// what the panel showed after each update. Between updates it also asks
// for tooltips, as the page does.
void record_flight(const std::filesystem::path& folder, Recorded& out)
{
    out.tape = (folder / "flight.tape").string();
    const std::string scenario_path = (folder / "flight.txt").string();
    std::ofstream(scenario_path) << kScenario;
    PanelConfig config = load_panel_config(kPanel);
    TapeWriter writer(out.tape, config);
    {
        // The session is built in its own scope so that it is destroyed before finish() is called
        // on the writer it records into; the ASSERTs inside can return early, in which case
        // finish() is never reached.
        Session session(config, ORVANE_GAUGES_DIR, std::make_unique<BuiltinDynamics>(), &writer);
        const Scenario scenario = load_scenario(scenario_path);
        session.play(scenario);
        const Panel::PlacedGauge* airspeed = session.panel().find("Airspeed");
        ASSERT_NE(airspeed, nullptr);
        PanelPainter painter(session.panel());
        out.pictures.push_back(picture_hash(painter.draw_panel()));
        // The loop runs until host time comes within half a tick of the scenario's duration plus
        // one second. The half tick keeps rounding in the summed time from adding or dropping a
        // final tick. Waits, holds and drags make up the duration here: 0.5+1+1.5+1+1+0.5 = 5.5 s,
        // so about 6.5 s is flown.
        while (session.time() + Session::kTick / 2 < scenario.duration() + 1) {
            session.tick();
            // Tooltip look-ups are made between updates on every seventh tick, at a point 20
            // pixels into the Airspeed gauge. This puts them on the tape between updates, and
            // replay must reproduce them for the two tapes to match call by call.
            if (session.ticks() % 7 == 0) {
                ASSERT_TRUE(session.panel().tooltip_at(airspeed->x + 20, airspeed->y + 20));
            }
            out.pictures.push_back(picture_hash(painter.draw_panel()));
        }
    }
    // finish() comes only after the session is gone, so anything the session sends to the writer
    // while shutting down is still taken before the tape is finished.
    writer.finish();
}

Recorded record_flight(const std::filesystem::path& folder)
{
    Recorded out;
    record_flight(folder, out);
    return out;
}

}  // namespace

TEST(FlightTape, PlayedBackTheGaugesShowWhatTheyShowedLiveAndGetTheSameCalls)
{
    const auto folder = orvane_test::fresh_folder("tape_replay");
    const Recorded live = record_flight(folder);
    // More than 100 pictures means the flight ran for several seconds, so the comparison below
    // covers many updates.
    ASSERT_GT(live.pictures.size(), 100u);

    const std::string again = (folder / "again.tape").string();
    std::vector<uint64_t> replayed;
    {
        TapePlayer player(std::make_unique<TapeReader>(live.tape), ORVANE_GAUGES_DIR);
        // The panel as it starts is the first update.
        ASSERT_TRUE(player.play_update());
        PanelPainter painter(player.panel());
        replayed.push_back(picture_hash(painter.draw_panel()));
        while (player.play_update()) replayed.push_back(picture_hash(painter.draw_panel()));
        EXPECT_EQ(player.torn(), "");
        // The first picture is the starting panel, so n pictures span n-1 updates. At 1/18 s each,
        // 118 pictures would give 117/18 = 6.5 s of played time.
        EXPECT_NEAR(player.time(), (live.pictures.size() - 1) / 18.0, 1e-6);
    }
    ASSERT_EQ(replayed.size(), live.pictures.size());
    // ASSERT stops at the first differing picture, and the streamed index says which update
    // diverged.
    for (size_t i = 0; i < replayed.size(); ++i) ASSERT_EQ(replayed[i], live.pictures[i]) << "update " << i;
    // The flight changed the pictures: the check above compared something.
    EXPECT_NE(live.pictures.front(), live.pictures.back());

    // Recorded again while it plays, the tape holds the same calls in the
    // same order: look-ups, key events, windows, failures and all.
    {
        // The second pass plays the same tape again but records into a new writer, so the tape it
        // produces can be compared with the original record by record.
        TapeWriter writer(again, load_panel_config(kPanel));
        TapePlayer player(std::make_unique<TapeReader>(live.tape), ORVANE_GAUGES_DIR, &writer);
        while (player.play_update()) {
        }
        // finish() runs while the player still exists, and the scope closes before `again` is
        // opened for reading.
        writer.finish();
    }
    TapeReader first(live.tape), second(again);
    const auto a = records_of(first), b = records_of(second);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "record " << i;
    // Each kind of record is on it.
    std::set<int> kinds;
    // atoi reads only the leading %d of each text record, which is the record kind. Collecting
    // these in a set counts distinct kinds, so seven proves the scenario reached seven kinds of
    // record.
    for (const auto& r : a) kinds.insert(std::atoi(r.c_str()));
    EXPECT_EQ(kinds.size(), 7u);
}

TEST(FlightTape, ATornTapePlaysUpToItsLastWholeChunkAndSaysSo)
{
    const auto folder = orvane_test::fresh_folder("tape_torn");
    const Recorded live = record_flight(folder);
    const std::vector<uint8_t> whole = file_bytes(live.tape);

    // Where each chunk starts, and the updates each holds, read from the
    // frames (three 32-bit sizes and the packed bytes).
    std::vector<size_t> starts;
    // Chunks are framed after the 8 bytes that open the tape. Each frame has three 32-bit sizes;
    // the second, at offset 4, is the packed length. A frame therefore spans 12 + packed bytes.
    // The scan stops when fewer than 12 bytes remain. starts[0] is the chunk written first, which
    // head_chunk builds and tape_of places ahead of the records.
    for (size_t at = 8; at + 12 <= whole.size();) {
        starts.push_back(at);
        uint32_t packed;
        std::memcpy(&packed, &whole[at + 4], 4);
        at += 12 + packed;
    }
    ASSERT_GE(starts.size(), 6u) << "a chunk per second of flight";
    // Cutting exactly at a chunk start leaves a tape whose chunks are all whole, so it plays with
    // no torn note. The update count it reaches is the baseline that a tape torn inside that chunk
    // must match.
    auto updates_before_chunk = [&](size_t chunk) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(starts[chunk]));
        TapePlayer player(std::make_unique<TapeReader>(cut, "cut"), ORVANE_GAUGES_DIR);
        while (player.play_update()) {
        }
        EXPECT_EQ(player.torn(), "");
        return player.updates();
    };
    // The flight lasts several seconds with one chunk per second of flight, so chunk 3 starts more
    // than one second in, which is over 18 updates. The last chunk starts later still.
    const int before_3 = updates_before_chunk(3), before_last = updates_before_chunk(starts.size() - 1);
    EXPECT_GT(before_3, 18);
    EXPECT_GT(before_last, before_3);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        int updates;
        const char* message;
    } cases[] = {
        {"cut inside chunk 3", [&](auto& b) { b.resize(starts[3] + 40); }, before_3, "torn chunk 4"},
        {"cut in chunk 3's frame", [&](auto& b) { b.resize(starts[3] + 5); }, before_3, "torn chunk 4"},
        {"last byte gone", [&](auto& b) { b.pop_back(); }, before_last, "torn chunk"},
        {"a byte of the last chunk changed", [&](auto& b) { b[starts.back() + 20] ^= 0x40; }, before_last,
         "is damaged"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = whole;
        c.change(bytes);
        TapePlayer player(std::make_unique<TapeReader>(bytes, "torn"), ORVANE_GAUGES_DIR);
        while (player.play_update()) {
        }
        EXPECT_EQ(player.updates(), c.updates) << c.what;
        EXPECT_NE(player.torn().find(c.message), std::string::npos) << c.what << ": " << player.torn();
    }

    // The command line says so too and still writes the frames it could.
    const std::string torn_path = (folder / "torn.tape").string();
    // The file is cut the same way as the first case, so the command-line note names chunk 4 and
    // the count it prints equals before_3.
    std::vector<uint8_t> torn(whole.begin(), whole.begin() + long(starts[3] + 40));
    write_bytes(torn_path, torn);
    auto r = orvane_test::run_gaugehost({"replay", torn_path, "--out", (folder / "frames").string()});
    // A torn tape is not an error for the command: it exits 0 and writes the frames of every
    // update it could play.
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("note: the tape ends in a torn chunk 4"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("played " + std::to_string(before_3) + " host updates"), std::string::npos)
        << r.output;
}

namespace {

void put_varint(std::vector<uint8_t>& out, uint64_t v)
{
    // Seven bits go into each byte, low bits first, and a set high bit marks that more bytes
    // follow. For example, 300 is at least 0x80, so the loop emits 0xAC (the low seven bits 0x2C
    // with 0x80 added) and shifts to 2, which is then written as the final byte.
    for (; v >= 0x80; v >>= 7) out.push_back(uint8_t(v | 0x80));
    out.push_back(uint8_t(v));
}

void put_double(std::vector<uint8_t>& out, double d)
{
    uint8_t b[8];
    // The eight bytes are written in the machine's own byte order, as memcpy lays them out in
    // memory.
    std::memcpy(b, &d, 8);
    out.insert(out.end(), b, b + 8);
}

const char* kOneGaugePanel =
    "[Window00]\ntitle=Main\nident=1\nposition=0,0\nsize=300,300\ngauge00=Orvane!Airspeed, 0, 0\n";

std::vector<uint8_t> head_chunk(const std::string& panel_text)
{
    std::vector<uint8_t> head;
    // The head holds the length and bytes of the name "test.cfg", then the length and bytes of the
    // panel text, wrapped by tape_chunk. This name is the file name that panel errors in the
    // hostile cases begin with.
    put_varint(head, 8);
    head.insert(head.end(), {'t', 'e', 's', 't', '.', 'c', 'f', 'g'});
    put_varint(head, panel_text.size());
    head.insert(head.end(), panel_text.begin(), panel_text.end());
    return tape_chunk(head);
}

// A tape of the one-gauge panel whose records are `records`.
std::vector<uint8_t> tape_of(const std::vector<uint8_t>& records, const std::string& panel = kOneGaugePanel)
{
    // The magic comes first, then the head chunk, then every record in one body chunk.
    std::vector<uint8_t> tape(kTapeMagic, kTapeMagic + 8);
    const auto head = head_chunk(panel);
    tape.insert(tape.end(), head.begin(), head.end());
    const auto body = tape_chunk(records);
    tape.insert(tape.end(), body.begin(), body.end());
    return tape;
}

// The frame is built by hand after a valid head: raw and packed sizes are written little-endian,
// followed by a zero third field and 64 zero bytes. The claimed sizes alone, not the contents,
// must make the reader refuse it.
std::vector<uint8_t> frame(uint32_t raw, uint32_t packed)
{
    std::vector<uint8_t> f(kTapeMagic, kTapeMagic + 8);
    const auto head = head_chunk(kOneGaugePanel);
    f.insert(f.end(), head.begin(), head.end());
    for (uint32_t v : {raw, packed, 0u})
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    f.resize(f.size() + 64, 0);
    return f;
}

}  // namespace

TEST(FlightTape, AHostileTapeIsRefusedWithAMessage)
{
    // 5000 records, each a 0x10 record with a distinct number t and the value 1, so the count of
    // distinct tokens passes the 4096 limit.
    std::vector<uint8_t> many_tokens;
    for (uint32_t t = 1; t <= 5000; ++t) {
        many_tokens.push_back(0x10);
        put_varint(many_tokens, t);
        put_varint(many_tokens, 1);
    }
    // A 1e300 coordinate is a finite double, so the reader must reject it by its range, not
    // because it fails to be a number.
    std::vector<uint8_t> press_far = {2, 0};
    put_double(press_far, 1e300);
    put_double(press_far, 1);
    put_varint(press_far, 0x20000000);
    std::vector<uint8_t> time_nan = {0x12};
    put_double(time_nan, std::nan(""));
    std::vector<uint8_t> held_long = {5, 0};
    put_double(held_long, 1e9);
    std::vector<uint8_t> huge_text;
    // Only a length of 2^40 is written, with no text after it. Placed where the head's name
    // belongs, the length itself must be refused as out of range.
    put_varint(huge_text, uint64_t(1) << 40);

    struct Case {
        const char* what;
        std::vector<uint8_t> tape;
        const char* message;
    } cases[] = {
        {"not a tape", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a flight tape"},
        {"empty", {}, "not a flight tape"},
        {"magic alone", std::vector<uint8_t>(kTapeMagic, kTapeMagic + 8), "no panel"},
        {"a chunk of 4 GB", frame(0xFFFFFFF0u, 100), "claims 4294967280 bytes"},
        {"packed far smaller than it unpacks", frame(1 << 22, 10), "that is no tape chunk"},
        {"packed larger than it unpacks", frame(10, 1000), "that is no tape chunk"},
        {"a text of a terabyte",
         [&] {
             std::vector<uint8_t> t(kTapeMagic, kTapeMagic + 8);
             const auto c = tape_chunk(huge_text);
             t.insert(t.end(), c.begin(), c.end());
             return t;
         }(),
         "out of range"},
        {"an unknown record", tape_of({0x7F}), "unknown record (tag 127)"},
        {"a gauge beyond any panel", tape_of({1, 0xAC, 0x02}), "out of range (300)"},
        {"a gauge beyond this panel", tape_of({1, 5, 0x17}), "calls gauge 6; its panel has 1"},
        {"a number of 11 bytes",
         tape_of({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}),
         "longer than 64 bits"},
        {"a record cut short", tape_of({2, 0, 1, 2, 3}), "cut short"},
        {"a press far away", tape_of(press_far), "mouse position out of range"},
        {"time that is no number", tape_of(time_nan), "time step"},
        {"a button held a billion seconds", tape_of(held_long), "held for"},
        {"5000 tokens", tape_of(many_tokens), "more than 4096 tokens"},
        {"a window the panel lacks", tape_of({0x15, 99}), "window 99, which its panel does not have"},
        {"a bad panel", tape_of({0x17}, "[Window00]\ntitle=x\n"), "test.cfg:"},
        {"a module the build lacks",
         tape_of({0x17},
                 "[Window00]\ntitle=M\nident=1\nposition=0,0\nsize=9,9\n"
                 "gauge00=Nowhere!Dial, 0, 0\n"),
         "unknown module 'Nowhere'"},
    };
    for (const Case& c : cases) {
        try {
            // The reader is built inside the try, so errors raised while opening the tape count
            // the same as errors raised during play.
            TapePlayer player(std::make_unique<TapeReader>(c.tape, "hostile"), ORVANE_GAUGES_DIR);
            while (player.play_update()) {
            }
            // Reaching this point means every update played and nothing was thrown, which is a
            // failure for any of these tapes.
            ADD_FAILURE() << c.what << ": played without a word";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(FlightTape, BadArgumentsAndFilesAreRefusedClearly)
{
    const auto folder = orvane_test::fresh_folder("tape_cli");
    const std::string not_tape = (folder / "not.tape").string();
    std::ofstream(not_tape) << "hello";
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    } cases[] = {
        {{"replay"}, 2, "missing TAPE"},
        {{"replay", not_tape, "--fps", "0"}, 2, "--fps"},
        {{"replay", not_tape, "other.tape"}, 2, "one tape at a time"},
        {{"replay", not_tape}, 1, "not a flight tape"},
        {{"replay", "/dev/zero"}, 1, "not a regular file"},
        {{"replay", (folder / "missing.tape").string()}, 1, "cannot read the flight tape"},
        {{"diff", not_tape, "--gauges", ORVANE_GAUGES_DIR}, 2, "give two builds"},
        {{"diff", not_tape, "--gauges", ORVANE_GAUGES_DIR, "--gauges", "/no/such"},
         2,
         "no such gauges folder"},
        {{"diff", not_tape, "--gauges", ORVANE_GAUGES_DIR, "--gauges", ORVANE_GAUGES_DIR},
         2,
         "not a flight tape"},
        {{"run", "--out", (folder / "o").string(), "--tape"}, 2, "--tape needs a value"},
        {{"run", "--out", (folder / "o").string(), "--seconds", "1", "--tape", "/no/such/folder/x.tape"},
         1,
         "cannot write the flight tape"},
    };
    for (const Case& c : cases) {
        auto r = orvane_test::run_gaugehost(c.args);
        // The first and last arguments identify the case in the failure output, because the
        // command name alone repeats across cases.
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << " " << c.args.back() << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}
