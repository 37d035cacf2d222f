// The gauge records of a 32-bit Windows module, read from the file: from
// Linkage to every gauge header, element record, nonlinearity table, mouse
// list and tooltip argument array, each with the section it lies in. The
// host writes into these records, so a module whose compiler placed one in
// a read-only section would fault when a host loads the gauge; this finds
// such a module without running it.
#pragma once

#include <string>
#include <vector>

#include "pe_file.h"

namespace gaugehost::pe {

enum class RecordKind { GaugeHeader, Element, NonlinearityTable, MouseList, TooltipArguments };

const char* record_kind_name(RecordKind kind);

struct RecordPlacement {
    std::string gauge;  // the gauge header's name
    RecordKind kind;
    std::string what;  // "element 3 (needle)", "tooltip record 2's arguments", ...
    uint32_t rva = 0;
    uint32_t size = 0;  // bytes the record covers
    std::string section;
    bool writable = false;
};

// Every record reachable from the module's Linkage export, in Linkage and
// drawing order (a table or list shared by several records is listed once
// per record that names it). Throws PeError for a module that is not a
// 32-bit image, lacks Linkage, or whose records point outside the image,
// loop, or run past the limits a real module stays far below.
std::vector<RecordPlacement> module_records(const PeFile& file);

}  // namespace gaugehost::pe
