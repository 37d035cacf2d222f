// The conformance suite: the same cases run by the native host on the
// native modules and by gaugehost.exe under Wine on the .gau files, compared
// field by field; the comparer itself; what the Windows loader and version
// API see in the deliverables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "host/gauges/host.h"
#include "host/gauges/module_facts.h"
#include "host/probe/conform_cases.h"
#include "host/probe/conform_compare.h"
#include "host/probe/default_cases.h"
#include "tests/support/support.h"
#include "tests/win32/win32_support.h"

namespace fs = std::filesystem;
using gaugehost::ConformCase;

namespace {

// The hand-written cases of conformance/ and the default ones for every
// gauge of the native build, in one file that both hosts read.
std::vector<ConformCase> suite_cases()
{
    std::vector<ConformCase> all;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(ORVANE_SOURCE_DIR) / "conformance"))
        if (e.path().extension() == ".txt") files.push_back(e.path());
    // Directory iteration order is unspecified, so files are sorted to give the same case order,
    // and so the same result order, on every run.
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
        for (auto& c : gaugehost::read_case_file(f.string())) all.push_back(std::move(c));
    // Default cases follow the hand-written ones; they are generated from the modules in the
    // native gauges folder.
    for (auto& c : gaugehost::default_cases(ORVANE_GAUGES_DIR)) all.push_back(std::move(c));
    return all;
}

fs::path write_cases(const std::vector<ConformCase>& cases)
{
    fs::path folder = fs::path(ORVANE_BINARY_DIR) / "conformance";
    fs::create_directories(folder);
    fs::path file = folder / "cases.txt";
    // Binary mode writes the "\n" line ends untouched. An earlier cases.txt is overwritten.
    std::ofstream out(file, std::ios::binary);
    for (const auto& c : cases) out << gaugehost::case_line(c) << "\n";
    return file;
}

// module -> gauge names, as the native host lists them.
std::map<std::string, std::vector<std::string>> native_gauges()
{
    // A module with no gauges gets no entry, because a name is only added by push_back.
    std::map<std::string, std::vector<std::string>> gauges;
    // A throwaway token store; the host needs one only to load modules and read their gauge
    // headers.
    gaugehost::TokenStore tokens;
    gaugehost::Host host(tokens);
    for (const auto& name : gaugehost::modules_in_folder(ORVANE_GAUGES_DIR)) {
        auto& m = host.load_module(gaugehost::module_file_in(ORVANE_GAUGES_DIR, name));
        for (GaugeHeader* g : m.gauges()) gauges[name].push_back(g->name);
    }
    return gauges;
}

TEST(Conformance, EveryGaugeIsCoveredByTheSuite)
{
    auto cases = suite_cases();
    // Key format is "Module/Gauge", matching how cases are keyed below.
    std::map<std::string, std::set<std::string>> kinds;  // "Module/Gauge" -> steps used
    for (const auto& c : cases)
        for (const auto& step : c.steps) kinds[c.module + "/" + c.gauge].insert(step);
    // Counting the gauges keeps an empty native gauge folder from passing vacuously.
    size_t count = 0;
    for (const auto& [module, gauges] : native_gauges()) {
        for (const auto& g : gauges) {
            ++count;
            // operator[] adds an empty set for a gauge with no case, so that gauge fails all three
            // step checks.
            const auto& used = kinds[module + "/" + g];
            for (const char* step : {"--token", "--updates", "--width"})
                EXPECT_TRUE(used.count(step)) << module << "/" << g << " has no case with " << step;
        }
    }
    EXPECT_GT(count, 0u);
}

TEST(Conformance, WindowsHostUnderWineAgreesWithTheNativeHost)
{
    REQUIRE_WINE();
    auto cases = suite_cases();
    fs::path file = write_cases(cases);
    // A native case with an error is reported here on its own, apart from the
    // native-versus-Windows comparison.
    auto native = gaugehost::run_cases(cases, ORVANE_GAUGES_DIR);
    for (const auto& s : native["cases"])
        EXPECT_FALSE(s.contains("error")) << s["name"].get<std::string>() << ": " << s["error"];

    // All cases in one Wine process.
    auto r = orvane_test::run_windows_host({"conform", orvane_test::windows_path(file), "--gauges",
                                            orvane_test::windows_path(ORVANE_WIN32_GAUGES_DIR)});
    // Output in messages is cut to 2000 characters.
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out.substr(0, 2000);
    nlohmann::json windows;
    ASSERT_NO_THROW(windows = nlohmann::json::parse(r.out)) << r.out.substr(0, 2000);
    EXPECT_EQ(windows["host"], "windows");
    // The Windows host must give one result per case written.
    EXPECT_EQ(windows["cases"].size(), cases.size());
    // Both results are kept in the conformance folder, where conform --compare can read them
    // again.
    std::ofstream(fs::path(ORVANE_BINARY_DIR) / "conformance" / "native.json") << native.dump(1);
    std::ofstream(fs::path(ORVANE_BINARY_DIR) / "conformance" / "windows.json") << windows.dump(1);

    auto differences = gaugehost::compare_results(native, windows);
    // The first 200 differences are reported one by one. The final check fails on any count and
    // prints the total.
    size_t shown = 0;
    for (const auto& d : differences)
        if (shown++ < 200) ADD_FAILURE() << gaugehost::describe(d);
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences in " << cases.size()
                                     << " cases (both results are in " << ORVANE_BINARY_DIR
                                     << "/conformance)";
}

TEST(WindowsHost, ListAndProbeAnswerAsTheNativeHostDoes)
{
    REQUIRE_WINE();
    const std::string win_gauges = orvane_test::windows_path(ORVANE_WIN32_GAUGES_DIR);
    auto native_list = orvane_test::run_gaugehost({"list", "--gauges", ORVANE_GAUGES_DIR});
    auto windows_list = orvane_test::run_windows_host({"list", "--gauges", win_gauges});
    ASSERT_EQ(windows_list.exit_code, 0) << windows_list.err;
    // The list output must match byte for byte.
    EXPECT_EQ(windows_list.out, native_list.output);

    // Both hosts get the same probe arguments, with only the --gauges folder differing. Answers
    // are compared as parsed JSON, so spacing does not count.
    const std::vector<std::string> probe = {"probe",   "Orvane",   "Airspeed", "--token", "61=100",
                                            "--token", "64=10240", "--hover",  "100,60",  "--hover",
                                            "190,150", "--json",   "--gauges"};
    auto native_args = probe;
    native_args.push_back(ORVANE_GAUGES_DIR);
    auto windows_args = probe;
    windows_args.push_back(win_gauges);
    auto native_probe = orvane_test::run_gaugehost(native_args);
    auto windows_probe = orvane_test::run_windows_host(windows_args);
    ASSERT_EQ(windows_probe.exit_code, 0) << windows_probe.err;
    EXPECT_EQ(nlohmann::json::parse(windows_probe.out), nlohmann::json::parse(native_probe.output));

    // Bad input: the same clear errors and exit codes; drawing is native only.
    auto unknown = orvane_test::run_windows_host({"probe", "Orvane", "Nope", "--gauges", win_gauges});
    // An unknown gauge must exit 1 with a message that names it.
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_NE(unknown.err.find("unknown gauge 'Nope'"), std::string::npos) << unknown.err;
    // The Windows host refuses render with exit code 1 and says so.
    auto render = orvane_test::run_windows_host({"render", "Orvane", "Airspeed", "--out", "x.png"});
    EXPECT_EQ(render.exit_code, 1);
    EXPECT_NE(render.err.find("not available in the Windows host"), std::string::npos) << render.err;
}

TEST(WindowsHost, LoaderAndVersionApiSeeTheExportsVersionsBitmapsAndSystemImports)
{
    REQUIRE_WINE();
    auto r = orvane_test::run_windows_host(
        {"info", "--json", "--gauges", orvane_test::windows_path(ORVANE_WIN32_GAUGES_DIR)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto info = nlohmann::json::parse(r.out);
    std::map<std::string, nlohmann::json> by_name;
    // Modules are indexed by name; if a name repeats, the last one is kept.
    for (const auto& m : info["modules"]) by_name[m["name"]] = m;

    gaugehost::TokenStore tokens;
    gaugehost::Host host(tokens);
    for (const auto& d : orvane_test::kDeliverables) {
        ASSERT_TRUE(by_name.count(d.name)) << d.name;
        const auto& m = by_name[d.name];
        EXPECT_EQ(m["source"], "loader");
        EXPECT_EQ(m["export_name"], std::string(d.name) + ".gau");
        // The set comparison checks which names appear, and the size check rules out a duplicate
        // among them.
        auto exports = m["exports"].get<std::vector<std::string>>();
        EXPECT_EQ(std::set<std::string>(exports.begin(), exports.end()),
                  (std::set<std::string>{"ImportTable", "Linkage"}))
            << d.name;
        EXPECT_EQ(exports.size(), 2u);
        // The version must be the same in the fixed version fields and in both version strings.
        EXPECT_EQ(m["version"]["file"], d.version);
        EXPECT_EQ(m["version"]["product"], d.version);
        EXPECT_EQ(m["version"]["strings"]["FileVersion"], d.version);
        EXPECT_EQ(m["version"]["strings"]["ProductVersion"], d.version);
        // The host writes into the gauge records: none lies in a read-only section.
        EXPECT_GT(m["records"]["count"].get<size_t>(), m["gauges"].size()) << d.name;
        EXPECT_EQ(m["records"]["read_only"], nlohmann::json::array()) << d.name;
        // A module may import nothing at all; what it imports must be the system's.
        for (const auto& i : m["imports"])
            EXPECT_EQ(i["system"], true) << d.name << " imports " << i["dll"] << " from " << i["path"];
        // Every bitmap the records name is in the module, as far as the
        // artwork draws it (the native build's bitmap folder).
        auto native = gaugehost::facts_json(
            gaugehost::module_facts(host.load_module(std::string(ORVANE_GAUGES_DIR) + "/" + d.name + ".so")));
        // Gauges are paired by position, so the native and Windows listings must be in the same
        // order.
        ASSERT_EQ(m["gauges"].size(), native["gauges"].size()) << d.name;
        for (size_t i = 0; i < m["gauges"].size(); ++i) {
            const auto& g = m["gauges"][i];
            EXPECT_FALSE(g["bitmaps"].empty()) << g["name"];
            EXPECT_EQ(g["bitmaps"], native["gauges"][i]["bitmaps"]) << g["name"];
            // A bitmap missing on one side must be missing on the other.
            EXPECT_EQ(g["missing"], native["gauges"][i]["missing"]) << d.name << " " << g["name"];
        }

        // The native PE reader reads the same from the file.
        auto facts = gaugehost::module_facts(host.load_module(orvane_test::win32_module_file(d.name)));
        auto mine = gaugehost::facts_json(facts);
        EXPECT_EQ(mine["export_name"], m["export_name"]);
        EXPECT_EQ(mine["exports"], m["exports"]);
        EXPECT_EQ(mine["version"]["file"], m["version"]["file"]);
        EXPECT_EQ(mine["version"]["product"], m["version"]["product"]);
        ASSERT_EQ(mine["imports"].size(), m["imports"].size());
        for (size_t i = 0; i < m["imports"].size(); ++i)
            EXPECT_EQ(mine["imports"][i]["dll"], m["imports"][i]["dll"]);
        ASSERT_EQ(mine["gauges"].size(), m["gauges"].size());
        for (size_t i = 0; i < m["gauges"].size(); ++i)
            EXPECT_EQ(mine["gauges"][i]["bitmaps"], m["gauges"][i]["bitmaps"]);
    }
}

// ---------------------------------------------------------------------------
// The comparer: a doctored Windows result must fail with a readable line.

struct Doctoring {
    // name labels the doctoring in failure messages.
    const char* name;
    // Changes the copy; returns false when the report lacks what it needs.
    std::function<bool(nlohmann::json& report)> change;
    // A substring the reported field must contain, not the whole field.
    const char* field;
    const char* native_value;  // as printed; "" = not checked
    const char* windows_value;
};

// Pointer to the first element whose kind matches, or null. It points into `report` and is valid
// only as long as `report` is.
const nlohmann::json* first_element(const nlohmann::json& report, const char* kind)
{
    for (const auto& e : report["elements"])
        if (e["kind"] == kind) return &e;
    return nullptr;
}

TEST(ConformanceComparer, ReportsEachDoctoredFieldReadably)
{
    auto airspeed = gaugehost::parse_cases(
        "airspeed: Orvane Airspeed --token 61=100 --token 64=10240 --updates 3 --hover 100,60\n", "test");
    // One native run. Its result is the base that each doctoring changes a copy of.
    auto native = gaugehost::run_cases(airspeed, ORVANE_GAUGES_DIR);
    ASSERT_FALSE(native["cases"][0].contains("error")) << native["cases"][0]["error"];
    const nlohmann::json& report = native["cases"][0]["report"];
    ASSERT_TRUE(first_element(report, "needle"));
    // The element's index is counted from 1. One is subtracted to address the array, and
    // needle_name adds it back.
    const int needle = first_element(report, "needle")->at("index").get<int>() - 1;
    const double angle = report["elements"][needle]["angle"].get<double>();
    char next[64];
    // The next double above the angle, printed with 17 significant digits so that a one-ulp change
    // stays visible in the text.
    std::snprintf(next, sizeof next, "%.17g", std::nextafter(angle, 1e9));
    char here[64];
    std::snprintf(here, sizeof here, "%.17g", angle);
    const std::string needle_name = "element " + std::to_string(needle + 1) + " (needle)";

    const Doctoring cases[] = {
        {"angle one ulp off",
         [&](nlohmann::json& r) { return r["elements"][needle]["angle"] = std::nextafter(angle, 1e9), true; },
         "angle", here, next},
        {"hidden flag", [](nlohmann::json& r) { return r["elements"][0]["hidden"] = true, true; },
         "element 1 (static) hidden", "false", "true"},
        {"tooltip text",
         [](nlohmann::json& r) { return r["tooltips"][0]["text"] = "Airspeed Indicator (116 mph)", true; },
         "tooltip 1 at 100,60 text", "\"Airspeed Indicator (115 mph)\"", "\"Airspeed Indicator (116 mph)\""},
        {"key event added",
         [](nlohmann::json& r) {
             // The comma operator makes the change and then yields true. The same pattern is used
             // for the void push_back and erase calls.
             return r["events"].push_back({{"id", "0x10000"}, {"value", -1}}), true;
         },
         "events count", "0", "1"},
        {"window toggle added", [](nlohmann::json& r) { return r["windows"].push_back(10000), true; },
         "windows count", "0", "1"},
        {"element missing",
         [](nlohmann::json& r) { return r["elements"].erase(r["elements"].size() - 1), true; },
         "elements count", "", ""},
        {"value one ulp off",
         [&](nlohmann::json& r) {
             // Nudges the needle's first value up by one ulp. No printed values are checked, only
             // that the one difference names values[0].
             double v = r["elements"][needle]["values"][0].get<double>();
             return r["elements"][needle]["values"][0] = std::nextafter(v, 1e300), true;
         },
         "values[0]", "", ""},
    };
    for (const auto& c : cases) {
        // Every doctoring starts from a fresh copy relabelled windows, so only the doctored field
        // can differ.
        nlohmann::json windows = native;
        windows["host"] = "windows";
        ASSERT_TRUE(c.change(windows["cases"][0]["report"])) << c.name;
        auto differences = gaugehost::compare_results(native, windows);
        ASSERT_EQ(differences.size(), 1u) << c.name;
        const auto& d = differences[0];
        EXPECT_EQ(d.case_name, "airspeed");
        EXPECT_NE(d.field.find(c.field), std::string::npos) << c.name << ": " << d.field;
        // For the angle the whole field name is checked, so it must carry the needle's element
        // number and kind.
        if (std::string(c.field) == "angle") {
            EXPECT_EQ(d.field, needle_name + " angle");
        }
        if (*c.native_value) {
            EXPECT_EQ(d.expected, c.native_value) << c.name;
        }
        if (*c.windows_value) {
            EXPECT_EQ(d.actual, c.windows_value) << c.name;
        }
        // Every difference prints as case, field, native value and windows value in this fixed
        // form.
        EXPECT_EQ(gaugehost::describe(d),
                  "case 'airspeed': " + d.field + ": native " + d.expected + " vs windows " + d.actual);
    }

    // A key event with another value, a case missing or failing on one side.
    nlohmann::json with_event = native;
    // Both sides get the same one-event list and only the value changes, which isolates the
    // key-event value comparison.
    with_event["cases"][0]["report"]["events"] = {{{"id", "0x10000"}, {"value", 16383}}};
    nlohmann::json other_event = with_event;
    other_event["cases"][0]["report"]["events"][0]["value"] = 16384;
    auto d = gaugehost::compare_results(with_event, other_event);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(gaugehost::describe(d[0]), "case 'airspeed': key event 1 value: native 16383 vs windows 16384");

    nlohmann::json missing = native;
    // With no cases on the Windows side, the native case is reported missing there as a single
    // difference.
    missing["cases"] = nlohmann::json::array();
    d = gaugehost::compare_results(native, missing);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(gaugehost::describe(d[0]), "case 'airspeed': case: native run vs windows (missing)");

    nlohmann::json failed = native;
    // Swapping a report for an error gives one difference on the error field, with the Windows
    // error as the actual value.
    failed["cases"][0].erase("report");
    failed["cases"][0]["error"] = "Orvane.gau: cannot load module";
    d = gaugehost::compare_results(native, failed);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].field, "error");
    EXPECT_EQ(d[0].actual, "Orvane.gau: cannot load module");
}

TEST(ConformanceComparer, ItemsWithoutTheFieldsThatNameThemAreNamedByNumber)
{
    const auto result = [](const nlohmann::json& report) {
        return nlohmann::json{{"cases", {{{"name", "a"}, {"report", report}}}}};
    };
    // Neither item has all the fields the airspeed labels came from (this tooltip has no y), so
    // each is expected under its number alone. Element differences are listed before tooltip ones.
    const nlohmann::json expected =
        result({{"tooltips", {{{"x", 1}, {"text", "A"}}}}, {"elements", {{{"kind", 3}}}}});
    const nlohmann::json actual =
        result({{"tooltips", {{{"x", 1}, {"text", "B"}}}}, {"elements", {{{"kind", 4}}}}});
    std::vector<std::string> described;
    for (const auto& d : gaugehost::compare_results(expected, actual))
        described.push_back(gaugehost::describe(d));
    EXPECT_EQ(described,
              (std::vector<std::string>{"case 'a': element 1 kind: native 3 vs windows 4",
                                        "case 'a': tooltip 1 text: native \"A\" vs windows \"B\""}));
}

// A result is read from a file someone sent: any shape gets a clear error
// naming the case, never an exception from the JSON library.
TEST(ConformanceComparer, ResultsOfTheWrongShapeAreRefusedByCase)
{
    // The last shape uses the "scenarios" key, which is read as the case list, so its report's
    // type is still checked.
    const struct {
        const char* result;
        const char* error;
    } cases[] = {
        {R"([1, 2])", "a result is a JSON object"},
        {R"({"host": 7, "cases": []})", "\"host\" is not a string"},
        {R"({"cases": {"name": "a"}})", "the cases are not a list"},
        {R"({"cases": [3]})", "case 1: not an object"},
        {R"({"cases": [{"name": "a"}, {"name": -1}]})", "case 2: no \"name\" string"},
        {R"({"cases": [{"report": {}}]})", "case 1: no \"name\" string"},
        {R"({"cases": [{"name": "a", "error": ["x"]}]})", "case 1: \"error\" is not a string"},
        {R"({"scenarios": [{"name": "a", "report": "x"}]})", "case 1: \"report\" is not an object"},
    };
    // Each bad result is tried as both expected and actual. The message must start by naming which
    // side was wrong.
    const nlohmann::json good = {{"cases", {{{"name", "a"}, {"report", nlohmann::json::object()}}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        const nlohmann::json bad = nlohmann::json::parse(c.result);
        for (bool bad_is_expected : {true, false}) {
            try {
                if (bad_is_expected)
                    gaugehost::compare_results(bad, good);
                else
                    gaugehost::compare_results(good, bad);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string(bad_is_expected ? "expected result: " : "actual result: ") + c.error);
            }
        }
    }
}

TEST(ConformanceComparer, CompareCommandFailsOnADifferenceAndPrintsIt)
{
    auto cases = gaugehost::parse_cases("a: Orvane Airspeed --token 61=80\n", "test");
    auto native = gaugehost::run_cases(cases, ORVANE_GAUGES_DIR);
    nlohmann::json windows = native;
    windows["host"] = "windows";
    fs::path folder = fs::path(ORVANE_BINARY_DIR) / "test-conform-compare";
    fs::create_directories(folder);
    std::ofstream(folder / "native.json") << native.dump();
    std::ofstream(folder / "same.json") << windows.dump();
    // Only the doctored file gains a tooltip. Native versus same therefore agrees (exit 0), and
    // native versus doctored gives one count difference (exit 1).
    windows["cases"][0]["report"]["tooltips"] = {{{"x", 1.0}, {"y", 2.0}, {"text", "X"}}};
    std::ofstream(folder / "doctored.json") << windows.dump();

    auto same = orvane_test::run_gaugehost(
        {"conform", "--compare", (folder / "native.json").string(), (folder / "same.json").string()});
    EXPECT_EQ(same.exit_code, 0) << same.output;
    EXPECT_NE(same.output.find("native and windows agree on all 1 cases"), std::string::npos) << same.output;
    auto differ = orvane_test::run_gaugehost(
        {"conform", "--compare", (folder / "native.json").string(), (folder / "doctored.json").string()});
    EXPECT_EQ(differ.exit_code, 1) << differ.output;
    EXPECT_NE(differ.output.find("case 'a': tooltips count: native 0 vs windows 1"), std::string::npos)
        << differ.output;

    // A result written before cases had their name keeps them as "scenarios".
    nlohmann::json old = native;
    // With the cases moved under "scenarios", the comparison must give the same difference as with
    // "cases".
    old["scenarios"] = old["cases"];
    old.erase("cases");
    std::ofstream(folder / "old.json") << old.dump();
    auto earlier = orvane_test::run_gaugehost(
        {"conform", "--compare", (folder / "old.json").string(), (folder / "doctored.json").string()});
    EXPECT_EQ(earlier.exit_code, 1) << earlier.output;
    EXPECT_NE(earlier.output.find("case 'a': tooltips count: native 0 vs windows 1"), std::string::npos)
        << earlier.output;

    // A result nested 30000 levels deep is refused, not walked.
    std::ofstream(folder / "deep.json") << std::string(30000, '[') << std::string(30000, ']');
    // 30000 nested arrays must be refused at the 64-level limit, with exit 1 and the file named.
    auto deep = orvane_test::run_gaugehost(
        {"conform", "--compare", (folder / "native.json").string(), (folder / "deep.json").string()});
    EXPECT_EQ(deep.exit_code, 1) << deep.output;
    EXPECT_NE(deep.output.find("deep.json: JSON nested deeper than 64 levels"), std::string::npos)
        << deep.output;
}

TEST(CaseFiles, BadLinesAreRejectedWithFileAndLine)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"Orvane Airspeed\n", "f:1: expected 'NAME: MODULE GAUGE [STEP]...'"},
        {"# c\n\na:\n", "f:3: case 'a' needs MODULE GAUGE"},
        {"a: Orvane Airspeed --token 61\n", "f:1: case 'a': bad value '61' for --token"},
        {"a: Orvane Airspeed --bogus\n", "unknown option --bogus"},
        {"a: Orvane Airspeed --gauges x\n", "--gauges does not belong in a case"},
        {"a: Orvane Airspeed\nb: Orvane Airspeed\na: Orvane Airspeed\n", "f:3: case 'a' given twice"},
        {"a: Orvane Airspeed \\\n --click 1\n", "f:1: case 'a': bad value '1' for --click"},
        // A case names a module in the gauges folder, never a library elsewhere.
        {"a: ../../x/evil Airspeed\n", "f:1: case 'a': '../../x/evil' is not a module name"},
        {"a: /tmp/evil Airspeed\n", "f:1: case 'a': '/tmp/evil' is not a module name"},
        {"a: Orvane Airspeed --width 0x-5\n", "f:1: case 'a': bad value '0x-5' for --width"},
    };
    // Messages are matched as substrings, so entries without a "f:N:" prefix check only the text.
    for (const auto& c : cases) {
        try {
            gaugehost::parse_cases(c.text, "f");
            ADD_FAILURE() << c.text << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    auto ok =
        gaugehost::parse_cases("# x\r\nlong: Orvane Airspeed --token 61=1 \\\r\n  --updates 2\r\n", "f");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].steps, (std::vector<std::string>{"--token", "61=1", "--updates", "2"}));

    // An unreadable case file exits 1; leaving out CASE_FILE exits 2.
    auto r = orvane_test::run_gaugehost({"conform", "/nonexistent/cases.txt", "--gauges", ORVANE_GAUGES_DIR});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("cannot read case file"), std::string::npos) << r.output;
    r = orvane_test::run_gaugehost({"conform", "--gauges", ORVANE_GAUGES_DIR});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("expected CASE_FILE"), std::string::npos) << r.output;
}

}  // namespace
