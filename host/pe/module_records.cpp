/*
 * Walks a module's gauge records straight from the file bytes. Walker follows the null-terminated
 * list of gauge header pointers in Linkage, then, for each gauge, its element tree, the needle
 * nonlinearity tables and the mouse list, recording each record's RVA, size and section as a
 * RecordPlacement. Stored pointers are absolute addresses at the image base, and pointer() turns
 * them back into RVAs before they are followed. Every loop is capped by a WALK_MAX limit, and each
 * failure throws PeError naming the module. A Walker carries the current gauge name and visited
 * set, and module_records builds a fresh one per call.
 */
#include "module_records.h"

#include <set>

#include "framework/gauge_records.h"
#include "framework/record_layout.h"

namespace gaugehost::pe {

namespace {

class Walker {
public:
    explicit Walker(const PeFile& file) : file_(file) {}

    std::vector<RecordPlacement> walk()
    {
        if (file_.machine() != 0x14C) fail("not a 32-bit x86 module");
        auto linkage = file_.export_rva("Linkage");
        if (!linkage) fail("no Linkage export");
        // The gauge list starts LAYOUT_LINKAGE_HEAD_SIZE bytes into Linkage, with one 4-byte
        // pointer per gauge, and a null pointer ends it. With three gauges, entry 3 reads null and
        // the loop stops at i = 3.
        for (int i = 0;; ++i) {
            if (i >= int(WALK_MAX_GAUGES)) fail("the gauge list of Linkage has no end");
            const uint32_t header =
                pointer(*linkage + LAYOUT_LINKAGE_HEAD_SIZE + uint32_t(i) * 4, "Linkage gauge list");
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
        // Subtracting the image base turns an address such as image base + 0x2000 into RVA 0x2000.
        // An address below the base, or one whose RVA lands in no section, fails rather than being
        // followed.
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
        const uint32_t name = pointer(header + LAYOUT_GAUGE_HEADER_NAME, "gauge name");
        // Set before any add() call, since add() and every failure message label records with the
        // current gauge's name.
        gauge_name_ = name ? string_at(name) : "(unnamed)";
        add(RecordKind::GaugeHeader, "gauge header", header, LAYOUT_GAUGE_HEADER_SIZE);
        // The header points to a variable that in turn points at the root element, hence the two
        // dereferences. visited_ is reset per gauge, so an element reached from two gauges is not
        // taken for a loop.
        const uint32_t root_variable = pointer(header + LAYOUT_GAUGE_HEADER_ELEMENT_LIST, "element list");
        if (root_variable) {
            visited_.clear();
            if (const uint32_t root = pointer(root_variable, "root element")) element(root);
        }
        if (const uint32_t list = pointer(header + LAYOUT_GAUGE_HEADER_MOUSE_LIST, "mouse list"))
            mouse_list(list);
    }

    std::string string_at(uint32_t rva) const
    {
        // Reads whole words through word_at and unpacks their bytes low byte first, so the name
        // stops at the first zero byte even mid-word. The length check runs once per word, so a
        // name can pass WALK_MAX_GAUGE_NAME by up to three bytes before failing.
        std::string text;
        for (uint32_t at = rva;; at += 4) {
            const uint32_t word = file_.word_at(at, "gauge name");
            for (int k = 0; k < 4; ++k) {
                const char c = char(word >> (8 * k));
                if (!c) return text;
                text += c;
            }
            if (text.size() > WALK_MAX_GAUGE_NAME) fail("a gauge name has no end");
        }
    }

    void element(uint32_t rva)
    {
        // visited_ catches a chain that returns to an element already seen in this gauge. Its size
        // also bounds both the count of elements and the depth of the recursion below.
        if (!visited_.insert(rva).second) fail(gauge_name_ + ": the element chain loops");
        if (visited_.size() > size_t(WALK_MAX_ELEMENTS)) fail(gauge_name_ + ": too many elements");
        const uint32_t kind = file_.word_at(rva, "element kind");
        // The element number is its position in visit order: the root is inserted first and is
        // element 1.
        const std::string what =
            "element " + std::to_string(visited_.size()) + " (" + element_kind_name(kind) + ")";
        // An unknown kind gets only the common header size, so the record is still placed without
        // indexing past kElementKindLayouts.
        add(RecordKind::Element, what, rva,
            kind < kElementKindCount ? kElementKindLayouts[kind].record_size : LAYOUT_ELEMENT_HEADER_SIZE);
        if (kind == ELEMENT_NEEDLE) {
            if (const uint32_t table = pointer(rva + LAYOUT_NEEDLE_TABLE, "nonlinearity table")) {
                const uint32_t rows = file_.word_at(rva + LAYOUT_NEEDLE_ROW_COUNT, "row count");
                if (rows > WALK_MAX_TABLE_ROWS)
                    fail(gauge_name_ + ": " + what + " claims " + std::to_string(rows) + " rows");
                // Rows are capped above before the multiplication, so 5 rows simply cover 5 ×
                // LAYOUT_NONLINEARITY_ROW_SIZE bytes.
                add(RecordKind::NonlinearityTable, what + "'s nonlinearity table", table,
                    rows * LAYOUT_NONLINEARITY_ROW_SIZE);
            }
        }
        // Next elements form a null-terminated array of pointers. Each entry is walked depth first
        // before the following one.
        const uint32_t next = pointer(rva + LAYOUT_ELEMENT_NEXT, "list of next elements");
        for (uint32_t i = 0; next; ++i) {
            if (i >= WALK_MAX_ELEMENTS) fail(gauge_name_ + ": a list of next elements has no end");
            const uint32_t e = pointer(next + i * 4, "next element");
            if (!e) break;
            element(e);
        }
    }

    void mouse_list(uint32_t list)
    {
        for (uint32_t i = 0;; ++i) {
            if (i >= WALK_MAX_MOUSE_RECORDS) fail(gauge_name_ + ": the mouse list has no end");
            // Mouse records lie back to back at a fixed stride rather than behind pointers. The
            // MOUSE_END record is counted in the list's size, so an end found at i = 2 makes the
            // list cover 3 records.
            const uint32_t record = list + i * LAYOUT_MOUSE_AREA_SIZE;
            const uint32_t kind = file_.word_at(record, "mouse record");
            if (kind == MOUSE_END) {
                add(RecordKind::MouseList, "mouse list", list, (i + 1) * LAYOUT_MOUSE_AREA_SIZE);
                return;
            }
            // Only tooltip records carry an argument array; records of any other kind are passed
            // over.
            if (kind != MOUSE_TOOLTIP) continue;
            const uint32_t args = pointer(record + LAYOUT_MOUSE_ARGS, "tooltip arguments");
            const uint32_t count = file_.word_at(record + LAYOUT_MOUSE_EVENT_ID, "tooltip argument count");
            if (count > WALK_MAX_TOOLTIP_ARGS)
                fail(gauge_name_ + ": a tooltip claims " + std::to_string(count) + " arguments");
            // A tooltip with a null array or zero arguments places no record.
            if (args && count)
                add(RecordKind::TooltipArguments, "tooltip record " + std::to_string(i + 1) + "'s arguments",
                    args, count * LAYOUT_TOOLTIP_ARG_SIZE);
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
    // Reached only for a value outside the enumerators.
    return "record";
}

std::vector<RecordPlacement> module_records(const PeFile& file)
{
    return Walker(file).walk();
}

}  // namespace gaugehost::pe
