#include "module_records.h"

#include <set>

namespace gaugehost::pe {

namespace {

// The 32-bit layout of the records (checked against the compiler by the
// static_asserts at the end of framework/gauge.h in the Windows build).
constexpr uint32_t kLinkageHeadSize = 24;
constexpr uint32_t kGaugeHeaderSize = 72;
constexpr uint32_t kHeaderName = 4, kHeaderElementList = 8, kHeaderMouseList = 52;
constexpr uint32_t kElementHeaderSize = 60;
constexpr uint32_t kElementNext = 40;
constexpr uint32_t kNeedleTable = 96, kNeedleRowCount = 100;
// Record size by element kind: static, needle, string, slider, icon,
// moving image, sprite.
constexpr uint32_t kElementSizes[] = {60, 112, 240, 152, 120, 168, 208};
constexpr uint32_t kRowSize = 24;
constexpr uint32_t kMouseAreaSize = 44, kMouseEventId = 32, kMouseArgs = 40;
constexpr uint32_t kTooltipArgSize = 56;
constexpr uint32_t kMouseEnd = 0, kMouseTooltip = 4;
constexpr uint32_t kElementNeedle = 1;

// Far beyond any real module; they keep a hostile file from running away.
constexpr int kMaxGauges = 256;
constexpr int kMaxElements = 256;
constexpr uint32_t kMaxRows = 1024;
constexpr uint32_t kMaxMouseRecords = 4096;
constexpr uint32_t kMaxTooltipArgs = 16;

const char* kind_of_element(uint32_t kind)
{
    static const char* const names[] = {"static", "needle", "string", "slider", "icon", "moving", "sprite"};
    return kind < 7 ? names[kind] : "unknown";
}

class Walker {
public:
    explicit Walker(const PeFile& file) : file_(file) {}

    std::vector<RecordPlacement> walk()
    {
        if (file_.machine() != 0x14C) fail("not a 32-bit x86 module");
        auto linkage = file_.export_rva("Linkage");
        if (!linkage) fail("no Linkage export");
        for (int i = 0;; ++i) {
            if (i >= kMaxGauges) fail("the gauge list of Linkage has no end");
            const uint32_t header =
                pointer(*linkage + kLinkageHeadSize + uint32_t(i) * 4, "Linkage gauge list");
            if (!header) break;
            gauge(header);
        }
        return records_;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw PeError(file_.what() + ": cannot walk the gauge records: " + why);
    }

    // A pointer stored at `rva`, as a relative virtual address (0 for null).
    uint32_t pointer(uint32_t rva, const char* purpose) const
    {
        const uint32_t address = file_.word_at(rva, purpose);
        if (address == 0) return 0;
        if (address < file_.image_base() || !file_.section_at(uint32_t(address - file_.image_base())))
            fail(std::string(purpose) + " at RVA " + std::to_string(rva) + " points outside the image");
        return uint32_t(address - file_.image_base());
    }

    void add(RecordKind kind, const std::string& what, uint32_t rva, uint32_t size)
    {
        const PeFile::SectionInfo* section = file_.section_at(rva);
        if (!section) fail(gauge_name_ + ": " + what + " lies in no section");
        // Writable only if the whole record is: the last byte decides too.
        const PeFile::SectionInfo* last = file_.section_at(rva + (size ? size - 1 : 0));
        records_.push_back(RecordPlacement{gauge_name_, kind, what, rva, size, section->name,
                                           section->writable() && last == section});
    }

    void gauge(uint32_t header)
    {
        const uint32_t name = pointer(header + kHeaderName, "gauge name");
        gauge_name_ = name ? string_at(name) : "(unnamed)";
        add(RecordKind::GaugeHeader, "gauge header", header, kGaugeHeaderSize);
        const uint32_t root_variable = pointer(header + kHeaderElementList, "element list");
        if (root_variable) {
            visited_.clear();
            if (const uint32_t root = pointer(root_variable, "root element")) element(root);
        }
        if (const uint32_t list = pointer(header + kHeaderMouseList, "mouse list")) mouse_list(list);
    }

    std::string string_at(uint32_t rva) const
    {
        std::string text;
        for (uint32_t at = rva;; at += 4) {
            const uint32_t word = file_.word_at(at, "gauge name");
            for (int k = 0; k < 4; ++k) {
                const char c = char(word >> (8 * k));
                if (!c) return text;
                text += c;
            }
            if (text.size() > 256) fail("a gauge name has no end");
        }
    }

    void element(uint32_t rva)
    {
        if (!visited_.insert(rva).second) fail(gauge_name_ + ": the element chain loops");
        if (visited_.size() > size_t(kMaxElements)) fail(gauge_name_ + ": too many elements");
        const uint32_t kind = file_.word_at(rva, "element kind");
        const std::string what =
            "element " + std::to_string(visited_.size()) + " (" + kind_of_element(kind) + ")";
        add(RecordKind::Element, what, rva, kind < 7 ? kElementSizes[kind] : kElementHeaderSize);
        if (kind == kElementNeedle) {
            if (const uint32_t table = pointer(rva + kNeedleTable, "nonlinearity table")) {
                const uint32_t rows = file_.word_at(rva + kNeedleRowCount, "row count");
                if (rows > kMaxRows)
                    fail(gauge_name_ + ": " + what + " claims " + std::to_string(rows) + " rows");
                add(RecordKind::NonlinearityTable, what + "'s nonlinearity table", table, rows * kRowSize);
            }
        }
        const uint32_t next = pointer(rva + kElementNext, "list of next elements");
        for (uint32_t i = 0; next; ++i) {
            if (i >= uint32_t(kMaxElements)) fail(gauge_name_ + ": a list of next elements has no end");
            const uint32_t e = pointer(next + i * 4, "next element");
            if (!e) break;
            element(e);
        }
    }

    void mouse_list(uint32_t list)
    {
        for (uint32_t i = 0;; ++i) {
            if (i >= kMaxMouseRecords) fail(gauge_name_ + ": the mouse list has no end");
            const uint32_t record = list + i * kMouseAreaSize;
            const uint32_t kind = file_.word_at(record, "mouse record");
            if (kind == kMouseEnd) {
                add(RecordKind::MouseList, "mouse list", list, (i + 1) * kMouseAreaSize);
                return;
            }
            if (kind != kMouseTooltip) continue;
            const uint32_t args = pointer(record + kMouseArgs, "tooltip arguments");
            const uint32_t count = file_.word_at(record + kMouseEventId, "tooltip argument count");
            if (count > kMaxTooltipArgs)
                fail(gauge_name_ + ": a tooltip claims " + std::to_string(count) + " arguments");
            if (args && count)
                add(RecordKind::TooltipArguments, "tooltip record " + std::to_string(i + 1) + "'s arguments",
                    args, count * kTooltipArgSize);
        }
    }

    const PeFile& file_;
    std::vector<RecordPlacement> records_;
    std::string gauge_name_;
    std::set<uint32_t> visited_;
};

}  // namespace

const char* record_kind_name(RecordKind kind)
{
    switch (kind) {
        case RecordKind::GaugeHeader:
            return "gauge header";
        case RecordKind::Element:
            return "element record";
        case RecordKind::NonlinearityTable:
            return "nonlinearity table";
        case RecordKind::MouseList:
            return "mouse list";
        case RecordKind::TooltipArguments:
            return "tooltip arguments";
    }
    return "record";
}

std::vector<RecordPlacement> module_records(const PeFile& file)
{
    return Walker(file).walk();
}

}  // namespace gaugehost::pe
