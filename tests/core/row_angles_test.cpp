// Nonlinearity tables are writable module data: loading a gauge stores each
// row's direction in the row, and the needle maps values with the stored
// angles. A module whose records lie in read-only memory is refused with a
// message instead of crashing the host.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "host/gauges/host.h"
#include "host/gauges/loaded_gauge.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

struct Loaded {
    gaugehost::TokenStore tokens;
    gaugehost::Host host{tokens};
    gaugehost::Module* module = nullptr;

    explicit Loaded(const std::string& path) { module = &host.load_module(path); }
};

std::string fixture(const char* name)
{
    return std::string(ORVANE_FIXTURES_DIR) + "/" + name + ".so";
}

const Needle& needle_of(const gaugehost::Gauge& gauge, int index)
{
    return *reinterpret_cast<const Needle*>(gauge.elements().at(size_t(index - 1)).element);
}

std::vector<double> stored_angles(const Needle& n)
{
    std::vector<double> angles;
    for (uint32_t i = 0; i < n.row_count; ++i) angles.push_back(n.table[i].angle);
    return angles;
}

// Element indexes of the fixture's "Probe" gauge.
enum { DIAL = 2, BALL = 3 };

TEST(RowAngles, LoadingAGaugeStoresEachRowsDirectionUnwrappedClockwise)
{
    Loaded loaded(fixture("Fixture"));
    gaugehost::Gauge gauge(loaded.host, *loaded.module, loaded.module->find_gauge("Probe"));
    // Dial rows: up, right, down, left of the centre (50,50); screen degrees
    // clockwise from the x axis, each row clockwise from the one before.
    EXPECT_EQ(stored_angles(needle_of(gauge, DIAL)), (std::vector<double>{-90, 0, 90, 180}));
    // The ball's table is descending in value: right, down, left.
    EXPECT_EQ(stored_angles(needle_of(gauge, BALL)), (std::vector<double>{0, 90, 180}));
}

TEST(RowAngles, EveryLoadStoresTheSameAnglesAgain)
{
    Loaded first(fixture("Fixture"));
    gaugehost::Gauge gauge(first.host, *first.module, first.module->find_gauge("Probe"));
    const Needle& dial = needle_of(gauge, DIAL);
    const auto angles = stored_angles(dial);
    // Something scribbled over the table after the load. Another load of
    // the module (another host in the same process) has module data of its
    // own, whose rows get the same angles; the first load's stay as they
    // were scribbled.
    for (uint32_t i = 0; i < dial.row_count; ++i) dial.table[i].angle = 1234.5;
    Loaded second(fixture("Fixture"));
    gaugehost::Gauge again(second.host, *second.module, second.module->find_gauge("Probe"));
    EXPECT_NE(&needle_of(again, DIAL), &dial);
    EXPECT_EQ(stored_angles(needle_of(again, DIAL)), angles);
    EXPECT_EQ(stored_angles(dial), std::vector<double>(dial.row_count, 1234.5));
}

struct StoredCase {
    double stored;  // written into the dial's second row (value 10) after load
    double angle;   // where the needle then points for value 10, in [0, 360)
    bool has_direction;
};

class NeedleUsesTheStoredAngle : public ::testing::TestWithParam<StoredCase> {};

TEST_P(NeedleUsesTheStoredAngle, AfterLoad)
{
    const StoredCase& c = GetParam();
    Loaded loaded(fixture("Fixture"));
    gaugehost::Gauge gauge(loaded.host, *loaded.module, loaded.module->find_gauge("Probe"));
    const Needle& dial = needle_of(gauge, DIAL);
    const double saved = dial.table[1].angle;
    dial.table[1].angle = c.stored;
    loaded.tokens.set(1001, 10.0);
    gauge.update();
    const auto& state = gauge.elements()[DIAL - 1];
    dial.table[1].angle = saved;  // the module data outlives this test
    EXPECT_EQ(state.target_angle.has_value(), c.has_direction) << c.stored;
    if (c.has_direction) {
        EXPECT_NEAR(gaugehost::normalise_degrees(state.angle), c.angle, 1e-9) << c.stored;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NeedleUsesTheStoredAngle,
                         ::testing::Values(StoredCase{0.0, 0.0, true}, StoredCase{45.0, 45.0, true},
                                           StoredCase{-315.0, 45.0, true},
                                           StoredCase{std::numeric_limits<double>::quiet_NaN(), 0, false},
                                           StoredCase{std::numeric_limits<double>::infinity(), 0, false},
                                           StoredCase{1e300, 0, false}));

// Every needle of the three modules: loading every gauge writes into every
// table (a table in read-only memory is refused), and each stored angle is
// the direction of the row's pixel point from the rotation centre.
TEST(RowAngles, EveryTableOfTheModulesIsFilledAtLoad)
{
    const std::map<std::string, size_t> tables_per_module = {
        {"Orvane", 18}, {"Orvane_engine", 9}, {"Orvane_electric", 1}};
    for (const auto& [name, expected_tables] : tables_per_module) {
        Loaded loaded((fs::path(ORVANE_GAUGES_DIR) / gaugehost::module_file_name(name)).string());
        size_t tables = 0;
        for (GaugeHeader* header : loaded.module->gauges()) {
            gaugehost::Gauge gauge(loaded.host, *loaded.module, header);
            for (const auto& s : gauge.elements()) {
                if (s.kind() != ELEMENT_NEEDLE) continue;
                const auto& n = *reinterpret_cast<const Needle*>(s.element);
                ASSERT_NE(n.table, nullptr) << gauge.name() << " element " << s.index;
                ++tables;
                for (uint32_t i = 0; i < n.row_count; ++i) {
                    const NonlinearityRow& row = n.table[i];
                    const double direction =
                        std::atan2(row.y - n.header.position.y, row.x - n.header.position.x) * 180 / M_PI;
                    EXPECT_NEAR(gaugehost::normalise_degrees(row.angle - direction + 1e-9), 1e-9, 1e-9)
                        << gauge.name() << " element " << s.index << " row " << i;
                    if (i > 0) {
                        const double turn = row.angle - n.table[i - 1].angle;
                        EXPECT_TRUE(turn >= 0 && turn < 360)
                            << gauge.name() << " element " << s.index << " row " << i;
                    }
                }
            }
        }
        EXPECT_EQ(tables, expected_tables) << name;
    }
}

struct ReadOnlyCase {
    const char* gauge;
    const char* message;
};

TEST(ReadOnlyRecords, AreRefusedAtLoadWithAMessageNotACrash)
{
    const ReadOnlyCase cases[] = {
        {"ConstTable", "ConstTable: read-only memory holds element 2's nonlinearity table"},
        {"ConstMouse", "ConstMouse: read-only memory holds mouse record 1;"},
        {"ConstArguments", "ConstArguments: read-only memory holds the arguments of tooltip record 2;"},
    };
    Loaded loaded(fixture("ReadOnly"));
    for (const auto& c : cases) {
        try {
            gaugehost::Gauge gauge(loaded.host, *loaded.module, loaded.module->find_gauge(c.gauge));
            ADD_FAILURE() << c.gauge << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The module's other gauge is sound and loads.
    gaugehost::Gauge writable(loaded.host, *loaded.module, loaded.module->find_gauge("Writable"));
    EXPECT_EQ(stored_angles(needle_of(writable, 2)), (std::vector<double>{-90, 0}));
}

TEST(ReadOnlyRecords, TheCommandLineSaysWhichRecordAndExitsOne)
{
    auto r = orvane_test::run_gaugehost({"probe", "ReadOnly", "ConstTable", "--gauges", ORVANE_FIXTURES_DIR});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("read-only memory holds element 2's nonlinearity table"), std::string::npos)
        << r.output;
    // info reports every gauge, the sound one too, and fails.
    r = orvane_test::run_gaugehost({"info", "ReadOnly", "--gauges", ORVANE_FIXTURES_DIR});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    for (const char* line : {"ConstTable: REFUSED: ", "ConstMouse: REFUSED: ", "ConstArguments: REFUSED: ",
                             "Writable: size 100, 2 bitmaps named"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

}  // namespace
