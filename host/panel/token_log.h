// `run --log`: every token the panel's gauges read, one row per host update,
// as CSV. The first column is host time in seconds, then one column per
// token headed by its number; an enumerated token is written as its
// integer. The same file whatever flies the aircraft, so flights compare.
#pragma once

#include <string>

#include "host/base/output_file.h"
#include "host/model/aircraft.h"

namespace gaugehost {

class TokenLog {
public:
    // Writes beside `path` (output_file.h) until finish() renames it into
    // place; throws std::runtime_error naming `path` when it cannot write.
    explicit TokenLog(const std::string& path);
    void row(double host_time, const Aircraft& aircraft);
    void finish();

private:
    PendingFile file_;
};

}  // namespace gaugehost
