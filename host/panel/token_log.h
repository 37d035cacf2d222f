// `run --log`: every token the panel's gauges read, one row per host update,
// as CSV. The first column is host time in seconds, then one column per
// token headed by its number; an enumerated token is written as its
// integer. The same file whatever flies the aircraft, so flights compare.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "host/model/aircraft.h"

namespace gaugehost {

class TokenLog {
public:
    // Writes beside `path` until finish() renames it into place.
    explicit TokenLog(std::string path);
    ~TokenLog();
    void row(double host_time, const Aircraft& aircraft);
    void finish();

private:
    std::string path_;
    std::string temporary_;
    std::ofstream out_;
};

}  // namespace gaugehost
