#include "io/whole_record.hpp"

#include <cstdint>

#include "numbers/char_classes.hpp"
#include "numbers/numeric_text.hpp"

namespace quilmeran {

namespace {

// Converts the numeric text [first, last) as the free-format reader does
// for an integer or a real item.
bool convert(const char* first, const char* last, bool integer, double& value) {
  if (integer) {
    std::int32_t converted = 0;
    if (parse_int32(first, last, converted).status != ParseStatus::Ok) return false;
    value = converted;
    return true;
  }
  return parse_real(first, last, value).status == ParseStatus::Ok;
}

}  // namespace

WholeRecord read_whole_record(std::string_view record, std::span<double> values,
                              std::size_t integer_items) {
  const char* p = record.data();
  const char* const end = p + record.size();
  const auto skip_blanks = [&] {
    while (p < end && is_blank_or_tab(*p)) ++p;
  };
  skip_blanks();
  if (p == end || *p == '#') return WholeRecord::Empty;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) {
      // One comma at most between two values: a second is a null value.
      if (p < end && *p == ',') {
        ++p;
        skip_blanks();
      }
    }
    const char* const first = p;
    while (p < end && class_of(*p) == CharClass::Numeric) ++p;
    if (p == first || !convert(first, p, k < integer_items, values[k])) return WholeRecord::Other;
    // A value ends at a blank, a tab, a comma or the end of the record.
    if (p < end && !is_blank_or_tab(*p) && *p != ',') return WholeRecord::Other;
    skip_blanks();
  }
  return p == end ? WholeRecord::Values : WholeRecord::Other;
}

}  // namespace quilmeran
