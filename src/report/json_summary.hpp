// The summary for scripts: one JSON object of what the page shows.
#pragma once

#include <cstdint>
#include <string>

#include "report/file_analysis.hpp"
#include "report/summary.hpp"

namespace quilmeran::report {

// A double as the shortest text that reads back as the same double; null
// for NaN and the infinities, which JSON has no number for.
std::string json_number(double value);

// One result file's object: records, with_value, statistics, fits,
// outliers, without_outliers; led by its name when `name` is given.
std::string file_json(const ResultSummary& summary, const FileAnalysis& analysis,
                      const std::string* name = nullptr);

// Two files' object: {"files": [A, B], "better": {"A": n, "B": n}}.
std::string paired_json(const std::string& a, const std::string& b, std::int64_t a_better,
                        std::int64_t b_better);

}  // namespace quilmeran::report
